#!/usr/bin/env bash
# Runs every libFuzzer target of a KV_FUZZ build for a share of the given
# seconds. New inputs collect in <build>/corpus/<name>/ beside the seeds of
# tests/fuzz/corpus/<name>/; a crash keeps its input in <build>/crashes/<name>/
# and fails the run.
set -uo pipefail
build=${1:?build folder}
total=${2:-600}
# Absolute paths: a target may change its working folder when it starts.
build=$(cd "$build" && pwd)
list="$build/fuzz_targets.txt"
mapfile -t targets < <(grep -v '^$' "$list" 2>/dev/null)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets"
  exit 0
fi
share=$(( total / ${#targets[@]} ))
[ "$share" -ge 1 ] || share=1
failed=()
printf '%-24s %10s %8s %8s %s\n' target runs cov ft result
for name in "${targets[@]}"; do
  corpus="$build/corpus/$name"; crashes="$build/crashes/$name"
  mkdir -p "$corpus" "$crashes"
  seeds=$PWD/tests/fuzz/corpus/$name
  [ -d "$seeds" ] || seeds=""
  log="$build/fuzz-$name.log"
  # -close_fd_mask=1: the libraries' own messages on standard output stay out of the log.
  "$build/fuzz/fuzz_$name" -max_total_time="$share" -print_final_stats=1 -close_fd_mask=1 \
      -artifact_prefix="$crashes/" -rss_limit_mb=2048 -timeout=10 \
      "$corpus" $seeds >"$log" 2>&1
  rc=$?
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  last=$(grep -E '^#[0-9]+' "$log" | tail -1)
  cov=$(echo "$last" | grep -o 'cov: [0-9]*' | grep -o '[0-9]*')
  ft=$(echo "$last" | grep -o 'ft: [0-9]*' | grep -o '[0-9]*')
  if [ $rc -eq 0 ]; then result=ok; else result="FAILED (see $log, input in $crashes)"; failed+=("$name"); fi
  printf '%-24s %10s %8s %8s %s\n' "$name" "${runs:-?}" "${cov:-?}" "${ft:-?}" "$result"
done
# A failed target's report once more at the end: from the fuzzer's or the
# sanitizer's first word of it, at most 120 lines.
for name in "${failed[@]}"; do
  log="$build/fuzz-$name.log"
  echo
  echo "---- fuzz_$name ----"
  from=$(grep -nE '^==[0-9]+== ?ERROR|^==[0-9]+==ERROR|ERROR: libFuzzer|runtime error: |^WARNING: ' "$log" | head -1 | cut -d: -f1)
  if [ -n "$from" ]; then tail -n +"$from" "$log" | head -n 120; else tail -n 40 "$log"; fi
done
[ ${#failed[@]} -eq 0 ] || { echo; echo "---- fuzz targets failed: ${failed[*]}"; exit 1; }
