#!/usr/bin/env bash
# Set-up, build, then scan the frames in samples/ with the vistrel tool: one
# line per frame (image, symbology, text, microseconds of the recognizer).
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
build/bin/vistrel scan --time samples/*.png
