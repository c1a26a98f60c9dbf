#!/usr/bin/env bash
# End-to-end checks of `vistrel gyro`, one case per ctest test:
#   gyro_test.sh CASE VISTREL WORK_DIR
# The frames are ASCII PGM files of a smooth scene of sine waves, written
# here by awk, each moved by a known number of pixels.
# identity  two identical frames print exactly the identity, one frame
#           prints nothing
# shift     frames moved by (16, 0), then (0, 16), then (-32, -24) print
#           those translations and no rotation, from the corner and from
#           the centre; a frame of another size repeats the last line and
#           starts over
# video     the frames as one .y4m video (made with `vistrel convert`)
#           print the same motion
# usage     wrong command lines exit 2 with the usage line and print nothing
# errors    missing or unreadable frames exit 1 with a message, after the
#           lines of the frames before
# help      --help on gyro, and the tool's list names it
# json      --json lines parse back and say what the tab lines say, for image
#           files and a video, from the corner and from the centre
# stdin     - reads a video or one image from standard input, with the lines
#           of the same frames from files
# refine    --refine prints lines of the same form, within a quarter pixel of
#           shifts of two to three and a half reduced pixels that turn back,
#           closer to them than without it
set -u

case_name=$1
vistrel=$2
work=$3
json_lines=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/json_lines.py

source "$(dirname "${BASH_SOURCE[0]}")/cli_lib.sh"
fresh_work_dir

# frame W H DX DY: an ASCII PGM of the scene moved by (DX, DY): what lies at
# (x, y) in frame 0 0 lies at (x + DX, y + DY) here.
frame() {
  awk -v w="$1" -v h="$2" -v dx="$3" -v dy="$4" 'BEGIN {
    pi = 3.14159265358979
    printf "P2\n%d %d\n255\n", w, h
    for (y = 0; y < h; y++) {
      line = ""
      for (x = 0; x < w; x++) {
        u = x - dx; v = y - dy
        g = 128 + 35 * sin(2 * pi * u / 173 + 0.7) + 35 * sin(2 * pi * v / 131 + 1.3) \
            + 30 * sin(2 * pi * (u + 0.6 * v) / 97) + 20 * cos(2 * pi * (0.8 * u - v) / 151)
        line = line sprintf("%d ", int(g + 0.5))
      }
      print line
    }
  }'
}

identity_line() {
  printf '%d\t1.000000\t0.000000\t0.000000\t0.000000\t1.000000\t0.000000\t0.000000\t0.000000\t1.000000\n' "$1"
}

# check_format OUT LINES: LINES lines of INDEX and nine numbers with six
# decimals, INDEX counting from 1.
check_format() {
  awk -F '\t' -v lines="$2" '
    {
      if (NF != 10) { print "line " NR " has " NF " fields: " $0; bad = 1; next }
      if ($1 != NR "") { print "line " NR ": index " $1 ", expected " NR; bad = 1 }
      for (f = 2; f <= 10; f++) if ($f !~ /^-?[0-9]+\.[0-9][0-9][0-9][0-9][0-9][0-9]$/) {
        print "line " NR ": " $f " is not written with six decimals"; bad = 1 }
    }
    END {
      if (NR != lines) { print NR " lines, expected " lines; bad = 1 }
      exit bad
    }' "$1" >&2 || fail "the output is malformed: $(head -c 400 "$1")"
}

# check_shift OUT INDEX DX DY WHAT [TOLERANCE]: the line of INDEX is a
# translation by (DX, DY) within TOLERANCE pixels (1), rotation entries
# within 0.005 of the identity, last row exactly 0 0 1.
check_shift() {
  awk -F '\t' -v i="$2" -v dx="$3" -v dy="$4" -v tol="${6:-1}" '
    function off(a, b) { return a > b ? a - b : b - a }
    $1 == i {
      seen = 1
      if (off($2, 1) > 0.005 || off($3, 0) > 0.005 || off($5, 0) > 0.005 || off($6, 1) > 0.005) {
        print "rotation block " $2 " " $3 " " $5 " " $6; bad = 1 }
      if (off($4, dx) > tol || off($7, dy) > tol) {
        print "translation " $4 ", " $7 ", expected about " dx ", " dy; bad = 1 }
      if ($8 != "0.000000" || $9 != "0.000000" || $10 != "1.000000") {
        print "last row " $8 " " $9 " " $10; bad = 1 }
    }
    END { if (!seen) { print "no line " i; bad = 1 } exit bad }' "$1" >&2 ||
    fail "$5: line $2 is not a shift by ($3, $4)"
}

