#!/usr/bin/env bash
# Runs the real-footage benchmark and prints its two Markdown tables for
# docs/benchmarks.md: per target the mean IoU, success and time a frame of
# our tracker (alone and with re-detection), OpenCV's MedianFlow and CSRT,
# then ours with four targets against one; per clip and path speed the
# corner error and time a frame of our gyro and of findTransformECC at our
# reduction (40×30) and at twice it (80×60) on simulated hand-held paths.
# CLIPS_DIR holds the frames decoded from opencv-doc's clips (one folder a
# clip, fNNNN.png), TARGETS_DIR targets.tsv and truth/; neither belongs to
# the project. Extra arguments go to the benchmark program.
#   bench/run_footage.sh CLIPS_DIR TARGETS_DIR [BENCH_BINARY] [FLAGS...]
#   e.g. bench/run_footage.sh /work/footage-clips/clips ../shared/footage
set -euo pipefail
if [[ $# -lt 2 ]]; then
  echo "usage: bench/run_footage.sh CLIPS_DIR TARGETS_DIR [BENCH_BINARY] [FLAGS...]" >&2
  exit 2
fi
clips=$(realpath "$1")
targets=$(realpath "$2")
shift 2
cd "$(dirname "$0")/.."
source bench/run_lib.sh
find_bench footage_bench "$@"
"$bench" "$clips" "$targets" "${bench_args[@]}"
