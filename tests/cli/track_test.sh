#!/usr/bin/env bash
# End-to-end checks of `vistrel track`, one case per ctest test:
#   track_test.sh CASE VISTREL MAKE_TRACK_SEQUENCE WORK_DIR
# The frames are synthetic sequences written by make_track_sequence, which
# prints the true box of every target in every frame.
# video   a .y4m video with two targets: one line per target and frame in the
#         documented format, the first frame's lines are the given boxes,
#         the last ones lie on the true boxes; mono and 4:4:4 videos of the
#         same luma give the same output
# images  the same sequence as PGM files gives the same output as the video
# draw    --draw writes one colour PNG per frame and changes no output line;
#         a target hidden for 20 frames turns invisible
# robust  --robust (alone and with --redetect) follows the video's targets
#         in the documented format
# usage   wrong command lines exit 2 with the usage line and print nothing
# errors  missing, unreadable, truncated or differently sized frames and
#         boxes outside the frame exit 1 with a message, after the lines
#         of the frames before
# help    --help on track, and the tool's list names it
# json    --json lines parse back and say what the tab lines say, for a
#         video and for image files, a target hidden for a while (visible
#         false) and an ID with a quote, a backslash, a tab and ill-formed
#         UTF-8
# stdin   - reads a video or one image from standard input, with the lines
#         of the same frames from files; a bad stream is an error
set -u

case_name=$1
vistrel=$2
make_sequence=$3
work=$4
json_lines=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/json_lines.py

source "$(dirname "${BASH_SOURCE[0]}")/cli_lib.sh"
fresh_work_dir

# box_of TRUTH INDEX TARGET: "L,T,R,B" of a line of make_track_sequence's output.
box_of() {
  awk -F '\t' -v i="$2" -v t="$3" '$1 == i && $2 == t { print $3 "," $4 "," $5 "," $6 }' "$1"
}

# iou "L,T,R,B" "L,T,R,B": the intersection over union of two boxes.
iou() {
  awk -v a="$1" -v b="$2" 'BEGIN {
      split(a, p, ","); split(b, q, ",")
      w = (p[3] < q[3] ? p[3] : q[3]) - (p[1] > q[1] ? p[1] : q[1])
      h = (p[4] < q[4] ? p[4] : q[4]) - (p[2] > q[2] ? p[2] : q[2])
      inter = (w > 0 && h > 0) ? w * h : 0
      union = (p[3] - p[1]) * (p[4] - p[2]) + (q[3] - q[1]) * (q[4] - q[2]) - inter
      printf "%.3f\n", (union > 0 ? inter / union : 0) }'
}

# at_least X Y: X >= Y as numbers.
at_least() {
  awk -v x="$1" -v y="$2" 'BEGIN { exit !(x >= y) }'
}

# check_format OUT FRAMES ID...: every line is INDEX ID L T R B CORRELATION
# VISIBLE with the documented number formats, the IDs in the given order
# for every frame, the frames counted from 0.
check_format() {
  local out=$1 frames=$2
  shift 2
  local ids
  ids=$(printf '%s,' "$@")
  awk -F '\t' -v frames="$frames" -v ids="$ids" '
    BEGIN { n = split(ids, id, ","); n-- }
    {
      k = (NR - 1) % n + 1
      index_ = int((NR - 1) / n)
      if (NF != 8) { print "line " NR " has " NF " fields: " $0; bad = 1; next }
      if ($1 != index_ "") { print "line " NR ": index " $1 ", expected " index_; bad = 1 }
      if ($2 != id[k]) { print "line " NR ": ID " $2 ", expected " id[k]; bad = 1 }
      for (f = 3; f <= 6; f++) if ($f !~ /^-?[0-9]+\.[0-9][0-9]$/) {
        print "line " NR ": coordinate " $f " is not written with two decimals"; bad = 1 }
      if ($7 !~ /^-?[0-9]+\.[0-9][0-9][0-9]$/) {
        print "line " NR ": correlation " $7 " is not written with three decimals"; bad = 1 }
      if ($8 != "0" && $8 != "1") { print "line " NR ": VISIBLE is " $8; bad = 1 }
    }
    END {
      if (NR != frames * n) { print NR " lines for " frames " frames of " n " targets"; bad = 1 }
      exit bad
    }' "$out" >&2 || fail "the output of $frames frames is malformed"
}

