#!/usr/bin/env bash
# Takes the README's pictures of plenzo under Xvfb against the simulated
# scanner: the main window, then the configuration page of a new A334
# configuration. Usage: scripts/screenshots.sh [build folder] [out folder]
# (defaults build and docs/). Needs Xvfb, xdotool, xwd and netpbm (the
# install step brings them).
set -euo pipefail
build=${1:-build}
[ "$(basename "$build")" = bin ] && build=$(dirname "$build")
bin=$build/bin  # the installed layout; the simulator is in tests/
out=${2:-docs}
mkdir -p "$out"
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# The private folder of the shots' own: run/user/<uid> under KESTRAVON_PRIVATE_ROOT.
runtime="$work/root/run/user/$(id -u)"
mkdir -p "$work/ports" "$runtime" "$work/home/Documents"
chmod 700 "$runtime"
"$(dirname "$0")/demo-scanner.sh" "$build/tests/scanner-sim" --port-dir "$work/ports" --port 7 &
pids+=($!)
for _ in $(seq 100); do [ -e "$work/ports/COM7" ] && break; sleep 0.05; done

HOME=$work/home XDG_RUNTIME_DIR=$runtime KESTRAVON_PRIVATE_ROOT=$work/root KESTRAVON_PORT_DIR=$work/ports \
  "$bin/plenzo" &
pids+=($!)
window=""
for _ in $(seq 200); do
  window=$(xdotool search --name "^Kestravon Dravelkit$" 2>/dev/null | head -1) && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "plenzo did not show its window" >&2; exit 1; }
sleep 1

# Window-relative clicks: plenzo's client area is 822 x 610.
shot() {  # shot <name>: the window alone, as PNG
  xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmtopng > "$out/$1.png"
  echo "$out/$1.png"
}
click() {  # click <x> <y> [pause]: hover first, as a person does
  xdotool mousemove --window "$window" "$1" "$2"
  sleep 0.2
  xdotool click 1
  sleep "${3:-0.8}"
}
key() { xdotool key --window "$window" "$1"; sleep 0.6; }

shot plenzo-main-window
# About: a message box.
click 338 90
shot plenzo-message-box
key Return
# The tools page (Tools > Ferroquill Premium), then back.
click 278 90
click 500 105
shot plenzo-tools-page
click 756 436
# File > New Configuration: the revision chooser; the first family, its
# first model and revision, OK: the configuration-mode dialog; work off-line.
click 38 90
click 160 88
click 122 187
click 192 205
click 360 187
shot plenzo-revision-chooser
click 580 469 1.5
shot plenzo-configuration-mode
click 240 312
click 410 392 2
shot plenzo-configuration-welcome
# A setting page: the interface settings of the tree.
click 95 203 1.5
shot plenzo-setting-page
click 140 222 1.5
shot plenzo-configuration-page
