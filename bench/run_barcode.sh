#!/usr/bin/env bash
# Runs the barcode benchmark and prints, per frame, the median time of our
# recognizer, ZBar's on the same frame, and the ratio ZBar / ours (higher is
# better for us). Extra arguments go to the benchmark program.
#   bench/run_barcode.sh [BENCH_BINARY] [BENCHMARK_FLAGS...]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/run_lib.sh
find_bench barcode_bench "$@"

"$bench" --benchmark_format=csv --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true "${bench_args[@]}" 2>/dev/null |
  awk -F ',' '
    {
      name = $1
      gsub(/"/, "", name)
      if (name !~ /_median$/) next
      sub(/_median$/, "", name)
      split(name, part, "/")
      t[part[1], part[2]] = $4
      if (!(part[2] in seen)) { seen[part[2]] = 1; order[++n] = part[2] }
    }
    END {
      if (n == 0) { print "run_barcode: the benchmark printed no results" > "/dev/stderr"; exit 1 }
      printf "%-8s %12s %12s %14s\n", "frame", "ours (us)", "zbar (us)", "zbar / ours"
      for (i = 1; i <= n; i++) {
        f = order[i]
        ours = t["quillon", f]
        if ((("zbar", f) in t) && ours > 0)
          printf "%-8s %12.1f %12.1f %13.1fx\n", f, ours, t["zbar", f], t["zbar", f] / ours
        else
          printf "%-8s %12.1f %12s %14s\n", f, ours, "-", "(no ZBar)"
      }
    }'
