#!/usr/bin/env bash
# Installs the Debian 12 packages the suite builds and tests with, if missing.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev
  libjpeg62-turbo-dev libpng-dev libgif-dev zlib1g-dev libsqlite3-dev
  libfreetype-dev libfontconfig-dev
  qt6-base-dev xvfb x11-apps netpbm
  lrzsz libjpeg-turbo-progs
  clang-14 libclang-rt-14-dev
  libpixman-1-dev
  zint zxing-cpp-tools dmtx-utils libzint-dev libzxing-dev
  libagg-dev libcairo2-dev
  fonts-liberation2
  libxtst-dev
  fonts-wqy-microhei
  sqlite3
  qt6-qpa-plugins unrtf poppler-utils x11-utils
  libqt6printsupport6
  qt6-wayland xdotool
  stress-ng
  jq
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
