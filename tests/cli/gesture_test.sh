#!/usr/bin/env bash
# End-to-end checks of `vistrel gesture`, one case per ctest test:
#   gesture_test.sh CASE VISTREL WORK_DIR [TRAIN_GESTURE]
# The images are ASCII PGM and PPM files written here by awk. What the
# built-in model finds is left to the detector's own tests; these checks
# hold whatever its weights.
# format  images too small for a window and a blank frame print IMAGE<TAB>-;
#         every line of a textured colour frame with a skin-coloured hand
#         shape is IMAGE<TAB>-, or at most 10 detection lines of window
#         boxes inside the image, scores with three decimals, best first,
#         no two boxes overlapping; names are escaped
# draw    --draw creates the directory and writes NAME.png per image, the
#         image itself where nothing was found; a file where the directory
#         should be exits 1
# usage   wrong command lines exit 2 with the usage line and print nothing
# errors  missing and unreadable images print ERROR lines and a message,
#         the other images are still searched, exit 1
# help    --help on gesture, and the tool's list names it
# json    --json lines parse back and say what the tab lines say, for the
#         training tool's scene frames (most of them with detections), an
#         unreadable and a missing image and standard input
# stdin   - reads one image from standard input, named - in its lines
set -u

case_name=$1
vistrel=$2
work=$3
train_gesture=${4:-}
json_lines=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/json_lines.py

source "$(dirname "${BASH_SOURCE[0]}")/cli_lib.sh"
fresh_work_dir
tab=$'\t'

# flat W H VALUE: an ASCII PGM of one grey value.
flat() {
  awk -v w="$1" -v h="$2" -v g="$3" 'BEGIN {
    printf "P2\n%d %d\n255\n", w, h
    line = ""
    for (x = 0; x < w; x++) line = line g " "
    for (y = 0; y < h; y++) print line
  }'
}

# scene W H SEED: an ASCII PPM of colour waves with pseudo-random noise, dark
# bars, and a skin-coloured palm with four fingers up and a thumb, centred.
scene() {
  awk -v w="$1" -v h="$2" -v seed="$3" '
    function clamp(v) { v = int(v + 0.5); return v < 0 ? 0 : (v > 255 ? 255 : v) }
    function seg(px, py, ax, ay, bx, by,   dx, dy, t, ex, ey) {
      dx = bx - ax; dy = by - ay
      t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
      t = t < 0 ? 0 : (t > 1 ? 1 : t)
      ex = px - ax - t * dx; ey = py - ay - t * dy
      return sqrt(ex * ex + ey * ey)
    }
    BEGIN {
      srand(seed)
      cx = w / 2; cy = h * 0.6; s = h / 480
      printf "P3\n%d %d\n255\n", w, h
      for (y = 0; y < h; y++) {
        line = ""
        for (x = 0; x < w; x++) {
          px = (x - cx) / (62 * s); py = (y - cy) / (72 * s)
          hand = px * px + py * py <= 1
          u = (x - cx) / s; v = (y - cy) / s
          if (!hand) hand = seg(u, v, -42, -50, -54, -132) <= 12 || seg(u, v, -15, -60, -20, -160) <= 13 ||
                            seg(u, v, 12, -62, 18, -168) <= 13 || seg(u, v, 37, -54, 52, -148) <= 12 ||
                            seg(u, v, 52, 0, 98, -50) <= 14
          if (hand) {
            k = 0.75 + 0.35 * (w - x) / w
            r = 224 * k; g = 172 * k; b = 138 * k
          } else {
            r = 110 + 40 * sin(x / 37 + 0.4) + 25 * sin((x + y) / 23)
            g = 120 + 35 * sin(y / 29 + 1.1) + 20 * cos((x - 2 * y) / 41)
            b = 100 + 45 * cos((0.7 * x + y) / 53) + 15 * sin(x / 11)
            if (int(x / 24) % 7 == 3) { r *= 0.45; g *= 0.45; b *= 0.45 }
          }
          n = 12 * (rand() - 0.5)
          line = line clamp(r + n) " " clamp(g + n) " " clamp(b + n) " "
        }
        print line
      }
    }'
}

