#!/usr/bin/env bash
# Runs the alignment benchmark and prints, per case, the median time of our
# ESM aligner and of OpenCV's findTransformECC with the same motion model on
# the same image pair (both on one thread), the ratio OpenCV / ours (higher
# is better for us), and each one's corner error against the true motion
# (the mean distance of the four mapped image corners, in pixels), as a
# Markdown table for docs/benchmarks.md. The last column gives OpenCV's setting:
# its iteration count and gaussFiltSize, and whether it reached our corner
# error. Extra arguments go to the benchmark program.
#   bench/run_alignment.sh [BENCH_BINARY] [BENCHMARK_FLAGS...]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/run_lib.sh
find_bench alignment_bench "$@"

run_medians | print_table '
    BEGIN {
      label["euclid_step/40x30"] = "Euclidean, one Step, 40×30"
      label["euclid_align/40x30"] = "Euclidean, alignment, 40×30"
      label["euclid_step/160x120"] = "Euclidean, one Step, 160×120"
      label["euclid_align/160x120"] = "Euclidean, alignment, 160×120"
      label["homog_step/160x120"] = "homography, one Step, 160×120"
      label["homog_align/160x120"] = "homography, alignment, 160×120"
      n = split("euclid_step/40x30 euclid_align/40x30 euclid_step/160x120 " \
                "euclid_align/160x120 homog_step/160x120 homog_align/160x120", order, " ")
    }
    {
      t[who, what] = $col["real_time"]
      err[who, what] = $col["err"]
      iters[who, what] = $col["iters"]
      filt[who, what] = $col["filt"]
      reached[who, what] = $col["reached"]
      found = 1
    }
    END {
      if (!found) fail("the benchmark printed no results")
      print "| case | ours (µs) | OpenCV (µs) | OpenCV / ours | corner error ours (px) | corner error OpenCV (px) | ours steps | OpenCV setting |"
      print "|---|---|---|---|---|---|---|---|"
      for (i = 1; i <= n; i++) {
        c = order[i]
        if (!(("ours", c) in t)) continue
        if (("opencv", c) in t) {
          peer = sprintf("%.1f", t["opencv", c])
          ratio = ratio_of(t["opencv", c], t["ours", c], "%.1f")
          peer_err = sprintf("%.4f", err["opencv", c])
          setting = ecc_setting(iters["opencv", c], filt["opencv", c], reached["opencv", c],
                                ", short of our error")
        } else {
          peer = "(no OpenCV)"; ratio = "–"; peer_err = "–"; setting = "–"
        }
        printf "| %s | %.1f | %s | %s | %.4f | %s | %d | %s |\n", label[c], t["ours", c], peer, ratio,
               err["ours", c], peer_err, iters["ours", c], setting
      }
    }'
