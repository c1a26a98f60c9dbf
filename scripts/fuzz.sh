#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang into build-fuzz/ and runs
# every one of them, several at a time, from the seeds in fuzz/corpus/TARGET/
# (new inputs go to build-fuzz/corpus/TARGET/, the committed seeds stay as
# they are). Exits non-zero when a target crashes, leaks, times out or
# breaks one of its checks; the input that did it is kept as
# build-fuzz/artifacts/TARGET-crash-... (or leak-, timeout-, oom-). The
# targets: the QR Code and Data Matrix readers, decoders and bit-stream
# parsers, the recognizer and its wider search, the preview conversions, the
# tracker, the vision gyro, the tool's image and video readers and its JSON
# strings.
#   scripts/fuzz.sh [--smoke]       about 8 seconds per target (the default)
#   scripts/fuzz.sh --time S        S seconds per target
#   scripts/fuzz.sh --runs N        N executions per target
#   scripts/fuzz.sh ... [TARGET...] only these targets
# FUZZ_JOBS sets how many targets run at once (default: the number of cores);
# FUZZ_BUILD the build directory (default: build-fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."

limit=(-max_total_time=8)
targets=()
while [[ $# -gt 0 ]]; do
  case $1 in
    --smoke) limit=(-max_total_time=8) ;;
    --time) limit=(-max_total_time="${2:?--time needs seconds}"); shift ;;
    --runs) limit=(-runs="${2:?--runs needs a count}"); shift ;;
    -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "usage: scripts/fuzz.sh [--smoke | --time S | --runs N] [TARGET...]" >&2; exit 2 ;;
    *) targets+=("$1") ;;
  esac
  shift
done

all_targets=(qr_reader_fuzz dm_reader_fuzz qr_decoder_fuzz dm_decoder_fuzz
  qr_bitstream_fuzz dm_bitstream_fuzz recognizer_fuzz second_tier_fuzz preview_fuzz
  tracker_fuzz gyro_fuzz image_reader_fuzz json_string_fuzz)
if [[ ${#targets[@]} -eq 0 ]]; then
  targets=("${all_targets[@]}")
fi

# The largest input each target is given. The module grids and codewords of
# the largest symbols fit in 4096 bytes. An image target's input bounds its
# image (fuzz/fuzz_input.h): 4096 bytes make 1-bit images of up to 32768
# pixels (180 x 180, or 700 x 46), 768 bytes grey frames of up to 6000
# pixels (77 x 77 from bits, 27 x 27 from bytes), which keeps the
# recognizer's row and column passes quick enough for millions of runs. The
# preview, tracker and gyro targets cap their frame sizes themselves and
# fill frames from a generator or a moving scene; 1024 bytes leave room for
# a few dozen operations with their pasted bytes.
max_len() {
  case $1 in
    qr_reader_fuzz|dm_reader_fuzz) echo 4096 ;;
    recognizer_fuzz|second_tier_fuzz) echo 768 ;;
    preview_fuzz|tracker_fuzz|gyro_fuzz) echo 1024 ;;
    *) echo 4096 ;;
  esac
}

cc=${CC:-clang-14}
cxx=${CXX:-clang++-14}
if ! command -v "$cxx" >/dev/null; then
  echo "fuzz: $cxx not found (apt-get install clang-14 libclang-rt-14-dev)" >&2
  exit 1
fi
build=${FUZZ_BUILD:-build-fuzz}
CC=$cc CXX=$cxx cmake -S fuzz -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

mkdir -p "$build/artifacts" "$build/logs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

run_target() {
  local target=$1
  mkdir -p "$build/corpus/$target"
  local seeds=()
  [[ -d fuzz/corpus/$target ]] && seeds=("fuzz/corpus/$target")
  local rc=0
  "$build/$target" "${limit[@]}" -max_len="$(max_len "$target")" -timeout=30 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
    "$build/corpus/$target" "${seeds[@]}" >"$build/logs/$target.log" 2>&1 || rc=$?
  echo "$rc" >"$build/logs/$target.status"
}

jobs=${FUZZ_JOBS:-$(nproc)}
running=0
for target in "${targets[@]}"; do
  rm -f "$build/logs/$target.status"
  if [[ $running -ge $jobs ]]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$target" &
  running=$((running + 1))
done
wait
failed=()
for target in "${targets[@]}"; do
  if [[ $(cat "$build/logs/$target.status" 2>/dev/null) == 0 ]]; then
    status=ok
  else
    status=FAILED
    failed+=("$target")
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$target.log" | tail -1)
  printf '%-18s %-7s %12s runs\n' "$target" "$status" "${runs:-?}"
done

if [[ ${#failed[@]} -gt 0 ]]; then
  for target in "${failed[@]}"; do
    echo "---- $target ($build/logs/$target.log)" >&2
    grep -E 'ERROR|SUMMARY|check failed|Test unit written' "$build/logs/$target.log" >&2 || true
  done
  echo "fuzz: ${#failed[@]} target(s) failed" >&2
  exit 1
fi
echo "fuzz: every target ran clean"
