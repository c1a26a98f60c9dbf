#!/usr/bin/env bash
# Set-up, build, then every command of the vistrel tool on the files in
# samples/: scan the barcode frames, convert the hand image to an NV21
# camera frame and back, track the square in track.y4m, measure the camera
# motion in gyro.y4m and find the hand in hand.png. Before each command a
# line starting with "==" says what its output lines hold; after it a line
# says how the output compares with the truth the samples were made with
# (scripts/make_samples.sh). Drawings and converted files go to build/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release &&
       cmake --build build -j "$(nproc)" --target vistrel; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "demo: the build failed" >&2
  exit 1
fi
source tests/samples/sample_checks.sh
vistrel=build/bin/vistrel
out=build/demo
rm -rf "$out"
mkdir -p "$out"
status=0

# explain FORMAT DETAIL: what the next command's output lines hold.
explain() {
  echo
  echo "== $1"
  echo "   $2"
}

# show WHAT ARG...: the command line, then its output, kept in $out/WHAT.txt.
show() {
  local what=$1
  shift
  echo "\$ $vistrel $*"
  "$vistrel" "$@" | tee "$out/$what.txt"
}

explain "scan: one line per image: IMAGE FORMAT TEXT MICROSECONDS" \
  "FORMAT is the symbology, or - and no TEXT without a barcode; the recognizer's time alone, fastest of 5 runs"
mapfile -t frames < <(cut -f1 samples/expected.tsv | sed 's|^|samples/|')
show scan scan --time --repeat 5 "${frames[@]}"
check_scan "$out/scan.txt" samples/expected.tsv || status=1

explain "scan --json: the same from standard input, as one JSON object a line" \
  "file (- for standard input), format, text, and the points that support the result as [x, y] pairs"
echo "\$ $vistrel scan --json - < samples/qrcode.png"
"$vistrel" scan --json - < samples/qrcode.png | tee "$out/scan.json"

explain "convert: one line per file written: OUTPUT FORMAT WIDTHxHEIGHT" \
  "an image to an Android camera frame (NV21), then that frame back to a PNG turned a quarter clockwise"
show convert_nv21 convert samples/hand.png "$out/hand.nv21"
show convert_png convert --size 400x300 --rotate 270 "$out/hand.nv21" "$out/hand_turned.png"

explain "track: one line per frame and target: INDEX ID L T R B CORRELATION VISIBLE" \
  "the box in pixels, its appearance score, 1 while in view; ID 0 is the one --box, given for frame 0"
show track track --box "$(track_start_box samples/track_truth.tsv)" --draw "$out/track" samples/track.y4m
check_track "$out/track.txt" samples/track_truth.tsv || status=1

explain "gyro: one line per frame from the second on: INDEX M00 M01 M02 M10 M11 M12 0 0 1" \
  "how the picture moved since the frame before: a shift of (M02, M12) pixels, a rotation in M00 M01 M10 M11"
show gyro gyro samples/gyro.y4m
check_gyro "$out/gyro.txt" samples/gyro_truth.tsv || status=1

explain "gesture: one line per open hand found: IMAGE X Y W H SCORE, or IMAGE - when there is none" \
  "the box's top-left corner and size in pixels, the classifier's score; the closed hand beside it is no gesture"
show gesture gesture --draw "$out" samples/hand.png
check_gesture "$out/gesture.txt" samples/hand_truth.tsv || status=1

echo
echo "Drawings and converted frames: $out/ (track/frame_NNNNN.png, hand.png, hand_turned.png)"
[[ $status -eq 0 ]] || echo "demo: an output is farther from the truth than it should be" >&2
exit "$status"
