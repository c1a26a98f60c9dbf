#!/usr/bin/env bash
# Remakes samples/ exactly: the barcode frames with expected.tsv and the hand
# image with hand_truth.tsv (tests/samples/make_samples.cc), the tracking
# clip track.y4m with the true box of every frame (track_truth.tsv:
# INDEX TARGET L T R B) and the gyro clip gyro.y4m with the true motion of
# every frame from the second on (gyro_truth.tsv: INDEX DX DY), both written
# by tests/cli/make_track_sequence.cc. Everything comes from fixed seeds, so
# the files equal the committed ones (ctest samples_remade checks that).
#   scripts/make_samples.sh [--bin DIR] [OUTPUT_DIR]
# builds the two generators in build/ unless --bin names a directory that
# holds them; OUTPUT_DIR defaults to samples/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=
out=$root/samples
while [[ $# -gt 0 ]]; do
  case "$1" in
    --bin) [[ $# -ge 2 ]] || { echo "make_samples: --bin needs a directory" >&2; exit 2; }
           bin=$2; shift 2 ;;
    -*) echo "usage: scripts/make_samples.sh [--bin DIR] [OUTPUT_DIR]" >&2; exit 2 ;;
    *) out=$1; shift ;;
  esac
done
if [[ -z $bin ]]; then
  cd "$root"
  scripts/setup.sh
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
  cmake --build build -j "$(nproc)" --target make_samples make_track_sequence > /dev/null
  bin=$root/build/bin
fi
mkdir -p "$out"

"$bin/make_samples" "$out"
# 20 frames of 160x120 grey video: a 40-pixel textured square moving up to
# 2.5 pixels a frame over a background panning by (1, 0.5) a frame.
"$bin/make_track_sequence" --width 160 --height 120 --frames 20 --size 40 --speed 2.5 \
  --seed 1 --colorspace mono --y4m "$out/track.y4m" > "$out/track_truth.tsv"
# 20 frames of 160x120 grey video: a textured scene under a camera that
# sways up to 6 pixels a frame, slowing and turning (nothing in it moves on
# its own).
"$bin/make_track_sequence" --width 160 --height 120 --frames 20 --speed 0 --pan-x 0 --pan-y 0 \
  --camera-speed 6 --seed 2 --colorspace mono --motion --y4m "$out/gyro.y4m" \
  > "$out/gyro_truth.tsv"
