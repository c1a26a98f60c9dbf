#!/usr/bin/env bash
# Runs the vision gyro benchmark and prints, per case, the median time of
# our VisionGyroWrapper::NextFrame on a 640×480 frame (reduction to 40×30 and
# three Euclidean ESM steps) and of OpenCV's findTransformECC
# (MOTION_EUCLIDEAN) aligning the same two reduced frames (both on one
# thread), the ratio OpenCV / ours (higher is better for us; the goal is
# 10×), and each one's corner error against the true camera motion (the mean
# distance of the four mapped frame corners, in full-resolution pixels), as
# a Markdown table for docs/benchmarks.md. The centred errors are the same after
# placing each reduced pixel at the centre of its 16×16 block instead of its
# top-left corner, as the gyro's conversion does; they show the alignment's
# own error. The last column gives OpenCV's setting: its iteration count and
# gaussFiltSize, and whether it reached our corner error. A second table
# splits our time into the reduction and the alignment. A third compares the
# refined mode: its time and error beside the default's, OpenCV's on our
# 40×30 frames at the setting that reaches the refined error (or its most
# accurate), and OpenCV's most accurate on frames reduced half as much
# (80×60).
# Extra arguments go to the benchmark program.
#   bench/run_gyro.sh [BENCH_BINARY] [BENCHMARK_FLAGS...]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/run_lib.sh
find_bench gyro_bench "$@"

run_medians | print_table '
    BEGIN {
      label["turn"] = "rotation 1.5° about the centre, then shift (12, −7) px"
      label["shift"] = "shift (16, 0) px"
      label["hand"] = "finer scene: 0.8°, then (9, −5.5) px (hand-held)"
      label["pan"] = "finer scene: 2°, then (40, −24) px (fast pan)"
      n = split("turn shift hand pan", order, " ")
      part_label["reduce"] = "reduction 640×480 → 160×120 → 40×30 (two QuadSample calls)"
      part_label["align_turn"] = "alignment, three ESM steps (rotation and shift)"
      part_label["align_shift"] = "alignment, three ESM steps (shift)"
      m = split("reduce align_turn align_shift", parts, " ")
    }
    {
      t[who, what] = $col["real_time"]
      err[who, what] = $col["err"]
      centred[who, what] = $col["err_centred"]
      iters[who, what] = $col["iters"]
      filt[who, what] = $col["filt"]
      reached[who, what] = $col["reached"]
      found = 1
    }
    END {
      if (!found) fail("the benchmark printed no results")
      print "| case | ours (µs) | OpenCV (µs) | OpenCV / ours | corner error ours (px) | corner error OpenCV (px) | centred error ours / OpenCV (px) | OpenCV setting |"
      print "|---|---|---|---|---|---|---|---|"
      for (i = 1; i <= n; i++) {
        c = order[i]
        if (!(("ours", c) in t)) continue
        if (("opencv", c) in t) {
          peer = sprintf("%.1f", t["opencv", c])
          ratio = ratio_of(t["opencv", c], t["ours", c], "%.2f")
          peer_err = sprintf("%.4f", err["opencv", c])
          peer_centred = sprintf("%.4f", centred["opencv", c])
          setting = ecc_setting(iters["opencv", c], filt["opencv", c], reached["opencv", c],
                                ", short of our error (its most accurate)")
        } else {
          peer = "(no OpenCV)"; ratio = "–"; peer_err = "–"; peer_centred = "–"; setting = "–"
        }
        printf "| %s | %.1f | %s | %s | %.4f | %s | %.4f / %s | %s |\n", label[c], t["ours", c],
               peer, ratio, err["ours", c], peer_err, centred["ours", c], peer_centred, setting
      }
      print ""
      print "| case | ours (µs) | refined (µs) | OpenCV 40×30 (µs) | OpenCV 40×30 / refined | OpenCV 80×60 (µs) | corner error ours / refined (px) | corner error OpenCV 40×30 / 80×60 (px) | refined steps | OpenCV 40×30 setting | OpenCV 80×60 setting |"
      print "|---|---|---|---|---|---|---|---|---|---|---|"
      for (i = 1; i <= n; i++) {
        c = order[i]
        if (!(("refined", c) in t)) continue
        if (("opencv_refined", c) in t) {
          p1 = sprintf("%.1f", t["opencv_refined", c])
          r1 = ratio_of(t["opencv_refined", c], t["refined", c], "%.2f")
          p2 = sprintf("%.1f", t["opencv_2x", c])
          e1 = sprintf("%.4f / %.4f", err["opencv_refined", c], err["opencv_2x", c])
          s1 = sprintf("%d it., filt %d%s", iters["opencv_refined", c], filt["opencv_refined", c],
                       reached["opencv_refined", c] + 0 == 1 ? "" : ", short of refined")
          s2 = sprintf("%d it., filt %d (most accurate)", iters["opencv_2x", c], filt["opencv_2x", c])
        } else {
          p1 = "(no OpenCV)"; r1 = "–"; p2 = "–"; e1 = "–"; s1 = "–"; s2 = "–"
        }
        printf "| %s | %.1f | %.1f | %s | %s | %s | %.4f / %.4f | %s | %d | %s | %s |\n", label[c],
               t["ours", c], t["refined", c], p1, r1, p2, err["ours", c], err["refined", c], e1,
               iters["refined", c], s1, s2
      }
      print ""
      print "| part of ours | µs |"
      print "|---|---|"
      for (i = 1; i <= m; i++) {
        c = parts[i]
        if (("parts", c) in t) printf "| %s | %.1f |\n", part_label[c], t["parts", c]
      }
    }'
