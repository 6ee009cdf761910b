#!/usr/bin/env bash
# Starts the scanner simulator on a pseudo-terminal linked as COM7 (the demo's
# scanner, scripts/demo-scanner.sh: a ZEVO KESTRAVON A334, firmware
# KV2-1.00-1.00.05, at its default settings, that takes the Host Link code
# again whenever it leaves host link), identifies it through the protocol
# library, then starts plenzo with that port folder.
# With a display (DISPLAY or WAYLAND_DISPLAY) plenzo's window stays open until
# you exit it (the red sprite top right, or File > Exit); try Tools > On-line
# Diagnostic, AutoDetect and Get Information, then Read, change a setting,
# Write and Nulvo. Without one plenzo runs offscreen: the script
# waits until its message socket is bound, prints the start-up time, ends it
# with SIGTERM (as a closed window) and stops the simulator.
#   scripts/demo.sh [build folder]   (default build; its bin/ folder is taken too)
set -euo pipefail
build=${1:-build}
[ "$(basename "$build")" = bin ] && build=$(dirname "$build")
bin=$build/bin  # the installed layout (the simulator and identify are in tests/ and examples/)
portdir=$(mktemp -d)
rundir=""
sim=""
trap 'kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; rm -rf "$portdir" ${rundir:+"$rundir"}' EXIT
"$(dirname "$0")/demo-scanner.sh" "$build/tests/scanner-sim" --port-dir "$portdir" --port 7 &
sim=$!
for _ in $(seq 100); do
  [ -e "$portdir/COM7" ] && break
  kill -0 "$sim" 2>/dev/null || { echo "the scanner simulator did not start" >&2; exit 1; }
  sleep 0.05
done
KESTRAVON_PORT_DIR=$portdir "$build/examples/identify" COM7

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "plenzo: the window stays open until you exit it"
  status=0
  KESTRAVON_PORT_DIR=$portdir "$bin/plenzo" || status=$?
  echo "plenzo ended with status $status"
  exit "$status"
fi

# A private folder of the demo's own: KESTRAVON_PRIVATE_ROOT stands for /, so
# run/user/<uid> there is the runtime folder the message socket goes into.
rundir=$(mktemp -d)
runtime="$rundir/run/user/$(id -u)"
mkdir -p "$runtime"
chmod 700 "$runtime"
socket="$runtime/kestravon/Kestravon Dravelkit"
start=$(date +%s%N)
KESTRAVON_PORT_DIR=$portdir KESTRAVON_PRIVATE_ROOT=$rundir XDG_RUNTIME_DIR=$runtime QT_QPA_PLATFORM=offscreen \
  "$bin/plenzo" &
plenzo=$!
for _ in $(seq 400); do
  [ -S "$socket" ] && break
  kill -0 "$plenzo" 2>/dev/null || break
  sleep 0.025
done
if [ ! -S "$socket" ]; then
  wait "$plenzo" || true
  echo "plenzo did not start" >&2
  exit 1
fi
echo "plenzo started offscreen in $(( ($(date +%s%N) - start) / 1000000 )) ms (message socket bound)"
kill -TERM "$plenzo"
status=0
wait "$plenzo" || status=$?
echo "plenzo ended with status $status"
exit "$status"
