#!/usr/bin/env bash
# Prints the output of each test that the last CTest run in a build folder
# failed, once more, after CTest's summary: a long run's record often keeps
# only its end, and the summary alone names a test, not the check that
# failed nor why. A long output is cut to its failure messages and its end
# (scripts/failures.awk).
#   scripts/failed-tests.sh <build folder>
set -uo pipefail
dir=${1:?usage: scripts/failed-tests.sh <build folder>}/Testing/Temporary
failed="$dir/LastTestsFailed.log"
[ -s "$failed" ] || exit 0
names=$(cut -d: -f2- "$failed")
if [ -f "$dir/LastTest.log" ]; then
  awk -v mode=ctest -v names="$names" -f "$(dirname "$0")/failures.awk" "$dir/LastTest.log"
else
  echo "no test log in $1" >&2
fi
echo
echo "---- failed: $(echo "$names" | tr '\n' ' ')----"
