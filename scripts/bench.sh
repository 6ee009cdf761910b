#!/usr/bin/env bash
# scripts/bench.sh <dir> - runs every benchmark program (bench_*) in <dir>,
# keeps their whole output in <dir>/../bench.log and prints one table of the
# RESULT lines they print (bench/bench_report.h): figure, ours, anchor, ratio,
# goal, met or missed, with the date and the number of cores it ran on. A
# program that fails adds a row of its own; the exit status is 1 when any
# program failed or any goal was missed.
set -uo pipefail
dir=${1:?usage: $0 <bench dir>}
log=$(dirname "$dir")/bench.log
results=$(mktemp)
trap 'rm -f "$results"' EXIT
: >"$log"
status=0
for prog in "$dir"/bench_*; do
  [ -f "$prog" ] && [ -x "$prog" ] || continue
  name=${prog##*/}
  echo "running $name" >&2
  echo "== $name" >>"$log"
  out=$("$prog" 2>&1)
  rc=$?
  printf '%s\n' "$out" >>"$log"
  printf '%s\n' "$out" | sed -n 's/^RESULT //p' >>"$results"
  if [ "$rc" -ne 0 ]; then
    echo "$name: exit status $rc|-|-|-|runs|missed" >>"$results"
    status=1
  fi
done
grep -q '|missed$' "$results" && status=1
awk -F'|' '
  BEGIN { n = 0; split("figure|ours|anchor|ratio|goal|result", head, "|")
          for (c = 1; c <= 6; c++) { cell[0, c] = head[c]; w[c] = length(head[c]) } }
  { n++; for (c = 1; c <= 6; c++) { cell[n, c] = $c; if (length($c) > w[c]) w[c] = length($c) } }
  END {
    for (r = 0; r <= n; r++) {
      line = ""
      for (c = 1; c <= 6; c++) line = line sprintf(c == 1 ? "%-*s" : "  %-*s", w[c], cell[r, c])
      sub(/ +$/, "", line); print line
      if (r == 0) { line = ""; for (c = 1; c <= 6; c++) { d = sprintf("%*s", w[c], ""); gsub(/ /, "-", d); line = line (c == 1 ? "" : "  ") d }; print line }
    }
  }' "$results"
echo "(measured $(date +%Y-%m-%d) on $(nproc) cores; every program's output: $log)"
exit "$status"
