#!/usr/bin/env bash
# Rebuilds the gesture detector's built-in model, src/gesture/gesture_model.cc,
# from procedurally rendered scenes with fixed seeds (tools/gesture_train/),
# then rebuilds the library with the new table and measures the compiled-in
# model on the held-out frames. A few minutes on one core; not part of CI.
#   scripts/train_gesture.sh [BUILD_DIR]     (default: build-train/)
set -euo pipefail
cd "$(dirname "$0")/.."

case ${1:-} in
  -h|--help) sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
build=${1:-build-train}
seed=1

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVISTREL_BUILD_JAVA=OFF \
  -DVISTREL_BUILD_BENCH=OFF -DVISTREL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target train_gesture
"$build/bin/train_gesture" --seed "$seed" --out src/gesture/gesture_model.cc
cmake --build "$build" --target train_gesture
"$build/bin/train_gesture" --seed "$seed" --check