# shift_error OUT INDEX DX DY: the distance of the translation of the line of
# INDEX from (DX, DY).
shift_error() {
  awk -F '\t' -v i="$2" -v dx="$3" -v dy="$4" \
    '$1 == i { printf "%.6f\n", sqrt(($4 - dx) ^ 2 + ($7 - dy) ^ 2) }' "$1"
}

case "$case_name" in
  identity)
    frame 640 480 0 0 > a.pgm
    cp a.pgm a_copy.pgm
    for flag in "" --relative-to-center; do
      # shellcheck disable=SC2086
      run gyro $flag a.pgm a_copy.pgm a.pgm
      expect_rc 0 "gyro $flag of identical frames"
      [[ -s $work/err ]] && fail "gyro $flag wrote to standard error: $(cat "$work/err")"
      [[ $(cat "$work/out") == "$(identity_line 1; identity_line 2)" ]] ||
        fail "gyro $flag of identical frames prints '$(cat "$work/out")'"
    done
    run gyro a.pgm
    expect_rc 0 "gyro of one frame"
    [[ -s $work/out ]] && fail "one frame prints '$(cat "$work/out")'"
    ;;

  shift)
    frame 640 480 0 0 > f0.pgm
    frame 640 480 16 0 > f1.pgm
    frame 640 480 16 16 > f2.pgm
    frame 640 480 -16 -8 > f3.pgm
    frame 320 240 0 0 > s0.pgm
    frame 320 240 0 8 > s1.pgm
    for flag in "" --relative-to-center; do
      what="gyro $flag"
      # shellcheck disable=SC2086
      run gyro $flag f0.pgm f1.pgm f2.pgm f3.pgm s0.pgm s1.pgm
      expect_rc 0 "$what of moved frames"
      [[ -s $work/err ]] && fail "$what wrote to standard error: $(cat "$work/err")"
      check_format "$work/out" 5
      check_shift "$work/out" 1 16 0 "$what"
      check_shift "$work/out" 2 0 16 "$what"
      check_shift "$work/out" 3 -32 -24 "$what"
      # The smaller frame is not aligned with the larger one: the last
      # transform stays. The next pair of small frames is aligned again.
      [[ $(awk -F '\t' -v OFS='\t' '$1 == 4 { $1 = 3; print }' "$work/out") == \
         $(awk -F '\t' '$1 == 3 { print }' "$work/out") ]] ||
        fail "$what: a frame of another size does not repeat the last transform"
      check_shift "$work/out" 5 0 8 "$what"
    done
    ;;

  video)
    frame 640 480 0 0 > f0.pgm
    frame 640 480 16 0 > f1.pgm
    frame 640 480 16 16 > f2.pgm
    # Every NV21 frame is the 4:2:0 layout of one .y4m frame: the luma plane,
    # then a quarter plane of each chroma.
    for i in 0 1 2; do
      "$vistrel" convert "f$i.pgm" "f$i.nv21" > /dev/null || { fail "convert of f$i.pgm"; exit 1; }
    done
    {
      printf 'YUV4MPEG2 W640 H480 F30:1 Ip A1:1 C420jpeg\n'
      for i in 0 0 1 2; do
        printf 'FRAME\n'
        cat "f$i.nv21"
      done
    } > moves.y4m
    run gyro moves.y4m
    expect_rc 0 "gyro of a video"
    [[ -s $work/err ]] && fail "gyro of a video wrote to standard error: $(cat "$work/err")"
    check_format "$work/out" 3
    [[ $(head -n 1 "$work/out") == "$(identity_line 1)" ]] ||
      fail "the video's repeated frame gives '$(head -n 1 "$work/out")'"
    check_shift "$work/out" 2 16 0 "gyro of a video"
    check_shift "$work/out" 3 0 16 "gyro of a video"
    ;;

  usage)
    frame 40 30 0 0 > a.pgm
    printf 'YUV4MPEG2 W40 H30 Cmono\nFRAME\n' > v.y4m
    head -c 1200 /dev/zero >> v.y4m
    check_usage() {
      local what=$1
      shift
      run "$@"
      expect_rc 2 "$what"
      grep -q '^usage: vistrel gyro ' "$work/err" || fail "$what: no usage line on standard error"
      [[ -s $work/out ]] && fail "$what: wrote to standard output: $(cat "$work/out")"
    }
    check_usage "no arguments" gyro
    check_usage "only the option" gyro --relative-to-center
    check_usage "unknown option" gyro --bogus a.pgm a.pgm
    check_usage "option with a value" gyro --relative-to-center=1 a.pgm a.pgm
    check_usage "refine with a value" gyro --refine=1 a.pgm a.pgm
    check_usage "a video with an image" gyro v.y4m a.pgm
    check_usage "two videos" gyro v.y4m v.y4m
    grep -qxF "usage: vistrel gyro [--relative-to-center] [--refine] [--json] FRAME..." "$work/err" ||
      fail "the gyro usage line is not the documented one: $(cat "$work/err")"
    # "--" ends the options: a frame named like one is read as a file.
    cp a.pgm ./--relative-to-center
    run gyro -- a.pgm --relative-to-center
    expect_rc 0 "gyro -- FRAME..."
    [[ $(cat "$work/out") == "$(identity_line 1)" ]] || fail "gyro -- prints '$(cat "$work/out")'"
    ;;

  errors)
    frame 64 48 0 0 > a.pgm
    # check_error WHAT LINES NAME ARG...: exit 1, a message naming NAME, and
    # LINES lines of the frames before the bad one.
    check_error() {
      local what=$1 lines=$2 name=$3
      shift 3
      run "$@"
      expect_rc 1 "$what"
      grep -qF "$name" "$work/err" || fail "$what: the message does not name $name: $(cat "$work/err")"
      [[ $(wc -l < "$work/out") -eq $lines ]] ||
        fail "$what: $(wc -l < "$work/out") lines, expected $lines"
    }
    check_error "missing first frame" 0 missing.pgm gyro missing.pgm a.pgm
    check_error "missing later frame" 2 missing.pgm gyro a.pgm a.pgm a.pgm missing.pgm a.pgm
    echo "not an image" > junk.png
    check_error "unreadable frame" 1 junk.png gyro a.pgm a.pgm junk.png
    check_error "missing video" 0 missing.y4m gyro missing.y4m
    printf 'YUV4MPEG2 W64 H48 Cmono\n' > empty.y4m
    check_error "video without frames" 0 empty.y4m gyro empty.y4m
    { printf 'YUV4MPEG2 W64 H48 Cmono\n'; for i in 1 2 3; do printf 'FRAME\n'; head -c 3072 /dev/zero; done
      printf 'FRAME\n'; head -c 1000 /dev/zero; } > truncated.y4m
    check_error "truncated video" 2 truncated.y4m gyro truncated.y4m
    # Frames beyond the gyro's limits: an error, not a wrong motion.
    { printf 'P5\n20000 2\n255\n'; head -c 40000 /dev/zero; } > wide.pgm
    check_error "a frame wider than 16384" 0 wide.pgm gyro wide.pgm wide.pgm
    grep -q "sides up to 16384" "$work/err" || fail "a frame wider than 16384: $(cat "$work/err")"
    # What is wrong is said, and nothing raw reaches the terminal.
    mkdir folder.y4m
    check_error "a directory" 0 folder.y4m gyro folder.y4m
    grep -q "is a directory" "$work/err" || fail "a directory: $(cat "$work/err")"
    { printf 'YUV4MPEG2 W64 H48 Cmono\r\n'; printf 'FRAME\r\n'; head -c 3072 /dev/zero; } > crlf.y4m
    check_error "CRLF line ends" 0 crlf.y4m gyro crlf.y4m
    grep -q "carriage return" "$work/err" || fail "CRLF line ends: $(cat "$work/err")"
    printf 'YUV4MPEG2 W64 H48 C\033[31mred\n' > "esc.y4m"
    check_error "a colour space with a control byte" 0 esc.y4m gyro esc.y4m
    grep -q $'\033' "$work/err" && fail "a control byte reached standard error raw"
    grep -qF 'C\x1B[31mred' "$work/err" || fail "the colour space is not shown escaped: $(cat "$work/err")"
    ;;

  json | stdin)
    frame 320 240 0 0 > f0.pgm
    frame 320 240 8 0 > f1.pgm
    frame 320 240 8 -6 > f2.pgm
    for i in 0 1 2; do
      "$vistrel" convert "f$i.pgm" "f$i.nv21" > /dev/null || { fail "convert of f$i.pgm"; exit 1; }
    done
    {
      printf 'YUV4MPEG2 W320 H240 C420jpeg\n'
      for i in 0 1 2; do printf 'FRAME\n'; cat "f$i.nv21"; done
    } > moves.y4m
    run gyro f0.pgm f1.pgm f2.pgm
    expect_rc 0 "gyro of the frames"
    cp "$work/out" files.tsv
    check_shift files.tsv 1 8 0 "gyro of the frames"
    if [[ $case_name == json ]]; then
      for flag in "" --relative-to-center; do
        for input in "f0.pgm f1.pgm f2.pgm" moves.y4m; do
          # shellcheck disable=SC2086
          run gyro $flag $input
          expect_rc 0 "gyro $flag $input"
          cp "$work/out" tab.out
          # shellcheck disable=SC2086
          run gyro --json $flag $input
          expect_rc 0 "gyro --json $flag $input"
          # shellcheck disable=SC2086
          python3 "$json_lines" gyro tab.out "$work/out" $input ||
            fail "gyro --json $flag and gyro $flag of $input differ"
        done
      done
    else
      run gyro moves.y4m
      cp "$work/out" video.tsv
      check_shift video.tsv 2 0 -6 "gyro of the video"
      run gyro - < moves.y4m
      expect_rc 0 "gyro of a video on standard input"
      cmp -s "$work/out" video.tsv || fail "a video on standard input gives '$(cat "$work/out")'"
      run gyro f0.pgm - f2.pgm < f1.pgm
      expect_rc 0 "gyro with a frame on standard input"
      cmp -s "$work/out" files.tsv || fail "a frame on standard input gives '$(cat "$work/out")'"
      run gyro f0.pgm - < /dev/null
      expect_rc 1 "gyro of an empty standard input"
      grep -q '^vistrel gyro: -: empty file' "$work/err" || fail "empty standard input: $(cat "$work/err")"
    fi
    ;;

  refine)
    # Frame to frame: (40, -32), (-56, 16), (48, 8).
    frame 640 480 0 0 > f0.pgm
    frame 640 480 40 -32 > f1.pgm
    frame 640 480 -16 -16 > f2.pgm
    frame 640 480 32 -8 > f3.pgm
    moves=("1 40 -32" "2 -56 16" "3 48 8")
    for flag in "" --relative-to-center; do
      what="gyro --refine $flag"
      # shellcheck disable=SC2086
      run gyro --refine $flag f0.pgm f1.pgm f2.pgm f3.pgm
      expect_rc 0 "$what"
      [[ -s $work/err ]] && fail "$what wrote to standard error: $(cat "$work/err")"
      check_format "$work/out" 3
      cp "$work/out" refined.tsv
      # shellcheck disable=SC2086
      run gyro $flag f0.pgm f1.pgm f2.pgm f3.pgm
      expect_rc 0 "gyro $flag"
      cp "$work/out" plain.tsv
      sum_refined=0
      sum_plain=0
      for move in "${moves[@]}"; do
        # shellcheck disable=SC2086
        set -- $move
        check_shift refined.tsv "$1" "$2" "$3" "$what" 0.25
        e_refined=$(shift_error refined.tsv "$1" "$2" "$3")
        e_plain=$(shift_error plain.tsv "$1" "$2" "$3")
        awk -v r="$e_refined" -v p="$e_plain" 'BEGIN { exit !(r <= p + 0.05) }' ||
          fail "$what: line $1 is $e_refined px off, without --refine $e_plain"
        sum_refined=$(awk -v a="$sum_refined" -v b="$e_refined" 'BEGIN { print a + b }')
        sum_plain=$(awk -v a="$sum_plain" -v b="$e_plain" 'BEGIN { print a + b }')
      done
      awk -v r="$sum_refined" -v p="$sum_plain" 'BEGIN { exit !(r + 1 < p) }' ||
        fail "$what: $sum_refined px off in all, without --refine $sum_plain"
    done
    ;;

  help)
    run --help
    expect_rc 0 "vistrel --help"
    grep -q '^ *gyro ' "$work/out" || fail "vistrel --help does not list gyro"
    expect_help "usage: vistrel gyro [--relative-to-center] [--refine] [--json] FRAME..." \
      'INDEX<TAB>M00<TAB>M01<TAB>M02<TAB>M10' '--relative-to-center' \
      "gyro --help" "gyro -h" "gyro a.pgm --help"
    run gyro --help
    grep -q -- '^  --refine ' "$work/out" || fail "gyro --help does not describe --refine"
    ;;

  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac

finish
