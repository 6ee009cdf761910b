#!/usr/bin/env bash
# Installs the Debian 12 packages the suite builds and tests with, if missing.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev
  libjpeg62-turbo-dev libpng-dev libgif-dev zlib1g-dev libsqlite3-dev
  libfreetype-dev libfontconfig-dev
  lrzsz libjpeg-turbo-progs
  clang-14 libclang-rt-14-dev
  xvfb libxtst-dev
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
