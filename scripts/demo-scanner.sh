#!/usr/bin/env bash
# The demo's scanner: runs scanner-sim (the first argument) as a ZEVO
# KESTRAVON A334 with firmware KV2-1.00-1.00.05, its parameters at the A334's
# default image (found in the installed layout), that takes the Host Link
# code again each time it leaves host link, as a user holding the programming
# sheet would. The other arguments go to scanner-sim (port, port folder, ...).
# scripts/demo.sh, scripts/screenshots.sh and the tests of the demo start it.
#   scripts/demo-scanner.sh <scanner-sim> [scanner-sim arguments]
set -eu
sim=$1
shift
exec "$sim" --vendor "ZEVO" --id "KESTRAVON A334" --firmware "KV2-1.00-1.00.05" --host-link-rescan "$@"
