#!/usr/bin/env bash
# Fails when the last CTest run in a build folder skipped a test: in CI every
# test has what it needs (scripts/install-deps.sh), so a skip hides a gap.
#   scripts/no-skipped-tests.sh <build folder>
set -uo pipefail
log="${1:?build folder}/Testing/Temporary/LastTest.log"
if [ ! -f "$log" ]; then
  echo "no test log in $1" >&2
  exit 1
fi
skipped=$(grep -E '^\[  SKIPPED \] [A-Za-z_]|Skip regular expression found|^Test Skipped' "$log" | grep -v '^\[  SKIPPED \] [0-9]' | sort -u)
if [ -n "$skipped" ]; then
  echo "skipped tests in $1 (CI runs every test):" >&2
  echo "$skipped" >&2
  exit 1
fi
