#!/usr/bin/env bash
# Runs the tracker benchmark and prints, per scene, the median time per
# frame of our tracker and of OpenCV's MedianFlow (one tracker per target)
# on the same frames, the ratio MedianFlow / ours (higher is better for
# us), each one's mean IoU with the true boxes and its share of lost frames
# (IoU below 0.5), as a Markdown table for docs/benchmarks.md; then the
# robust mode's time and IoU beside the plain mode's; then the cost of
# re-detection beside NextFrame's; then what the
# tracker allocates for 640 x 480 frames. Extra arguments go to the
# benchmark program.
#   bench/run_tracker.sh [BENCH_BINARY] [BENCHMARK_FLAGS...]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/run_lib.sh
find_bench tracker_bench "$@"

# The medians per tracker and scene (NAME is TRACKER/SCENE): t (real
# time), iou and lost; the scenes in their order in keys[1 .. nkeys].
medians='
    {
      if ($col["real_time"] == "") next
      t[part[1], part[2]] = $col["real_time"]
      iou[part[1], part[2]] = $col["iou"]
      lost[part[1], part[2]] = $col["lost"]
      keep_order(part[2])
    }
'

run_medians --benchmark_filter='^(ours|medianflow)/(one|four|scaled|sway|sway4)$' |
  print_table "$medians"'
    END {
      if (nkeys == 0) fail("the benchmark printed no results")
      print "| scene | ours (µs/frame) | MedianFlow (µs/frame) | MedianFlow / ours | IoU ours | IoU MedianFlow | lost ours | lost MedianFlow |"
      print "|---|---|---|---|---|---|---|---|"
      for (i = 1; i <= nkeys; i++) {
        s = keys[i]
        ours = ("ours", s) in t ? sprintf("%.0f", t["ours", s]) : "–"
        our_iou = ("ours", s) in t ? sprintf("%.3f", iou["ours", s]) : "–"
        our_lost = ("ours", s) in t ? sprintf("%.1f %%", 100 * lost["ours", s]) : "–"
        if (("medianflow", s) in t) {
          peer = sprintf("%.0f", t["medianflow", s])
          ratio = ("ours", s) in t ? ratio_of(t["medianflow", s], t["ours", s], "%.1f") : "–"
          peer_iou = sprintf("%.3f", iou["medianflow", s])
          peer_lost = sprintf("%.1f %%", 100 * lost["medianflow", s])
        } else {
          peer = "(no OpenCV)"; ratio = "–"; peer_iou = "–"; peer_lost = "–"
        }
        printf "| %s | %s | %s | %s | %s | %s | %s | %s |\n", s, ours, peer, ratio, our_iou, peer_iou, our_lost, peer_lost
      }
    }'

# The robust mode beside the plain one on the same scenes.
echo
run_medians --benchmark_filter='^(ours|robust)/(one|four|scaled|sway|sway4)$' |
  print_table "$medians"'
    END {
      print "| scene | plain (µs/frame) | robust (µs/frame) | robust / plain | IoU plain | IoU robust |"
      print "|---|---|---|---|---|---|"
      for (i = 1; i <= nkeys; i++) {
        s = keys[i]
        if (!(("ours", s) in t) || !(("robust", s) in t)) continue
        ratio = t["ours", s] > 0 ? t["robust", s] / t["ours", s] : 0
        printf "| %s | %.0f | %.0f | %.2f× | %.3f | %.3f |\n", s, t["ours", s], t["robust", s],
          ratio, iou["ours", s], iou["robust", s]
      }
    }'

# Re-detection: DetectTargets after every frame step, beside NextFrame on
# the same scene, with the target in view (one) and hidden (hidden).
echo
run_medians --benchmark_filter='^(ours|detect)/(one|hidden)$' |
  print_table '
    {
      t[part[1], part[2]] = $col["real_time"]
    }
    END {
      print "| target | NextFrame (µs) | DetectTargets (µs) | DetectTargets / NextFrame |"
      print "|---|---|---|---|"
      split("one hidden", scenes, " ")
      for (i = 1; i <= 2; i++) {
        s = scenes[i]
        if (!(("ours", s) in t) || !(("detect", s) in t)) continue
        printf "| %s | %.0f | %.0f | %.1f× |\n", (s == "one" ? "in view" : "hidden"), t["ours", s], t["detect", s], t["detect", s] / t["ours", s]
      }
    }'

# The memory figure in a run of its own, with glibc's per-thread caches of
# small freed blocks off, so that mallinfo2 counts exactly what is in use.
echo
GLIBC_TUNABLES=glibc.malloc.tcache_count=0 "$bench" --benchmark_filter='^memory/' \
  --benchmark_format=csv 2>/dev/null |
  print_table -v every_row=1 '
    {
      bytes = $col["bytes"]; run = $col["run_bytes"]
      printf "Tracker memory for 640 x 480 frames: %.2f MiB (%.0f bytes) allocated by the constructor; %.1f KiB more after one target and 119 frames.\n", bytes / 1048576, bytes, run / 1024
      found = 1
    }
    END { if (!found) fail("no memory figure") }'
