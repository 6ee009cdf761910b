#!/usr/bin/env bash
# Starts the scanner simulator on a pseudo-terminal linked as COM7 and
# identifies it through the protocol library.
set -euo pipefail
bin=${1:-build/bin}
portdir=$(mktemp -d)
trap 'kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; rm -rf "$portdir"' EXIT
"$bin/scanner-sim" --port-dir "$portdir" --port 7 --id "KESTRAVON F814" &
sim=$!
for _ in $(seq 100); do [ -e "$portdir/COM7" ] && break; sleep 0.05; done
KESTRAVON_PORT_DIR=$portdir "$bin/identify" COM7
