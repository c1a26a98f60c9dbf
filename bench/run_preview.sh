#!/usr/bin/env bash
# Runs the preview-frame benchmark and prints, per conversion and frame size,
# the median time of ours and of the peer on the same buffers (libyuv, or
# memcmp for is_empty) and the ratio ours / peer (lower is better for us),
# beside the ratio we aim to stay under. Extra arguments go to the program.
#   bench/run_preview.sh [BENCH_BINARY] [BENCHMARK_FLAGS...]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/run_lib.sh
find_bench preview_bench "$@"

run_medians | print_table '
    BEGIN {
      # The peer of a quarter turn is NV21ToARGB followed by ARGBRotate.
      goal["nv21_argb_rot0"] = "1.25"; goal["nv21_argb_rot90"] = "1.00"
      goal["nv21_argb_rot270"] = "1.00"; goal["argb_nv21"] = "1.50"
      goal["nv21_half"] = "1.50"; goal["is_empty"] = "1.20"
    }
    {
      key = part[1] "/" part[3]
      t[key, part[2]] = $col["cpu_time"]
      keep_order(key)
    }
    END {
      if (nkeys == 0) fail("the benchmark printed no results")
      printf "%-18s %-10s %11s %11s %12s %8s\n", "conversion", "size", "ours (us)", "peer (us)",
             "ours / peer", "goal"
      for (i = 1; i <= nkeys; i++) {
        split(keys[i], part, "/")
        c = part[1]
        ours = t[keys[i], "ours"] / 1000
        g = (c in goal) ? "<= " goal[c] : "-"
        if ((keys[i], "peer") in t) {
          peer = t[keys[i], "peer"] / 1000
          printf "%-18s %-10s %11.1f %11.1f %11.2fx %8s\n", c, part[2], ours, peer, ours / peer, g
        } else {
          printf "%-18s %-10s %11.1f %11s %12s %8s\n", c, part[2], ours, "-", "(no peer)", g
        }
      }
    }'
