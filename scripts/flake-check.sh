#!/usr/bin/env bash
# Runs the test suite N times while stress-ng keeps every core busy, then
# prints each test that failed with the number of runs it failed in.
#   scripts/flake-check.sh N [ctest args...]
# The ctest arguments go after the defaults (--test-dir build, -j nproc,
# --timeout 300), so they may override them, e.g. the ThreadSanitizer pass:
#   scripts/flake-check.sh 5 --test-dir build-tsan -L threaded --timeout 900
# The build folder must be built already. Logs of the runs that failed stay
# in the folder printed at the end.
set -uo pipefail
cd "$(dirname "$0")/.."
runs=${1:?usage: scripts/flake-check.sh N [ctest args...]}
shift
if ! [[ $runs =~ ^[1-9][0-9]*$ ]]; then
  echo "N must be a positive number" >&2
  exit 2
fi
command -v stress-ng >/dev/null || { echo "stress-ng is missing (scripts/install-deps.sh)" >&2; exit 2; }
cores=$(nproc)
# The sanitizers' settings of run.sh; each sanitizer reads only its own.
export TSAN_OPTIONS=${TSAN_OPTIONS:-"second_deadlock_stack=1 suppressions=$PWD/scripts/tsan.supp"}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

logs=$(mktemp -d "${TMPDIR:-/tmp}/flake-check.XXXXXX")
stress=""
stop_stress() {
  if [ -n "$stress" ]; then
    kill -TERM "$stress" 2>/dev/null
    wait "$stress" 2>/dev/null
    stress=""
  fi
}
trap 'stop_stress' EXIT
trap 'exit 130' INT TERM
# One CPU worker per core, for as long as the runs take.
stress-ng --cpu "$cores" --cpu-method all --timeout 0 --quiet &
stress=$!

declare -A failed=()
bad_runs=0
start=$(date +%s)
for ((i = 1; i <= runs; i++)); do
  log="$logs/run-$i.log"
  ctest --test-dir build -j "$cores" --timeout 300 --output-on-failure "$@" >"$log" 2>&1
  rc=$?
  # ctest lists the failures as "<tab>  12 - name (Failed)" after this line.
  mapfile -t names < <(sed -n '/^The following tests FAILED:/,$p' "$log" |
                       sed -nE 's/^[[:space:]]*[0-9]+ - (.*) \([^)]*\)[[:space:]]*$/\1/p')
  summary=$(grep -E '^[0-9]+% tests passed' "$log" | tail -1)
  took=$(grep -E '^Total Test time \(real\)' "$log" | tail -1 | sed 's/^Total Test time (real) = *//')
  if [ $rc -ne 0 ] && [ ${#names[@]} -eq 0 ]; then
    names=("(ctest itself, exit status $rc)")
  fi
  for n in "${names[@]}"; do
    failed[$n]=$(( ${failed[$n]:-0} + 1 ))
  done
  if [ ${#names[@]} -gt 0 ]; then
    bad_runs=$((bad_runs + 1))
  else
    rm -f "$log"
  fi
  echo "run $i/$runs: ${summary:-no summary (see $log)}${took:+ ($took)}"
done
stop_stress

echo "flake-check: $runs runs in $(( $(date +%s) - start )) s under stress-ng on $cores cores; $bad_runs with failures"
if [ ${#failed[@]} -eq 0 ]; then
  echo "no test failed"
  rm -rf "$logs"
  exit 0
fi
echo "failed tests (runs failed / runs):"
for n in "${!failed[@]}"; do
  printf '%4d / %d  %s\n' "${failed[$n]}" "$runs" "$n"
done | sort -k4
echo "logs of the failed runs: $logs"
exit 1
