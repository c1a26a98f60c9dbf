#!/usr/bin/env bash
# Runs the reach benchmark and prints its Markdown tables for docs/reach.md:
# per symbology how many symbols we, ZBar and libdmtx read correctly, read
# wrongly and missed, on the photographs of PHOTO_DIR (when given: a folder
# with truth.tsv and the images) and on the generated frames at three
# levels, the false reports on frames without a symbol, and our speed
# against ZBar. Each photograph's outcome, every misread and the run time
# go to stderr. Extra arguments go to the program (--frames N,
# --negatives N, --seed S, --only FORMAT, --verbose, ...).
#   bench/run_reach.sh [PHOTO_DIR] [BENCH_BINARY] [FLAGS...]
set -euo pipefail
photos=()
if [[ $# -gt 0 && $1 != --* && -d $1 ]]; then
  photos=(--photos "$(cd "$1" && pwd)")
  shift
fi
cd "$(dirname "$0")/.."
source bench/run_lib.sh
find_bench reach_bench "$@"

start=$(date +%s)
"$bench" "${photos[@]}" "${bench_args[@]}"
echo "run_reach: $(($(date +%s) - start)) s" >&2
