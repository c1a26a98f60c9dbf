#!/usr/bin/env bash
# Checks of the committed samples/, one case per ctest test:
#   samples_test.sh CASE SAMPLES_DIR BIN_DIR WORK_DIR
# remade  scripts/make_samples.sh, run with the generators in BIN_DIR,
#         writes exactly the files of samples/, byte for byte, and no other
# tool    vistrel track, gyro and gesture on the clips and the hand image
#         come as close to the truth their generators wrote as the demo
#         says (tests/samples/sample_checks.sh)
set -u

case_name=$1
samples=$2
bin=$(cd "$3" && pwd)
work=$4
vistrel=$bin/vistrel
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

source "$here/../cli/cli_lib.sh"
source "$here/sample_checks.sh"
fresh_work_dir

case "$case_name" in
  remade)
    "$here/../../scripts/make_samples.sh" --bin "$bin" "$work/samples" > "$work/log" 2>&1 ||
      { fail "scripts/make_samples.sh failed: $(head -c 600 "$work/log")"; finish; }
    [[ $(ls "$work/samples") == "$(ls "$samples")" ]] ||
      fail "the files made differ from those of samples/: $(diff <(ls "$work/samples") <(ls "$samples") | tr '\n' ' ')"
    for f in "$samples"/*; do
      name=$(basename "$f")
      [[ -f $work/samples/$name ]] && ! cmp -s "$f" "$work/samples/$name" &&
        fail "samples/$name is not what scripts/make_samples.sh makes"
    done
    ;;

  tool)
    # run_check WHAT CHECK TRUTH ARG...: the tool exits 0 and CHECK passes.
    run_check() {
      local what=$1 check=$2 truth=$3
      shift 3
      run "$@"
      expect_rc 0 "$what"
      "$check" "$work/out" "$truth" > "$work/check" || fail "$(cat "$work/check")"
    }
    run_check "track of track.y4m" check_track "$samples/track_truth.tsv" \
      track --box "$(track_start_box "$samples/track_truth.tsv")" "$samples/track.y4m"
    run_check "gyro of gyro.y4m" check_gyro "$samples/gyro_truth.tsv" gyro "$samples/gyro.y4m"
    run_check "gesture of hand.png" check_gesture "$samples/hand_truth.tsv" \
      gesture "$samples/hand.png"
    ;;

  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac

finish
