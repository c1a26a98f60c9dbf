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

"$bench" --benchmark_format=csv --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true "${bench_args[@]}" 2>/dev/null |
  awk -F ',' '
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
    /^name,/ {
      for (i = 1; i <= NF; i++) { h = $i; gsub(/"/, "", h); col[h] = i }
      next
    }
    !("real_time" in col) { next }
    {
      name = $1
      gsub(/"/, "", name)
      if (name !~ /_median$/) next
      sub(/_median$/, "", name)
      who = substr(name, 1, index(name, "/") - 1)
      what = substr(name, index(name, "/") + 1)
      t[who, what] = $col["real_time"]
      err[who, what] = $col["err"]
      iters[who, what] = $col["iters"]
      filt[who, what] = $col["filt"]
      reached[who, what] = $col["reached"]
      found = 1
    }
    END {
      if (!found) { print "run_alignment: the benchmark printed no results" > "/dev/stderr"; exit 1 }
      print "| case | ours (µs) | OpenCV (µs) | OpenCV / ours | corner error ours (px) | corner error OpenCV (px) | ours steps | OpenCV setting |"
      print "|---|---|---|---|---|---|---|---|"
      for (i = 1; i <= n; i++) {
        c = order[i]
        if (!(("ours", c) in t)) continue
        if (("opencv", c) in t) {
          peer = sprintf("%.1f", t["opencv", c])
          ratio = t["ours", c] > 0 ? sprintf("%.1f×", t["opencv", c] / t["ours", c]) : "–"
          peer_err = sprintf("%.4f", err["opencv", c])
          setting = sprintf("%d iteration%s, gaussFiltSize %d%s", iters["opencv", c],
                            iters["opencv", c] + 0 == 1 ? "" : "s", filt["opencv", c],
                            reached["opencv", c] + 0 == 1 ? "" : ", short of our error")
        } else {
          peer = "(no OpenCV)"; ratio = "–"; peer_err = "–"; setting = "–"
        }
        printf "| %s | %.1f | %s | %s | %.4f | %s | %d | %s |\n", label[c], t["ours", c], peer, ratio,
               err["ours", c], peer_err, iters["ours", c], setting
      }
    }'
