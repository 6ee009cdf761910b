#!/usr/bin/env bash
# Runs a command with a runtime folder of its own for the Qt programs it
# starts: outside a login session XDG_RUNTIME_DIR is unset, and every Qt
# program then makes $TMPDIR/runtime-$USER and leaves it there. A runtime
# folder already set is kept.
#   scripts/with-runtime-folder.sh <command> [args...]
set -uo pipefail
[ $# -gt 0 ] || { echo "usage: $0 <command> [args...]" >&2; exit 2; }
[ -n "${XDG_RUNTIME_DIR:-}" ] && exec "$@"
XDG_RUNTIME_DIR=$(mktemp -d "${TMPDIR:-/tmp}/kv-runtime.XXXXXX") || exit 2
export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
"$@"
