#!/usr/bin/env bash
# Set-up, build, then scan the frames in samples/ with the vistrel tool.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target vistrel
build/bin/vistrel scan --time samples/*.png