# check_lines OUT NAME WIDTH HEIGHT: the lines of NAME in OUT are either one
# "NAME<TAB>-" or 1 to 10 detections: integer boxes of one of the five
# window sizes (144x192 ... 336x448, within a pixel) inside a WIDTH x HEIGHT
# image, scores above 0 with three decimals, not increasing, and no two
# boxes overlapping or touching. Prints the number of detections.
check_lines() {
  awk -F '\t' -v name="$2" -v iw="$3" -v ih="$4" '
    function off(a, b) { return a > b ? a - b : b - a }
    $1 != name { next }
    {
      lines++
      if (NF == 2 && $2 == "-") { dash++; next }
      if (NF != 6) { print "line " NR " has " NF " fields: " $0; bad = 1; next }
      for (f = 2; f <= 5; f++) if ($f !~ /^[0-9]+$/) { print "line " NR ": " $f " is not a count"; bad = 1 }
      if ($6 !~ /^[0-9]+\.[0-9][0-9][0-9]$/ || $6 + 0 <= 0) {
        print "line " NR ": score " $6 " is not positive with three decimals"; bad = 1 }
      size = 0
      for (s = 3; s <= 7; s++) if (off($4, 48 * s) <= 1 && off($5, 64 * s) <= 1) size = 1
      if (!size) { print "line " NR ": " $4 "x" $5 " is not a window size"; bad = 1 }
      if ($2 + $4 > iw || $3 + $5 > ih) { print "line " NR ": the box leaves the image"; bad = 1 }
      if (n > 0 && $6 + 0 > score[n] + 0) { print "line " NR ": scores not best first"; bad = 1 }
      n++; x[n] = $2; y[n] = $3; bw[n] = $4; bh[n] = $5; score[n] = $6
      for (i = 1; i < n; i++) {
        if (x[i] <= x[n] + bw[n] && y[i] <= y[n] + bh[n] && x[i] + bw[i] >= x[n] && y[i] + bh[i] >= y[n]) {
          print "line " NR ": the box overlaps the one of detection " i; bad = 1 }
      }
    }
    END {
      if (lines == 0) { print "no line for " name; bad = 1 }
      if (dash > 0 && lines != 1) { print name ": a - line among " lines " lines"; bad = 1 }
      if (n > 10) { print name ": " n " detections, at most 10"; bad = 1 }
      print n + 0 > "/dev/stdout"
      exit bad
    }' "$1" 2> /dev/null
}

