#!/usr/bin/env bash
# Runs the gesture benchmark and prints the median time of our
# TamselGestureDetector::Detect on a 640×480 colour frame (five scales,
# maxResults 10) and of OpenCV's HOGDescriptor::detectMultiScale with its
# default people detector and default parameters on the same frame (both on
# one thread), the ratio OpenCV / ours (higher is better for us; the goal is
# 10×) and what each found, as a Markdown table for docs/benchmarks.md; then the
# cost of the window scores alone (198 non-zero weights) beside it. Extra
# arguments go to the benchmark program.
#   bench/run_gesture.sh [BENCH_BINARY] [BENCHMARK_FLAGS...]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/run_lib.sh
find_bench gesture_bench "$@"

run_medians | print_table '
    {
      t[name] = $col["real_time"]
      found[name] = $col["found"]
      windows[name] = $col["windows"]
      terms[name] = $col["terms"]
      seen = 1
    }
    END {
      if (!seen || !("ours/hand" in t)) {
        fail("the benchmark printed no results")
      }
      print "| frame | ours (µs) | OpenCV HOG people (µs) | OpenCV / ours | found ours | found OpenCV |"
      print "|---|---|---|---|---|---|"
      if ("opencv/hand" in t) {
        peer = sprintf("%.0f", t["opencv/hand"])
        ratio = ratio_of(t["opencv/hand"], t["ours/hand"], "%.1f")
        peer_found = sprintf("%d", found["opencv/hand"])
      } else {
        peer = "(no OpenCV)"; ratio = "–"; peer_found = "–"
      }
      printf "| 640×480 RGB, textured background and a hand | %.0f | %s | %s | %d | %s |\n",
             t["ours/hand"], peer, ratio, found["ours/hand"], peer_found
      printf "\nOur model had %d non-zero weights; Detect scored %d windows.\n",
             terms["ours/hand"], windows["ours/hand"]
      if ("parts/evaluate" in t) {
        printf "Scoring the %d windows with a model of %d non-zero weights costs %.1f µs of a Detect call.\n",
               windows["parts/evaluate"], terms["parts/evaluate"], t["parts/evaluate"]
      }
    }'
