#!/usr/bin/env bash
# Runs the barcode benchmark and prints, per frame, the median time of our
# recognizer, ZBar's on the same frame, and the ratio ZBar / ours (higher is
# better for us). Extra arguments go to the benchmark program.
#   bench/run_barcode.sh [BENCH_BINARY] [BENCHMARK_FLAGS...]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/run_lib.sh
find_bench barcode_bench "$@"

run_medians | print_table '
    {
      t[part[1], part[2]] = $col["cpu_time"]
      keep_order(part[2])
    }
    END {
      if (nkeys == 0) fail("the benchmark printed no results")
      printf "%-8s %12s %12s %14s\n", "frame", "ours (us)", "zbar (us)", "zbar / ours"
      for (i = 1; i <= nkeys; i++) {
        f = keys[i]
        ours = t["quillon", f]
        if ((("zbar", f) in t) && ours > 0)
          printf "%-8s %12.1f %12.1f %13.1fx\n", f, ours, t["zbar", f], t["zbar", f] / ours
        else
          printf "%-8s %12.1f %12s %14s\n", f, ours, "-", "(no ZBar)"
      }
    }'