case "$case_name" in
  format)
    scene 100 100 1 > small.ppm
    flat 640 480 128 > blank.pgm
    scene 640 480 2 > hand.ppm
    cp small.ppm "tab${tab}name.ppm"
    run gesture small.ppm blank.pgm hand.ppm "tab${tab}name.ppm"
    expect_rc 0 "gesture of readable images"
    [[ -s $work/err ]] && fail "gesture wrote to standard error: $(cat "$work/err")"
    # No window fits a 100 x 100 image at any scale; a blank frame has no
    # gradient, so every window scores the (negative) bias.
    grep -qxF "small.ppm${tab}-" "$work/out" || fail "small.ppm: $(grep '^small' "$work/out")"
    grep -qxF "blank.pgm${tab}-" "$work/out" || fail "blank.pgm: $(grep '^blank' "$work/out")"
    grep -qxF 'tab\tname.ppm'"${tab}-" "$work/out" ||
      fail "a tab in a name is not escaped: $(grep '^tab' "$work/out")"
    found=$(check_lines "$work/out" hand.ppm 640 480) ||
      fail "hand.ppm's lines are malformed ($found): $(grep '^hand' "$work/out" | head -c 600)"
    echo "hand.ppm: ${found:-?} detection(s)"
    # The images' lines come in the order of the arguments.
    [[ $(cut -f 1 "$work/out" | uniq | tr '\n' ' ') == 'small.ppm blank.pgm hand.ppm tab\tname.ppm ' ]] ||
      fail "the lines are not in the order of the images: $(cut -f 1 "$work/out" | uniq | tr '\n' ' ')"
    # The same image twice gives the same lines (the detector's buffers are
    # reused between images).
    run gesture hand.ppm
    single=$(cat "$work/out")
    run gesture hand.ppm small.ppm hand.ppm
    expect_rc 0 "gesture of an image twice"
    [[ $(cat "$work/out") == "$single"$'\n'"small.ppm${tab}-"$'\n'"$single" ]] ||
      fail "the repeated image gives other lines: $(cat "$work/out")"
    ;;

  draw)
    scene 100 100 3 > small.ppm
    flat 64 48 90 > grey.pgm
    scene 640 480 4 > hand.ppm
    run gesture --draw pics/new small.ppm grey.pgm hand.ppm
    expect_rc 0 "gesture --draw"
    [[ -s $work/err ]] && fail "gesture --draw wrote to standard error: $(cat "$work/err")"
    for name in small grey hand; do
      [[ $(head -c 8 "pics/new/$name.png" 2> /dev/null | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] ||
        fail "pics/new/$name.png is not a PNG"
    done
    [[ $(ls pics/new | wc -l) -eq 3 ]] || fail "--draw wrote $(ls pics/new | tr '\n' ' ')"
    # The drawings read back with the images' sizes ...
    run gesture pics/new/small.png pics/new/grey.png
    expect_rc 0 "gesture of the drawings"
    [[ $(cat "$work/out") == "pics/new/small.png${tab}-"$'\n'"pics/new/grey.png${tab}-" ]] ||
      fail "the drawings give '$(cat "$work/out")'"
    for name in small:100x100 grey:64x48 hand:640x480; do
      "$vistrel" convert "pics/new/${name%%:*}.png" "${name%%:*}_drawn.nv21" > convert.out 2>&1 ||
        fail "convert of the drawing of ${name%%:*}: $(cat convert.out)"
      grep -q "${tab}${name#*:}\$" convert.out || fail "the drawing of ${name%%:*} is not ${name#*:}: $(cat convert.out)"
    done
    # ... and where nothing was found they are the images themselves.
    for name in small.ppm grey.pgm; do
      "$vistrel" convert "$name" "${name%.*}.nv21" > /dev/null 2>&1 || fail "convert of $name"
      cmp -s "${name%.*}.nv21" "${name%.*}_drawn.nv21" || fail "the drawing of $name is not the image"
    done
    # Where a box was found, the drawing differs from the image.
    "$vistrel" convert hand.ppm hand.nv21 > /dev/null 2>&1 || fail "convert of hand.ppm"
    if grep -q "^hand.ppm${tab}[0-9]" <("$vistrel" gesture hand.ppm); then
      cmp -s hand.nv21 hand_drawn.nv21 && fail "the drawing of hand.ppm shows no box"
    else
      cmp -s hand.nv21 hand_drawn.nv21 || fail "the drawing of hand.ppm (nothing found) is not the image"
    fi
    # An unreadable image gets no drawing; the others still do.
    echo "not an image" > junk.png
    run gesture --draw=pics/more junk.png grey.pgm
    expect_rc 1 "gesture --draw with an unreadable image"
    [[ -e pics/more/junk.png ]] && fail "an unreadable image got a drawing"
    [[ -s pics/more/grey.png ]] || fail "the readable image after it got no drawing"
    # A file where the directory should be: exit 1, a message, nothing found.
    touch occupied
    run gesture --draw occupied grey.pgm
    expect_rc 1 "gesture --draw onto a file"
    grep -qF occupied "$work/err" || fail "--draw onto a file: the message does not name it: $(cat "$work/err")"
    [[ -s $work/out ]] && fail "--draw onto a file printed '$(cat "$work/out")'"
    ;;

  usage)
    flat 64 48 90 > a.pgm
    check_usage() {
      local what=$1
      shift
      run "$@"
      expect_rc 2 "$what"
      grep -q '^usage: vistrel gesture ' "$work/err" || fail "$what: no usage line on standard error"
      [[ -s $work/out ]] && fail "$what: wrote to standard output: $(cat "$work/out")"
    }
    check_usage "no arguments" gesture
    check_usage "only --draw" gesture --draw pics
    check_usage "--draw without a value" gesture a.pgm --draw
    check_usage "--draw with an empty value" gesture --draw= a.pgm
    check_usage "unknown option" gesture --bogus a.pgm
    check_usage "an option of scan" gesture --time a.pgm
    grep -qxF "usage: vistrel gesture [--draw DIR] [--json] IMAGE..." "$work/err" ||
      fail "the gesture usage line is not the documented one: $(cat "$work/err")"
    [[ -e pics ]] && fail "a usage error created the drawing directory"
    # "--" ends the options: an image named like one is read as a file.
    cp a.pgm ./--draw
    run gesture -- --draw a.pgm
    expect_rc 0 "gesture -- IMAGE..."
    [[ $(cat "$work/out") == "--draw${tab}-"$'\n'"a.pgm${tab}-" ]] ||
      fail "gesture -- prints '$(cat "$work/out")'"
    ;;

  errors)
    flat 64 48 90 > a.pgm
    echo "not an image" > junk.png
    printf 'P5\n64 48\n255\n' > short.pgm
    head -c 100 /dev/zero >> short.pgm
    run gesture missing.pgm a.pgm junk.png short.pgm a.pgm
    expect_rc 1 "gesture with unreadable images"
    [[ $(wc -l < "$work/out") -eq 5 ]] || fail "$(wc -l < "$work/out") lines, expected 5: $(cat "$work/out")"
    [[ $(cut -f 1,2 "$work/out" | tr '\n' ' ') == \
       "missing.pgm${tab}ERROR a.pgm${tab}- junk.png${tab}ERROR short.pgm${tab}ERROR a.pgm${tab}- " ]] ||
      fail "the lines are not ERROR lines among the others: $(cat "$work/out")"
    awk -F '\t' '$2 == "ERROR" && (NF != 3 || $3 == "") { exit 1 }' "$work/out" ||
      fail "an ERROR line has no reason: $(cat "$work/out")"
    for name in missing.pgm junk.png short.pgm; do
      grep -q "^vistrel gesture: $name: " "$work/err" || fail "no message names $name: $(cat "$work/err")"
    done
    run gesture missing.pgm
    expect_rc 1 "gesture of a missing image alone"
    ;;

  json)
    mkdir scenes && "$train_gesture" --dump scenes > /dev/null || { fail "train_gesture --dump"; exit 1; }
    flat 64 48 90 > grey.pgm
    echo "not an image" > junk.png
    inputs=(scenes/frame*.png grey.pgm junk.png missing.pgm -)
    run gesture "${inputs[@]}" < grey.pgm
    expect_rc 1 "gesture of the inputs"
    cp "$work/out" tab.out
    run gesture --json "${inputs[@]}" < grey.pgm
    expect_rc 1 "gesture --json of the inputs"
    python3 "$json_lines" gesture tab.out "$work/out" || fail "gesture --json and gesture differ"
    echo "json: $(grep -c '"detection":{' "$work/out") detection line(s)"
    ;;

  stdin)
    mkdir scenes && "$train_gesture" --dump scenes > /dev/null || { fail "train_gesture --dump"; exit 1; }
    run gesture scenes/frame1.png
    sed "s|^scenes/frame1.png$tab|-$tab|" "$work/out" > expected
    run gesture - < scenes/frame1.png
    expect_rc 0 "gesture of standard input"
    cmp -s "$work/out" expected || fail "gesture of standard input prints '$(cat "$work/out")'"
    run gesture - < /dev/null
    expect_rc 1 "gesture of an empty standard input"
    grep -q "^-${tab}ERROR${tab}." "$work/out" || fail "empty standard input: '$(cat "$work/out")'"
    ;;

  help)
    run --help
    expect_rc 0 "vistrel --help"
    grep -q '^ *gesture ' "$work/out" || fail "vistrel --help does not list gesture"
    expect_help "usage: vistrel gesture [--draw DIR] [--json] IMAGE..." \
      'IMAGE<TAB>X<TAB>Y<TAB>W<TAB>H<TAB>SCORE' '--draw DIR' \
      "gesture --help" "gesture -h" "gesture a.pgm --help"
    ;;

  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac

finish
