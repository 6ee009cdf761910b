#!/usr/bin/env bash
# Runs each test program of a build folder whole, once: all its tests in one
# process, as build/tests/test_<name> runs by hand. CTest runs every
# GoogleTest test, and every QtTest class (the tests labelled qtest), in a
# process of its own, so only this finds a test that depends on what an
# earlier one left behind, or one that leaves something behind.
#   scripts/test-programs-whole.sh <build folder> [gtest args...]
# The gtest arguments go to every GoogleTest program, e.g. --gtest_shuffle
# --gtest_random_seed=7 for another order. Each program runs in the working
# folder and with the environment of its CTest entries; programs whose
# entries share a resource lock run one after another, the others up to
# nproc at a time, longest first (by CTest's record of each test's time), each
# stopped after a time-out. Prints the wall time; fails when a program
# fails, and prints each failed test's own lines at its end. The build
# folder must be built and known to CTest.
set -uo pipefail
build=${1:?usage: scripts/test-programs-whole.sh <build folder> [gtest args...]}
shift
limit=900  # seconds for one program; the slowest takes about 300 alone
command -v jq >/dev/null || { echo "jq is missing (scripts/install-deps.sh)" >&2; exit 2; }
start=$(date +%s)
logs=$(mktemp -d "${TMPDIR:-/tmp}/test-programs-whole.XXXXXX")

# One line per program, its fields apart by RS: program, folder, lock, its
# tests, its environment and its arguments besides the test filter (these
# three joined by US), and its kind (gtest or qtest).
if ! ctest --test-dir "$build" --show-only=json-v1 >"$logs/tests.json" 2>"$logs/ctest.err"; then
  cat "$logs/ctest.err" >&2
  exit 2
fi
jq -r '
  def prop($p; $n): [$p[]? | select(.name == $n) | .value] | first;
  def qtest: any((prop(.properties; "LABELS") // [])[]; . == "qtest");
  [.tests[] | select(any(.command[]?; startswith("--gtest_filter=")) or qtest)
   | {name, exe: .command[0],
      # A QtTest program runs every class when it is given none.
      args: (if qtest then []
             else [.command[1:][] | select(startswith("--gtest_filter=") or . == "--gtest_also_run_disabled_tests" | not)]
             end),
      wd: (prop(.properties; "WORKING_DIRECTORY") // ""),
      env: (prop(.properties; "ENVIRONMENT") // []),
      lock: ((prop(.properties; "RESOURCE_LOCK") // []) | join(",")),
      kind: (if qtest then "qtest" else "gtest" end)}]
  | group_by(.exe)[]
  | if ([.[] | [.wd, .env, .lock, .args, .kind]] | unique | length) > 1
    then "MIXED \(.[0].exe)"
    else [.[0].exe, .[0].wd, .[0].lock, (map(.name) | join("\u001f")),
          (.[0].env | join("\u001f")), (.[0].args | join("\u001f")), .[0].kind] | join("\u001e") end
' "$logs/tests.json" >"$logs/programs" || exit 2
if grep -q '^MIXED' "$logs/programs"; then
  echo "these programs' CTest entries differ in folder, environment, lock or arguments; they cannot run whole:" >&2
  grep '^MIXED' "$logs/programs" | cut -d' ' -f2- >&2
  exit 2
fi

# Each program's time: the sum of what its tests took when CTest last ran
# them (none known: 0), to start the longest first.
costs="$build/Testing/Temporary/CTestCostData.txt"
[ -f "$costs" ] || costs=/dev/null
awk -F'\036' 'FILENAME == ARGV[1] { if ($0 == "---") done = 1; split($0, f, " "); if (!done) took[f[1]] = f[3]; next }
               { n = split($4, names, "\037"); s = 0; for (i = 1; i <= n; ++i) s += took[names[i]]
                 printf "%d\036%s\n", s, $0 }' \
  "$costs" "$logs/programs" >"$logs/timed"

# Programs, and groups of them that run one after another (a shared lock).
exe=() wd=() envs=() args=() kinds=()
declare -A group=() group_secs=()
while IFS=$'\x1e' read -r seconds p dir lock _ env arg kind; do
  i=${#exe[@]}
  exe+=("$p") wd+=("$dir") envs+=("$env") args+=("$arg") kinds+=("$kind")
  key=${lock:-program $i}
  group[$key]+="$i "
  group_secs[$key]=$(( ${group_secs[$key]:-0} + seconds ))
done <"$logs/timed"
[ ${#exe[@]} -gt 0 ] || { echo "no test programs in $build" >&2; exit 2; }

run_program() {  # run_program <index> [gtest args...]
  local i=$1 name rc t0
  shift
  name=$(basename "${exe[$i]}")
  local -a env_list=() arg_list=()
  [ -n "${envs[$i]}" ] && IFS=$'\x1f' read -ra env_list <<<"${envs[$i]}"
  [ -n "${args[$i]}" ] && IFS=$'\x1f' read -ra arg_list <<<"${args[$i]}"
  [ "${kinds[$i]}" = gtest ] || set --  # gtest arguments are not a QtTest program's
  t0=$(date +%s)
  (cd "${wd[$i]:-.}" && env "${env_list[@]}" timeout -k 10 "$limit" "${exe[$i]}" "${arg_list[@]}" "$@") \
    >"$logs/$name.log" 2>&1
  rc=$?
  echo "$rc $(( $(date +%s) - t0 )) $name" >>"$logs/results"
}

jobs_max=$(nproc)
while read -r _ key; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do wait -n; done
  (for i in ${group[$key]}; do run_program "$i" "$@"; done) &
done < <(for k in "${!group[@]}"; do echo "${group_secs[$k]} $k"; done | sort -rn)
wait

failed=0
while read -r rc took name; do
  [ "$rc" -eq 0 ] && continue
  failed=$((failed + 1))
  if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
    echo "$name: stopped after $limit s" >&2
  else
    echo "$name: failed (exit status $rc, $took s):" >&2
  fi
  # Each failed test from its [ RUN ] to its [ FAILED ] (QtTest: its
  # messages to its FAIL!), and where the program stopped.
  awk -v mode=program -f "$(dirname "$0")/failures.awk" "$logs/$name.log" | sed 's/^/  | /' >&2
done <"$logs/results"
echo "test programs run whole: ${#exe[@]} in $(( $(date +%s) - start )) s on $jobs_max jobs, $failed failed"
if [ "$failed" -gt 0 ]; then
  echo "logs: $logs" >&2
  exit 1
fi
rm -rf "$logs"