# The tool's box for a frame and ID as "L,T,R,B".
tool_box() {
  awk -F '\t' -v i="$2" -v id="$3" '$1 == i && $2 == id { print $3 "," $4 "," $5 "," $6 }' "$1"
}

frames=30
sequence=(--frames $frames --targets 2 --size 60 --speed 3 --seed 5)

case "$case_name" in
  video)
    "$make_sequence" "${sequence[@]}" --y4m seq.y4m > truth.tsv || exit 1
    box0=$(box_of truth.tsv 0 0)
    box1=$(box_of truth.tsv 0 1)
    run track --box "car=$box0" --box "$box1" seq.y4m
    expect_rc 0 "track of a video"
    [[ -s $work/err ]] && fail "track wrote to standard error: $(cat "$work/err")"
    cp "$work/out" video.tsv
    check_format video.tsv $frames car 1
    # Frame 0 holds the registered boxes, visible.
    [[ $(awk -F '\t' '$1 == 0 { print $2 "=" $3 "," $4 "," $5 "," $6 "," $8 }' video.tsv | tr '\n' ' ') == \
       "car=$box0,1 1=$box1,1 " ]] || fail "frame 0 does not hold the given boxes: $(head -n 2 video.tsv)"
    last=$((frames - 1))
    for pair in "0 car" "1 1"; do
      read -r target id <<< "$pair"
      truth_last=$(box_of truth.tsv $last "$target")
      first=$(box_of truth.tsv 0 "$target")
      # The target really moved: staying put would fail the check below.
      at_least 0.7 "$(iou "$first" "$truth_last")" ||
        fail "target $target hardly moves; the check says nothing"
      overlap=$(iou "$(tool_box video.tsv $last "$id")" "$truth_last")
      at_least "$overlap" 0.8 ||
        fail "target $id ends at $(tool_box video.tsv $last "$id"), IoU $overlap with the truth $truth_last"
      [[ $(awk -F '\t' -v i=$last -v id="$id" '$1 == i && $2 == id { print $8 }' video.tsv) == 1 ]] ||
        fail "target $id is not visible in the last frame"
    done
    # Other chroma layouts of the same luma give the same lines.
    for colorspace in mono 444 422; do
      "$make_sequence" "${sequence[@]}" --y4m "seq_$colorspace.y4m" --colorspace $colorspace > /dev/null ||
        exit 1
      run track --box "car=$box0" --box "$box1" "seq_$colorspace.y4m"
      expect_rc 0 "track of a $colorspace video"
      cmp -s "$work/out" video.tsv || fail "the $colorspace video gives other lines than the 4:2:0 one"
    done
    ;;

  images)
    mkdir frames
    "$make_sequence" "${sequence[@]}" --pgm frames > truth.tsv || exit 1
    "$make_sequence" "${sequence[@]}" --y4m seq.y4m > /dev/null || exit 1
    box0=$(box_of truth.tsv 0 0)
    box1=$(box_of truth.tsv 0 1)
    run track --box "car=$box0" --box "$box1" seq.y4m
    expect_rc 0 "track of the video"
    cp "$work/out" video.tsv
    run track --box "car=$box0" frames/*.pgm --box "$box1"
    expect_rc 0 "track of PGM files"
    [[ -s $work/err ]] && fail "track of PGM files wrote to standard error: $(cat "$work/err")"
    check_format "$work/out" $frames car 1
    cmp -s "$work/out" video.tsv || {
      fail "PGM files and the video of the same frames give different lines"
      diff video.tsv "$work/out" | head -n 6 >&2
    }
    # A single frame: only the registered boxes.
    run track --box "$box0" frames/frame_000.pgm
    expect_rc 0 "track of one frame"
    [[ $(cat "$work/out") == "0	0	$(echo "$box0" | tr ',' '\t')	0.000	1" ]] ||
      fail "one frame gives '$(cat "$work/out")'"
    ;;

  draw)
    "$make_sequence" --frames 40 --size 60 --speed 2 --seed 9 --occluder 10,30 --y4m seq.y4m \
      > truth.tsv || exit 1
    box0=$(box_of truth.tsv 0 0)
    run track --box "$box0" seq.y4m
    expect_rc 0 "track without --draw"
    cp "$work/out" plain.tsv
    run track --draw drawn/deeper --box "$box0" seq.y4m
    expect_rc 0 "track --draw"
    cmp -s "$work/out" plain.tsv || fail "--draw changes the output lines"
    count=$(find drawn/deeper -name 'frame_*.png' | wc -l)
    [[ $count -eq 40 ]] || fail "--draw wrote $count pictures for 40 frames"
    for i in 00000 00001 00039; do
      png=drawn/deeper/frame_$i.png
      [[ -f $png ]] || { fail "--draw wrote no $png"; continue; }
      [[ $(head -c 8 "$png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] ||
        fail "$png is not a PNG"
      # The size and colour type from the IHDR chunk: 320x240, RGB.
      [[ $(od -An -v -tu1 -j 16 -N 10 "$png" | awk '{ printf "%dx%d %d",
          ($3 * 256 + $4), ($7 * 256 + $8), $10 }') == "320x240 2" ]] ||
        fail "$png is not a 320x240 RGB picture"
      # Coloured marks: the picture's NV21 chroma is not all neutral grey.
      "$vistrel" convert "$png" "$i.nv21" > /dev/null || fail "$png cannot be read back"
      colours=$(tail -c $((320 * 240 / 2)) "$i.nv21" | od -An -v -tu1 |
        tr -s ' ' '\n' | awk '$1 != "" && ($1 < 120 || $1 > 136)' | wc -l)
      [[ $colours -gt 20 ]] || fail "$png shows no coloured marks"
    done
    # Hidden from frame 10 to 29: invisible for a while inside that span,
    # visible before it.
    awk -F '\t' '$1 < 10 && $8 != 1 { bad = 1 } END { exit bad }' plain.tsv ||
      fail "the target is invisible before it is hidden"
    awk -F '\t' '$1 >= 10 && $1 < 30 && $8 == 0 { seen = 1 } END { exit !seen }' plain.tsv ||
      fail "the hidden target never turns invisible"
    # Frames in the drawing directory, named as its drawings would be, are
    # never written over (the reader goes by content, not by extension).
    mkdir pgm frames
    "$make_sequence" --frames 3 --size 60 --speed 2 --seed 9 --pgm pgm > /dev/null || exit 1
    for i in 0 1 2; do cp "pgm/frame_00$i.pgm" "frames/frame_0000$i.png"; done
    cp -r frames frames.copy
    run track --draw frames --box "$box0" frames/frame_00000.png frames/frame_00001.png \
      frames/frame_00002.png
    expect_rc 0 "track --draw into the frames' directory"
    for i in 00000 00001 00002; do
      cmp -s "frames/frame_$i.png" "frames.copy/frame_$i.png" ||
        fail "track --draw wrote over its input frame_$i.png"
      [[ -f frames/frame_$i-2.png ]] || fail "track --draw wrote no frames/frame_$i-2.png"
    done
    # A directory that cannot be made.
    run track --draw seq.y4m/sub --box "$box0" seq.y4m
    expect_rc 1 "track --draw into a file"
    [[ -s $work/err ]] || fail "no message for a directory that cannot be made"
    [[ -s $work/out ]] && fail "track --draw into a file tracked anyway"
    ;;

  redetect)
    # A cut: frames 0-9 of a sequence, then ten frames from later on, where
    # the target has moved at least 100 px away. Re-detection finds it again,
    # in the robust mode too; the tracker alone stays where it was.
    mkdir frames
    "$make_sequence" --frames 90 --size 70 --speed 6 --seed 5 --pgm frames > truth.tsv || exit 1
    cut=$(awk -F '\t' '
      $1 == 9 { cx = ($3 + $5) / 2; cy = ($4 + $6) / 2 }
      $1 >= 30 && $1 <= 80 && found == "" {
        dx = ($3 + $5) / 2 - cx; dy = ($4 + $6) / 2 - cy
        if (dx * dx + dy * dy >= 100 * 100) found = $1
      }
      END { print found }' truth.tsv)
    [[ -n $cut ]] || { fail "the sequence has no frame 100 px away from frame 9"; exit 1; }
    list=()
    for i in $(seq 0 9) $(seq "$cut" $((cut + 9))); do list+=("$(printf 'frames/frame_%03d.pgm' "$i")"); done
    truth_last=$(box_of truth.tsv $((cut + 9)) 0)
    for mode in plain redetect robust-redetect; do
      flags=()
      [[ $mode == redetect ]] && flags=(--redetect)
      [[ $mode == robust-redetect ]] && flags=(--robust --redetect)
      run track "${flags[@]}" --box "$(box_of truth.tsv 0 0)" "${list[@]}"
      expect_rc 0 "track ($mode) across a cut"
      check_format "$work/out" 20 0
      score=$(iou "$(tool_box "$work/out" 19 0)" "$truth_last")
      if [[ $mode != plain ]]; then
        at_least "$score" 0.5 || fail "with ${flags[*]} the box is not back on the target (IoU $score)"
      else
        at_least 0.2 "$score" || fail "without --redetect the box found the target (IoU $score)"
      fi
    done
    ;;

  robust)
    # --robust follows both targets of the video in the documented format,
    # alone and with --redetect, and takes no value.
    "$make_sequence" "${sequence[@]}" --y4m seq.y4m > truth.tsv || exit 1
    last=$((frames - 1))
    for flags in "--robust" "--robust --redetect"; do
      # shellcheck disable=SC2086
      run track $flags --box "$(box_of truth.tsv 0 0)" --box "$(box_of truth.tsv 0 1)" seq.y4m
      expect_rc 0 "track $flags"
      check_format "$work/out" $frames 0 1
      for t in 0 1; do
        overlap=$(iou "$(tool_box "$work/out" $last $t)" "$(box_of truth.tsv $last $t)")
        at_least "$overlap" 0.8 || fail "track $flags: target $t ends with IoU $overlap"
      done
      awk -F '\t' '$8 != 1 { bad = 1 } END { exit bad }' "$work/out" ||
        fail "track $flags: a target in view is reported not visible"
    done
    run track --robust=1 --box "$(box_of truth.tsv 0 0)" seq.y4m
    expect_rc 2 "--robust with a value"
    ;;

  usage)
    "$make_sequence" --frames 2 --y4m seq.y4m > /dev/null || exit 1
    "$make_sequence" --frames 2 --pgm . > /dev/null || exit 1
    check_usage() {
      local what=$1
      shift
      run "$@"
      expect_rc 2 "$what"
      grep -q '^usage: vistrel track ' "$work/err" || fail "$what: no usage line on standard error"
      [[ -s $work/out ]] && fail "$what: wrote to standard output: $(cat "$work/out")"
    }
    box=10,20,70,80
    check_usage "no arguments" track
    check_usage "no box" track seq.y4m
    check_usage "no frame" track --box $box
    check_usage "box without a value" track seq.y4m --box
    check_usage "box with three numbers" track --box 10,20,70 seq.y4m
    check_usage "box with five numbers" track --box 10,20,70,80,90 seq.y4m
    check_usage "box with letters" track --box 10,20,seventy,80 seq.y4m
    check_usage "box with a space" track --box "10, 20,70,80" seq.y4m
    check_usage "box beyond the tracker's coordinates" track --box -2e38,0,2e38,10 seq.y4m
    check_usage "box not a number" track --box nan,20,70,80 seq.y4m
    check_usage "box of no width" track --box 70,20,70,80 seq.y4m
    check_usage "box upside down" track --box 10,80,70,20 seq.y4m
    check_usage "empty box" track --box= seq.y4m
    check_usage "empty ID" track --box =$box seq.y4m
    check_usage "same ID twice" track --box a=$box --box a=$box seq.y4m
    check_usage "ID that another box has by its place" track --box 1=$box --box $box seq.y4m
    check_usage "unknown option" track --bogus --box $box seq.y4m
    check_usage "draw without a value" track --box $box seq.y4m --draw
    check_usage "draw with an empty value" track --draw= --box $box seq.y4m
    check_usage "a video with an image" track --box $box seq.y4m frame_000.pgm
    check_usage "two videos" track --box $box seq.y4m seq.y4m
    usage_line="usage: vistrel track --box [ID=]L,T,R,B [--box ...] [--robust] [--redetect] [--draw DIR] [--json] FRAME..."
    grep -qxF "$usage_line" "$work/err" ||
      fail "the track usage line is not the documented one: $(cat "$work/err")"
    ;;

  errors)
    mkdir frames small
    "$make_sequence" --frames 4 --pgm frames > truth.tsv || exit 1
    "$make_sequence" --frames 1 --width 160 --height 120 --pgm small > /dev/null || exit 1
    "$make_sequence" --frames 4 --y4m seq.y4m > /dev/null || exit 1
    box=$(box_of truth.tsv 0 0)
    # check_error WHAT LINES NAME ARG...: exit 1, a message naming NAME, and
    # the lines of the frames before the bad one (LINES of them).
    check_error() {
      local what=$1 lines=$2 name=$3
      shift 3
      run "$@"
      expect_rc 1 "$what"
      grep -qF "$name" "$work/err" || fail "$what: the message does not name $name: $(cat "$work/err")"
      [[ $(wc -l < "$work/out") -eq $lines ]] ||
        fail "$what: $(wc -l < "$work/out") lines, expected $lines"
    }
    check_error "missing first frame" 0 missing.pgm track --box "$box" missing.pgm frames/frame_001.pgm
    check_error "missing later frame" 2 missing.pgm \
      track --box "$box" frames/frame_000.pgm frames/frame_001.pgm missing.pgm frames/frame_002.pgm
    echo "not an image" > junk.png
    check_error "unreadable frame" 1 junk.png track --box "$box" frames/frame_000.pgm junk.png
    check_error "smaller frame" 2 small/frame_000.pgm \
      track --box "$box" frames/frame_000.pgm frames/frame_001.pgm small/frame_000.pgm
    grep -q '160x120' "$work/err" && grep -q '320x240' "$work/err" ||
      fail "the size message does not give both sizes: $(cat "$work/err")"
    check_error "box outside the first frame" 0 "box" track --box 400,10,460,70 frames/frame_000.pgm
    { printf 'P5\n20000 2\n255\n'; head -c 40000 /dev/zero; } > wide.pgm
    check_error "frames wider than 16384" 0 wide.pgm track --box 0,0,5,1 wide.pgm wide.pgm
    grep -q "cannot be tracked" "$work/err" || fail "frames wider than 16384: $(cat "$work/err")"
    check_error "missing video" 0 missing.y4m track --box "$box" missing.y4m

    frame_bytes=$((6 + 320 * 240 * 3 / 2))
    header_bytes=$(head -n 1 seq.y4m | wc -c)
    head -c $((header_bytes + 2 * frame_bytes + 1000)) seq.y4m > truncated.y4m
    check_error "truncated video" 2 truncated.y4m track --box "$box" truncated.y4m
    grep -q 'frame 2' "$work/err" || fail "the truncated video's message does not name frame 2"
    head -c $((header_bytes + frame_bytes)) seq.y4m > cut.y4m
    printf 'FRAMEX\n' >> cut.y4m
    check_error "garbage instead of FRAME" 1 cut.y4m track --box "$box" cut.y4m
    head -n 1 seq.y4m > empty.y4m
    check_error "video without frames" 0 empty.y4m track --box "$box" empty.y4m
    : > nothing.y4m
    check_error "empty file" 0 nothing.y4m track --box "$box" nothing.y4m
    cp frames/frame_000.pgm image.y4m
    check_error "an image named .y4m" 0 image.y4m track --box "$box" image.y4m
    printf 'YUV4MPEG2 W320 F30:1\nFRAME\n' > no_height.y4m
    check_error "no height" 0 no_height.y4m track --box "$box" no_height.y4m
    printf 'YUV4MPEG2 W0 H240\nFRAME\n' > zero_width.y4m
    check_error "zero width" 0 zero_width.y4m track --box "$box" zero_width.y4m
    printf 'YUV4MPEG2 W320 H240 C420p10\nFRAME\n' > deep.y4m
    check_error "10-bit video" 0 deep.y4m track --box "$box" deep.y4m
    printf 'YUV4MPEG2 W99999 H99999\nFRAME\n' > huge.y4m
    check_error "huge frames" 0 huge.y4m track --box "$box" huge.y4m
    ;;

  json)
    mkdir frames
    "$make_sequence" --frames 30 --size 60 --speed 2 --seed 9 --occluder 5,20 --y4m seq.y4m \
      > truth.tsv || exit 1
    "$make_sequence" --frames 30 --size 60 --speed 2 --seed 9 --occluder 5,20 --pgm frames \
      > /dev/null || exit 1
    box0=$(box_of truth.tsv 0 0)
    odd=$'q"\\\t\xff\xc3'
    for input in video images; do
      if [[ $input == video ]]; then inputs=(seq.y4m); names=(seq.y4m); else
        inputs=(frames/*.pgm); names=("${inputs[@]}"); fi
      run track --box "$odd=$box0" --box "10,10,80,80" "${inputs[@]}"
      expect_rc 0 "track of the $input"
      cp "$work/out" tab.out
      run track --json --box "$odd=$box0" --box "10,10,80,80" "${inputs[@]}"
      expect_rc 0 "track --json of the $input"
      cp "$work/out" json.out
      python3 "$json_lines" track tab.out json.out "${names[@]}" ||
        fail "track --json and track of the $input differ"
    done
    grep -q '"visible":false' json.out || fail "the hidden target never shows \"visible\":false"
    python3 -c 'import json, sys
ids = {json.loads(line)["id"] for line in open(sys.argv[1], encoding="utf-8")}
assert ids == {"q\"\\\t\ufffd\ufffd", "1"}, ids' json.out || fail "the IDs are not the given ones"
    ;;

  stdin)
    mkdir frames
    "$make_sequence" "${sequence[@]}" --y4m seq.y4m > truth.tsv || exit 1
    "$make_sequence" "${sequence[@]}" --pgm frames > /dev/null || exit 1
    box0=$(box_of truth.tsv 0 0)
    run track --box "$box0" seq.y4m
    cp "$work/out" video.tsv
    run track --box "$box0" - < seq.y4m
    expect_rc 0 "track of a video on standard input"
    cmp -s "$work/out" video.tsv || fail "a video on standard input gives other lines than the file"
    cat seq.y4m | "$vistrel" track --box "$box0" - > "$work/out" 2> "$work/err"
    cmp -s "$work/out" video.tsv || fail "a video through a pipe gives other lines than the file"
    run track --json --box "$box0" - < seq.y4m
    expect_rc 0 "track --json of a video on standard input"
    [[ $(grep -c '"file":"-"' "$work/out") -eq $frames ]] ||
      fail "the frames of standard input are not named -: $(head -n 2 "$work/out")"
    # One image among files.
    run track --box "$box0" frames/frame_000.pgm - frames/frame_002.pgm < frames/frame_001.pgm
    expect_rc 0 "track with a frame on standard input"
    [[ $(cat "$work/out") == "$(head -n 3 video.tsv)" ]] ||
      fail "a frame on standard input gives other lines: $(cat "$work/out")"
    # A video cut short, empty standard input, a video among images.
    header_bytes=$(head -n 1 seq.y4m | wc -c)
    frame_bytes=$((($(stat -c %s seq.y4m) - header_bytes) / frames))
    head -c $((header_bytes + frame_bytes * 3 / 2)) seq.y4m > cut.y4m
    run track --box "$box0" - < cut.y4m
    expect_rc 1 "track of a video cut short"
    grep -q '^vistrel track: -: frame 1 is truncated' "$work/err" ||
      fail "a video cut short: $(cat "$work/err")"
    [[ $(wc -l < "$work/out") -eq 1 ]] || fail "a video cut short: not the line of its first frame"
    run track --box "$box0" - < /dev/null
    expect_rc 1 "track of an empty standard input"
    grep -q '^vistrel track: -: empty file' "$work/err" || fail "empty standard input: $(cat "$work/err")"
    run track --box "$box0" frames/frame_000.pgm - < seq.y4m
    expect_rc 1 "track with a video among images"
    grep -q '^vistrel track: -: not a PNG' "$work/err" || fail "a video among images: $(cat "$work/err")"
    ;;

  help)
    run --help
    expect_rc 0 "vistrel --help"
    grep -q '^ *track ' "$work/out" || fail "vistrel --help does not list track"
    expect_help "usage: vistrel track --box [ID=]L,T,R,B [--box ...] [--robust] [--redetect] [--draw DIR] [--json] FRAME..." \
      'INDEX<TAB>ID<TAB>L<TAB>T<TAB>R<TAB>B<TAB>CORRELATION<TAB>VISIBLE' '--draw DIR' \
      "track --help" "track -h" "track --box 1,2,3,4 seq.y4m --help"
    run track --help
    grep -q -- '--robust  ' "$work/out" || fail "track --help does not describe --robust"
    ;;

  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac

finish
