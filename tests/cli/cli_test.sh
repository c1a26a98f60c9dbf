#!/usr/bin/env bash
# End-to-end checks of the vistrel tool, one case per ctest test:
#   cli_test.sh CASE VISTREL SAMPLES_DIR FIXTURES_DIR WORK_DIR MAKE_DAMAGED_JPEG
# samples   every frame of samples/ gives exactly its line of expected.tsv
# corrupt   broken, foreign, empty and missing files give ERROR lines, the
#           other images are still scanned, exit status 1
# corrupt_jpeg  JPEGs whose scan is cut short before the end marker or whose
#           header claims far more pixels than the data holds give ERROR
#           lines in scan and convert, exit status 1
# usage     wrong command lines exit 2 with a usage line and scan nothing
# help      --help on the tool and on scan, exit 0
# draw      --draw writes a readable PNG per image into a new directory
# time      --time adds a fourth, numeric column and changes nothing else
# formats   PGM and PPM frames drawn here from zint's module dumps
# convert   image to NV21 and back, rotated; bad sizes, short and odd files
#           give ERROR lines and exit status 1
# convert_usage  wrong convert command lines exit 2; --help exits 0
# endless   an input without end (/dev/zero) is refused at the file size cap
#           without taking much more memory than the cap
# stdout    results that cannot reach standard output (a full device, a
#           closed descriptor) exit 1 with a message, for every command
# stdin     - reads one image from standard input, named - in the lines; an
#           empty, foreign or closed standard input is an ERROR line; - twice
#           is a usage error
# convert_stdio  convert reads - and writes - (the bytes alone on standard
#           output, the line on standard error), the same bytes as files
# json      scan --json: every line parses back as JSON and says what the tab
#           line of the same input says, for every sample, a symbol with
#           quotes, a backslash and control bytes, a file name with
#           ill-formed UTF-8, unreadable files and standard input
# version   --version prints the version, also after a command
set -u

case_name=$1
vistrel=$2
samples=$3
fixtures=$4
work=$5
make_damaged_jpeg=${6:-}

rm -rf "$work"
mkdir -p "$work"
source "$(dirname "${BASH_SOURCE[0]}")/cli_lib.sh"
tab=$'\t'
json_lines=$(dirname "${BASH_SOURCE[0]}")/json_lines.py

# expect_file ACTUAL EXPECTED WHAT: the files are identical.
expect_file() {
  if ! diff -u "$2" "$1" > "$work/diff"; then
    fail "$3 differs from what is expected:"
    cat "$work/diff" >&2
  fi
}

# The line of samples/expected.tsv for a file name.
expected_line() {
  awk -F '\t' -v f="$1" '$1 == f' "$samples/expected.tsv"
}

# The line of index.tsv of the one-dimensional fixtures for a name, with
# the name replaced by an image name.
fixture_line() {
  awk -F '\t' -v n="$1" -v img="$2" 'BEGIN { OFS = "\t" } $1 == n { $1 = img; print }' \
    "$fixtures/oned/index.tsv"
}

# render_pnm NAME KIND OUT: draws the single-row zint dump oned/NAME.txt as a
# plain PGM (KIND P2: black on white) or PPM (KIND P3: dark blue on
# yellow), 3 pixels per module, 10 quiet modules each side, 60 rows.
# Trailing zero bits of the last hex digit are padding.
render_pnm() {
  awk -v kind="$2" '
    BEGIN {
      for (i = 0; i < 16; i++) {
        v = i; b = ""
        for (k = 0; k < 4; k++) { b = (v % 2) b; v = int(v / 2) }
        bits[sprintf("%X", i)] = b; bits[sprintf("%x", i)] = b
      }
    }
    {
      for (i = 1; i <= length($0); i++) {
        c = substr($0, i, 1)
        if (c in bits) modules = modules bits[c]
      }
    }
    END {
      sub(/0+$/, "", modules)
      px = 3; quiet = 10; rows = 60
      line = ""
      for (i = 0; i < quiet; i++) line = line "0"
      line = line modules
      for (i = 0; i < quiet; i++) line = line "0"
      width = length(line) * px
      print kind; print width, rows; print 255
      for (y = 0; y < rows; y++) {
        out = ""
        for (i = 1; i <= length(line); i++) {
          dark = substr(line, i, 1) == "1"
          if (kind == "P2") v = dark ? "0" : "255"
          else v = dark ? "0 0 139" : "255 255 0"
          for (p = 0; p < px; p++) out = out (out == "" ? "" : " ") v
        }
        print out
      }
    }' "$fixtures/oned/$1.txt" > "$3"
}

# colour_ppm W H OUT: a plain PPM of smooth colours, red rising to the
# right, green downwards, blue falling towards the bottom right.
colour_ppm() {
  awk -v w="$1" -v h="$2" 'BEGIN {
      print "P3"; print w, h; print 255
      for (y = 0; y < h; y++) {
        line = ""
        for (x = 0; x < w; x++) line = line " " (30 + 3 * x) " " (40 + 4 * y) " " (220 - 2 * x - y)
        print line
      }
    }' > "$3"
}

# bytes FILE: the file's bytes, one decimal value a line.
bytes() {
  od -An -v -tu1 "$1" | tr -s ' ' '\n' | sed '/^$/d'
}

# png_size PNG: "WIDTHxHEIGHT COLOURTYPE" from the IHDR chunk.
png_size() {
  od -An -v -tu1 -j 16 -N 10 "$1" | awk '{
      printf "%dx%d %d\n", (($1 * 256 + $2) * 256 + $3) * 256 + $4,
        (($5 * 256 + $6) * 256 + $7) * 256 + $8, $10 }'
}

# max_difference A B: the largest difference between bytes at the same
# place of two files of equal length, or "length" when they differ in length.
max_difference() {
  paste <(bytes "$1") <(bytes "$2") | awk -F '\t' '
    $1 == "" || $2 == "" { print "length"; bad = 1; exit }
    { d = $1 - $2; if (d < 0) d = -d; if (d > m) m = d }
    END { if (!bad) print m + 0 }'
}

case "$case_name" in
  samples)
    # Bare file names, so that the output is expected.tsv itself.
    cd "$samples" || exit 1
    mapfile -t files < <(cut -f1 expected.tsv)
    run scan "${files[@]}"
    expect_rc 0 "scan of every sample"
    expect_file "$work/out" "$samples/expected.tsv" "the scan of samples/"
    [[ -s $work/err ]] && fail "scan of every sample wrote to standard error: $(cat "$work/err")"
    ;;

  corrupt)
    head -c "$(($(stat -c %s "$samples/ean13.png") / 2))" "$samples/ean13.png" > "$work/broken.png"
    echo "not an image" > "$work/text.png"
    : > "$work/empty.pgm"
    head -c 200 "$samples/upca.png" > "$work/header_only.png"
    cd "$work" || exit 1
    ln -s "$samples/ean13.png" ean13.png
    ln -s "$samples/upca.png" upca.png
    ln -s "$samples/nothing.png" nothing.png
    run scan ean13.png broken.png upca.png text.png empty.pgm missing.png header_only.png nothing.png
    expect_rc 1 "scan with unreadable images"
    {
      expected_line ean13.png
      echo "broken.png${tab}ERROR"
      expected_line upca.png
      echo "text.png${tab}ERROR"
      echo "empty.pgm${tab}ERROR"
      echo "missing.png${tab}ERROR"
      echo "header_only.png${tab}ERROR"
      expected_line nothing.png
    } > expected
    # The reasons are free text; every ERROR line must carry one.
    awk -F '\t' 'BEGIN { OFS = "\t" }
      $2 == "ERROR" { if (NF != 3 || $3 == "") print "ERROR line without a reason: " $0; NF = 2 }
      { print }' "$work/out" > actual
    expect_file actual expected "the scan with unreadable images"
    for f in broken.png text.png empty.pgm missing.png header_only.png; do
      grep -q "$f" "$work/err" || fail "no message on standard error for $f"
    done
    ;;

  corrupt_jpeg)
    "$make_damaged_jpeg" "$work" || exit 1
    cd "$work" || exit 1
    run scan whole.jpg cut.jpg huge.jpg
    expect_rc 1 "scan with damaged JPEGs"
    [[ $(cut -f 1,2 "$work/out") == "whole.jpg${tab}-"$'\n'"cut.jpg${tab}ERROR"$'\n'"huge.jpg${tab}ERROR" ]] ||
      fail "scan with damaged JPEGs printed: $(cat "$work/out")"
    grep -q "^cut.jpg${tab}ERROR${tab}Corrupt JPEG data" "$work/out" ||
      fail "cut.jpg: no reason given: $(cat "$work/out")"
    for f in cut.jpg huge.jpg; do
      run convert "$f" "$f.nv21"
      expect_rc 1 "convert $f"
      grep -q "^$f${tab}ERROR" "$work/out" || fail "convert $f: no ERROR line"
      [[ -e $f.nv21 ]] && fail "convert $f wrote a frame"
    done
    run convert whole.jpg whole.nv21
    expect_rc 0 "convert whole.jpg"
    ;;

  usage)
    check_usage() {
      local what=$1
      shift
      run "$@"
      expect_rc 2 "$what"
      grep -q '^usage: vistrel' "$work/err" || fail "$what: no usage line on standard error"
      [[ -s $work/out ]] && fail "$what: wrote to standard output: $(cat "$work/out")"
    }
    img=$samples/ean13.png
    check_usage "no arguments"
    check_usage "unknown command" frobnicate "$img"
    check_usage "scan without an image" scan
    check_usage "scan with only options" scan --time --repeat 3
    check_usage "unknown option" scan --bogus "$img"
    check_usage "short option" scan -t "$img"
    check_usage "repeat zero" scan --repeat 0 "$img"
    check_usage "repeat negative" scan --repeat -4 "$img"
    check_usage "repeat not a number" scan --repeat many "$img"
    check_usage "repeat without a value" scan "$img" --repeat
    check_usage "draw without a value" scan "$img" --draw
    check_usage "draw with an empty value" scan --draw= "$img"
    check_usage "time with a value" scan --time=1 "$img"
    check_usage "json with a value" scan --json=yes "$img"
    grep -q 'usage: vistrel scan \[--time\] \[--repeat N\] \[--draw DIR\] \[--json\] IMAGE\.\.\.' "$work/err" ||
      fail "the scan usage line is not the documented one: $(cat "$work/err")"
    ;;

  help)
    run --help
    expect_rc 0 "vistrel --help"
    grep -q '^usage: vistrel' "$work/out" || fail "vistrel --help: no usage line"
    grep -q '^ *scan ' "$work/out" || fail "vistrel --help does not list scan"
    cd "$samples" || exit 1
    for args in "scan --help" "scan -h" "scan ean13.png --help" "scan --time --help"; do
      # shellcheck disable=SC2086
      run $args
      expect_rc 0 "vistrel $args"
      [[ $(head -n 1 "$work/out") == "usage: vistrel scan [--time] [--repeat N] [--draw DIR] [--json] IMAGE..." ]] ||
        fail "vistrel $args: first line is '$(head -n 1 "$work/out")'"
      grep -q -- '--draw DIR' "$work/out" || fail "vistrel $args: options not described"
      grep -q -- '--json  .*JSON object' "$work/out" || fail "vistrel $args: --json not described"
      grep -q "EAN_13" "$work/out" && grep -q "$tab" "$work/out" &&
        fail "vistrel $args scanned an image instead of only helping"
    done
    ;;

  draw)
    cd "$work" || exit 1
    cp "$samples/ean13.png" "$samples/nothing.png" .
    echo "junk" > junk.png
    run scan --draw drawn/deeper ean13.png nothing.png junk.png
    expect_rc 1 "scan --draw with one unreadable image"
    {
      expected_line ean13.png
      expected_line nothing.png
    } > expected
    grep -v "ERROR" "$work/out" > actual
    expect_file actual expected "the scan with --draw"
    for f in ean13 nothing; do
      png=drawn/deeper/$f.png
      if [[ ! -f $png ]]; then
        fail "--draw wrote no $png"
        continue
      fi
      [[ $(head -c 8 "$png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] ||
        fail "$png is not a PNG"
      cmp -s "$png" "$f.png" && fail "$png is a plain copy of its input"
    done
    [[ -e drawn/deeper/junk.png ]] && fail "--draw wrote a picture of an unreadable image"
    # The drawing is the frame itself with a few marks: it still reads.
    run scan drawn/deeper/ean13.png
    expect_rc 0 "scan of the drawing"
    [[ $(cut -f2- "$work/out") == "$(expected_line ean13.png | cut -f2-)" ]] ||
      fail "the drawing of ean13.png reads as '$(cat "$work/out")'"
    # A directory that cannot be made.
    run scan --draw ean13.png/sub ean13.png
    expect_rc 1 "scan --draw into a file"
    [[ -s $work/err ]] || fail "no message for a directory that cannot be made"
    # Never over an input, never two drawings to one name.
    mkdir -p a b
    cp "$samples/ean13.png" a/x.png
    cp "$samples/upca.png" b/x.png
    cp ean13.png keep.png
    run scan --draw . ean13.png a/x.png b/x.png
    expect_rc 0 "scan --draw into the inputs' directory"
    cmp -s ean13.png keep.png || fail "scan --draw . wrote over its input ean13.png"
    [[ -f ean13-2.png && -f x.png && -f x-2.png ]] ||
      fail "scan --draw did not give every input a drawing of its own: $(ls)"
    run scan ean13-2.png x.png x-2.png
    [[ $(cut -f 2 "$work/out" | tr '\n' ' ') == "EAN_13 EAN_13 UPC_A " ]] ||
      fail "the drawings are not those of their inputs: $(cat "$work/out")"
    # A failed write leaves what is at the path: here a link to a full device.
    ln -s /dev/full full.nv21
    run convert ean13.png full.nv21
    expect_rc 1 "convert into a full device"
    [[ -L full.nv21 ]] || fail "convert removed the link it could not write through"
    [[ -c /dev/full ]] || fail "the device is gone"
    ;;

  time)
    cd "$samples" || exit 1
    for args in "--time --repeat 3" "--repeat=2 --time" "--time"; do
      # shellcheck disable=SC2086
      run scan $args ean13.png nothing.png
      expect_rc 0 "scan $args"
      awk -F '\t' -v a="$args" 'NF != 4 || $4 !~ /^[0-9]+(\.[0-9]+)?$/ {
          print "scan " a ": not a fourth numeric column: " $0; bad = 1 }
        END { exit bad }' "$work/out" >&2 || fail "scan $args: malformed time column"
      cut -f1-3 "$work/out" > "$work/actual"
      { expected_line ean13.png; expected_line nothing.png; } > "$work/expected"
      expect_file "$work/actual" "$work/expected" "scan $args without its time column"
    done
    # --repeat alone adds no column.
    run scan --repeat 4 ean13.png
    expect_rc 0 "scan --repeat 4"
    expected_line ean13.png > "$work/expected"
    expect_file "$work/out" "$work/expected" "scan --repeat 4"
    ;;

  formats)
    cd "$work" || exit 1
    render_pnm ean13_4006381333931 P2 ean13.pgm
    render_pnm upca_012345678905 P3 upca.ppm
    render_pnm code128_a_controls P2 controls.pgm
    run scan ean13.pgm upca.ppm controls.pgm
    expect_rc 0 "scan of PGM and PPM frames"
    {
      fixture_line ean13_4006381333931 ean13.pgm
      fixture_line upca_012345678905 upca.ppm
      fixture_line code128_a_controls controls.pgm  # a tab and a control byte, escaped
    } > expected
    expect_file "$work/out" expected "the scan of PGM and PPM frames"
    ;;

  convert)
    cd "$work" || exit 1
    w=64
    h=48
    colour_ppm $w $h colour.ppm
    run convert colour.ppm colour.nv21
    expect_rc 0 "convert of a PPM to NV21"
    [[ $(cat "$work/out") == "colour.nv21${tab}NV21${tab}${w}x${h}" ]] ||
      fail "convert to NV21 printed '$(cat "$work/out")'"
    [[ $(stat -c %s colour.nv21) -eq $((w * h * 3 / 2)) ]] ||
      fail "the NV21 file has $(stat -c %s colour.nv21) bytes, not $((w * h * 3 / 2))"
    # Every byte from the colours: luma (263 R + 516 G + 100 B) >> 10, + 16,
    # per 2 x 2 block V 128 + (450 R - 377 G - 73 B) >> 12 and
    # U 128 + (-152 R - 298 G + 449 B) >> 12 on the sums, rounded down.
    awk -v w=$w -v h=$h '
      function floor_div(a, b,   q) { q = int(a / b); if (q * b > a) q--; return q }
      BEGIN {
        for (y = 0; y < h; y++) for (x = 0; x < w; x++) {
          r[x, y] = 30 + 3 * x; g[x, y] = 40 + 4 * y; b[x, y] = 220 - 2 * x - y
          print floor_div(263 * r[x, y] + 516 * g[x, y] + 100 * b[x, y], 1024) + 16
        }
        for (y = 0; y < h; y += 2) for (x = 0; x < w; x += 2) {
          sr = r[x, y] + r[x + 1, y] + r[x, y + 1] + r[x + 1, y + 1]
          sg = g[x, y] + g[x + 1, y] + g[x, y + 1] + g[x + 1, y + 1]
          sb = b[x, y] + b[x + 1, y] + b[x, y + 1] + b[x + 1, y + 1]
          print 128 + floor_div(450 * sr - 377 * sg - 73 * sb, 4096)
          print 128 + floor_div(-152 * sr - 298 * sg + 449 * sb, 4096)
        }
      }' > expected
    bytes colour.nv21 > actual
    expect_file actual expected "the NV21 frame of colour.ppm"

    run convert --size ${w}x${h} colour.nv21 colour.png
    expect_rc 0 "convert of NV21 to PNG"
    [[ $(cat "$work/out") == "colour.png${tab}PNG${tab}${w}x${h}" ]] ||
      fail "convert to PNG printed '$(cat "$work/out")'"
    [[ $(png_size colour.png) == "${w}x${h} 2" ]] ||
      fail "colour.png is '$(png_size colour.png)', not an RGB PNG of ${w}x${h}"
    # PNG to NV21 again: the round trip through RGB stays close.
    run convert colour.png again.nv21
    expect_rc 0 "convert of the PNG back to NV21"
    diff=$(max_difference colour.nv21 again.nv21)
    [[ $diff != length && $diff -le 2 ]] ||
      fail "PNG to NV21 after NV21 to PNG differs by $diff"

    # Quarter turns swap the picture's sides; the luma of the turned
    # picture is the frame's, moved: 90 puts source (x, y) at row w-1-x,
    # column y; 270 at row x, column h-1-y.
    for rotation in 0 90 180 270; do
      run convert --size ${w}x${h} --rotate $rotation colour.nv21 turned.png
      expect_rc 0 "convert --rotate $rotation"
      if [[ $rotation == 90 || $rotation == 270 ]]; then size="${h}x${w}"; else size="${w}x${h}"; fi
      [[ $(cat "$work/out") == "turned.png${tab}PNG${tab}$size" ]] ||
        fail "convert --rotate $rotation printed '$(cat "$work/out")'"
      [[ $(png_size turned.png) == "$size 2" ]] ||
        fail "--rotate $rotation wrote '$(png_size turned.png)', not $size"
      run convert turned.png turned.nv21
      expect_rc 0 "convert of the picture turned by $rotation"
      plane=$((w * h))
      bad=$(paste <(bytes colour.nv21 | head -n $plane) <(bytes turned.nv21 | head -n $plane) |
        awk -v w=$w -v h=$h -v rot=$rotation '
          { src[NR - 1] = $1; dst[NR - 1] = $2 }
          END {
            for (y = 0; y < h; y++) for (x = 0; x < w; x++) {
              if (rot == 90) i = (w - 1 - x) * h + y
              else if (rot == 180) i = w * h - 1 - (y * w + x)
              else if (rot == 270) i = x * h + (h - 1 - y)
              else i = y * w + x
              d = src[y * w + x] - dst[i]
              if (d > 3 || d < -3) { print x "," y ": " src[y * w + x] " became " dst[i]; exit }
            }
          }')
      [[ -z $bad ]] || fail "--rotate $rotation moved luma wrongly, at $bad"
    done

    # Input that cannot be converted: FILE<TAB>ERROR<TAB>reason, a message,
    # exit status 1, and no output file.
    head -c 1000 colour.nv21 > short.nv21
    cp colour.nv21 long.nv21
    echo "x" >> long.nv21
    colour_ppm 5 4 odd_width.ppm
    colour_ppm 4 3 odd_height.ppm
    echo "not an image" > junk.png
    check_error() {
      local what=$1 file=$2
      shift 2
      rm -f output.png output.nv21
      run convert "$@"
      expect_rc 1 "$what"
      awk -F '\t' -v f="$file" 'NF != 3 || $1 != f || $2 != "ERROR" || $3 == "" { bad = 1 }
        END { exit bad || NR != 1 }' "$work/out" ||
        fail "$what: expected one line $file<TAB>ERROR<TAB>reason, got '$(cat "$work/out")'"
      grep -q "$file" "$work/err" || fail "$what: no message on standard error"
      [[ -e output.png || -e output.nv21 ]] && fail "$what: wrote an output file"
    }
    check_error "short NV21 file" short.nv21 --size ${w}x${h} short.nv21 output.png
    check_error "NV21 file too long" long.nv21 --size ${w}x${h} long.nv21 output.png
    check_error "size too small for the file" colour.nv21 --size 32x24 colour.nv21 output.png
    check_error "odd width" colour.nv21 --size 63x48 colour.nv21 output.png
    check_error "odd height" colour.nv21 --size 64x47 colour.nv21 output.png
    check_error "missing NV21 file" missing.nv21 --size ${w}x${h} missing.nv21 output.png
    check_error "image of odd width" odd_width.ppm odd_width.ppm output.nv21
    check_error "image of odd height" odd_height.ppm odd_height.ppm output.nv21
    check_error "not an image" junk.png junk.png output.nv21
    check_error "missing image" missing.png missing.png output.nv21
    check_error "PNG into a missing directory" no/such/dir.png \
      --size ${w}x${h} colour.nv21 no/such/dir.png
    check_error "NV21 into a missing directory" no/such/dir.nv21 colour.png no/such/dir.nv21
    grep -q "NV21 frame of ${w}x${h} has $((w * h * 3 / 2))" <(
      "$vistrel" convert --size ${w}x${h} short.nv21 output.png 2>&1) ||
      fail "the short file's reason does not name the expected length"
    ;;

  endless)
    # The cap is 1 GiB; 1.6 GB of address space leave room for the tool
    # but not for a buffer grown past the cap.
    (ulimit -v 1600000 && exec "$vistrel" scan /dev/zero) > "$work/out" 2> "$work/err"
    rc=$?
    expect_rc 1 "scan /dev/zero"
    [[ $(cat "$work/out") == "/dev/zero${tab}ERROR${tab}file too large" ]] ||
      fail "scan /dev/zero printed: $(cat "$work/out")"
    # Standard input is held to the same cap.
    (ulimit -v 1600000 && exec "$vistrel" scan - < /dev/zero) > "$work/out" 2> "$work/err"
    rc=$?
    expect_rc 1 "scan - < /dev/zero"
    [[ $(cat "$work/out") == "-${tab}ERROR${tab}file too large" ]] ||
      fail "scan - < /dev/zero printed: $(cat "$work/out")"
    ;;

  stdin)
    cd "$samples" || exit 1
    run scan upca.png - nothing.png < ean13.png
    expect_rc 0 "scan with an image on standard input"
    {
      expected_line upca.png
      expected_line ean13.png | sed "s/^ean13.png$tab/-$tab/"
      expected_line nothing.png
    } > "$work/expected"
    expect_file "$work/out" "$work/expected" "the scan of standard input among files"
    cat qrcode_utf8.png | "$vistrel" scan - > "$work/out" 2> "$work/err"
    [[ $(cat "$work/out") == "$(expected_line qrcode_utf8.png | sed "s/^[^$tab]*/-/")" ]] ||
      fail "the scan of a pipe printed '$(cat "$work/out")'"
    # Nothing, no image, or no standard input at all: an ERROR line with a
    # reason, a message, exit status 1; the other images are still scanned.
    check_bad_stdin() {
      local what=$1
      expect_rc 1 "scan of $what"
      [[ $(cut -f 1,2 "$work/out" | tr '\n' ' ') == "-${tab}ERROR upca.png${tab}UPC_A " ]] ||
        fail "scan of $what printed '$(cat "$work/out")'"
      [[ -n $(head -n 1 "$work/out" | cut -f 3) ]] || fail "scan of $what: no reason"
      grep -q '^vistrel scan: -: ' "$work/err" || fail "scan of $what: no message"
    }
    run scan - upca.png < /dev/null
    check_bad_stdin "an empty standard input"
    run scan - upca.png < expected.tsv
    check_bad_stdin "a text on standard input"
    run scan - upca.png <&-
    check_bad_stdin "a closed standard input"
    # Standard input can be read once.
    for args in "scan - ean13.png -" "gesture - -" "gyro - -" "track --box 1,1,9,9 - -"; do
      # shellcheck disable=SC2086
      run $args < ean13.png
      expect_rc 2 "vistrel $args"
      grep -q '^usage: vistrel' "$work/err" || fail "vistrel $args: no usage line"
      grep -q 'standard input' "$work/err" || fail "vistrel $args: the message does not say why"
      [[ -s $work/out ]] && fail "vistrel $args wrote to standard output: $(cat "$work/out")"
    done
    # The drawing of standard input is stdin.png, and reads as the image.
    run scan --draw "$work/drawn" - < ean13.png
    expect_rc 0 "scan --draw of standard input"
    run scan "$work/drawn/stdin.png"
    [[ $(cut -f 2- "$work/out") == "$(expected_line ean13.png | cut -f 2-)" ]] ||
      fail "the drawing of standard input reads as '$(cat "$work/out")'"
    ;;

  convert_stdio)
    cd "$work" || exit 1
    colour_ppm 64 48 colour.ppm
    "$vistrel" convert colour.ppm colour.nv21 > /dev/null || fail "convert to a file"
    "$vistrel" convert --size 64x48 --rotate 90 colour.nv21 colour.png > /dev/null ||
      fail "convert to a file"
    # To standard output: the bytes alone there, the line on standard error.
    check_stdout() {
      local what=$1 expected=$2 line=$3
      expect_rc 0 "$what"
      cmp -s "$work/out" "$expected" || fail "$what: standard output is not the bytes of $expected"
      [[ $(cat "$work/err") == "$line" ]] || fail "$what: standard error holds '$(cat "$work/err")'"
    }
    run convert colour.ppm -
    check_stdout "convert IMAGE -" colour.nv21 "-${tab}NV21${tab}64x48"
    run convert --size 64x48 --rotate 90 colour.nv21 -
    check_stdout "convert --size NV21FILE -" colour.png "-${tab}PNG${tab}48x64"
    # From standard input, to a file and to standard output.
    run convert - from_stdin.nv21 < colour.ppm
    expect_rc 0 "convert - NV21FILE"
    [[ $(cat "$work/out") == "from_stdin.nv21${tab}NV21${tab}64x48" ]] ||
      fail "convert - NV21FILE printed '$(cat "$work/out")'"
    cmp -s from_stdin.nv21 colour.nv21 || fail "convert - NV21FILE wrote other bytes"
    run convert --size 64x48 --rotate 90 - - < colour.nv21
    check_stdout "convert --size - -" colour.png "-${tab}PNG${tab}48x64"
    "$vistrel" convert colour.ppm - 2> /dev/null |
      "$vistrel" convert --size 64x48 --rotate 90 - - 2> /dev/null > piped.png
    cmp -s piped.png colour.png || fail "convert through a pipe gives other bytes"
    # Failures keep standard output free of lines: ERROR on standard error.
    echo "not an image" > junk.png
    run convert junk.png -
    expect_rc 1 "convert of a foreign file to standard output"
    [[ -s $work/out ]] && fail "a failed convert to - wrote '$(cat "$work/out")'"
    grep -q "^junk.png${tab}ERROR${tab}." "$work/err" || fail "no ERROR line on standard error"
    head -c 100 colour.nv21 > short.nv21
    run convert --size 64x48 - out.png < short.nv21
    expect_rc 1 "convert of a short frame on standard input"
    grep -q "^-${tab}ERROR${tab}100 bytes" "$work/out" || fail "short standard input: $(cat "$work/out")"
    { cat colour.nv21; echo x; } > long.nv21
    run convert --size 64x48 - out.png < long.nv21
    expect_rc 1 "convert of a long frame on standard input"
    grep -q "^-${tab}ERROR${tab}more than 4608 bytes" "$work/out" ||
      fail "long standard input: $(cat "$work/out")"
    [[ -e out.png ]] && fail "a failed convert wrote out.png"
    for args in "colour.ppm -" "--size 64x48 colour.nv21 -"; do
      # shellcheck disable=SC2086
      "$vistrel" convert $args > /dev/full 2> "$work/err"
      rc=$?
      expect_rc 1 "convert $args > /dev/full"
      grep -q "^-${tab}ERROR${tab}" "$work/err" || fail "convert $args > /dev/full: $(cat "$work/err")"
    done
    ;;

  json)
    cd "$work" || exit 1
    render_pnm code128_quotes_controls P2 hard.pgm
    # Ill-formed UTF-8 (FF, FE, a cut-off three-byte sequence), a quote, a
    # tab and a backslash in a file name.
    odd=$'odd\xff\xfe\xe6\x9d "q"\t\\.png'
    ln -s "$samples/ean13.png" "$odd" || exit 1
    echo "not an image" > junk.png
    mapfile -t inputs < <(cut -f1 "$samples/expected.tsv" | sed "s|^|$samples/|")
    inputs+=(hard.pgm "$odd" junk.png missing.png -)
    for timed in "" --time; do
      run scan $timed "${inputs[@]}" < "$samples/upca.png"
      expect_rc 1 "scan $timed of the inputs"
      cp "$work/out" tab.out
      run scan --json $timed "${inputs[@]}" < "$samples/upca.png"
      expect_rc 1 "scan --json $timed of the inputs"
      cp "$work/out" json.out
      python3 "$json_lines" scan tab.out json.out $timed || fail "scan --json $timed and scan $timed differ"
    done
    [[ $(grep "^hard.pgm$tab" tab.out | cut -f 1-3) == "$(fixture_line code128_quotes_controls hard.pgm)" ]] ||
      fail "hard.pgm reads as '$(grep "^hard.pgm" tab.out)'"
    # The values themselves, apart from the tab form.
    python3 - json.out <<'EOF_PY' || fail "scan --json gives other values"
import json, sys
lines = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
by_file = {line["file"]: line for line in lines}
hard = by_file["hard.pgm"]
assert hard["format"] == "CODE_128" and hard["text"] == '"hi" C:\\x\t\x00\x1b\x7f\r\n', hard
odd = by_file['odd\ufffd\ufffd\ufffd "q"\t\\.png']
assert odd["format"] == "EAN_13" and odd["text"] == "4006381333931", odd
assert by_file["-"]["text"] == "012345678905", by_file["-"]
assert by_file["missing.png"]["error"].startswith("cannot open"), by_file["missing.png"]
assert list(by_file["junk.png"]) == ["file", "error"], by_file["junk.png"]
assert all(isinstance(line["microseconds"], float) for line in lines if "format" in line)
EOF_PY
    ;;

  version)
    for args in --version "scan --version" "track --box 1,1,9,9 a.png --version"; do
      # shellcheck disable=SC2086
      run $args
      expect_rc 0 "vistrel $args"
      grep -qxE 'vistrel [0-9]+\.[0-9]+\.[0-9]+' "$work/out" ||
        fail "vistrel $args printed '$(cat "$work/out")'"
      [[ -s $work/err ]] && fail "vistrel $args wrote to standard error"
    done
    run --help
    grep -q -- '--version' "$work/out" || fail "vistrel --help does not mention --version"
    ;;

  stdout)
    cd "$samples" || exit 1
    commands=("scan ean13.png" "scan --time ean13.png nothing.png" "gesture ean13.png"
      "gyro ean13.png ean13.png" "track --box 10,10,50,50 ean13.png ean13.png"
      "convert ean13.png $work/frame.nv21" "--help" "scan --help" "--version"
      "scan --json ean13.png" "gesture --json ean13.png" "gyro --json ean13.png ean13.png"
      "track --json --box 10,10,50,50 ean13.png" "convert ean13.png -")
    for args in "${commands[@]}"; do
      # shellcheck disable=SC2086
      "$vistrel" $args > /dev/full 2> "$work/err"
      rc=$?
      expect_rc 1 "vistrel $args > /dev/full"
      grep -q 'could not be written to standard output' "$work/err" ||
        fail "vistrel $args > /dev/full: no message on standard error"
      # shellcheck disable=SC2086
      "$vistrel" $args >&- 2> "$work/err"
      rc=$?
      expect_rc 1 "vistrel $args with standard output closed"
      grep -q 'could not be written to standard output' "$work/err" ||
        fail "vistrel $args with standard output closed: no message on standard error"
    done
    # A usage error stays a usage error.
    "$vistrel" scan --bogus > /dev/full 2> "$work/err"
    rc=$?
    expect_rc 2 "vistrel scan --bogus > /dev/full"
    ;;

  convert_usage)
    check_usage() {
      local what=$1
      shift
      run "$@"
      expect_rc 2 "$what"
      grep -q '^usage: vistrel convert ' "$work/err" ||
        fail "$what: no usage line on standard error"
      [[ -s $work/out ]] && fail "$what: wrote to standard output: $(cat "$work/out")"
    }
    cd "$work" || exit 1
    head -c 12 /dev/zero > frame.nv21
    check_usage "no files" convert
    check_usage "one file" convert frame.nv21
    check_usage "three files" convert --size 2x4 frame.nv21 a.png b.png
    check_usage "size without a value" convert frame.nv21 a.png --size
    check_usage "size without x" convert --size 24 frame.nv21 a.png
    check_usage "size with letters" convert --size 2xfour frame.nv21 a.png
    check_usage "zero width" convert --size 0x4 frame.nv21 a.png
    check_usage "negative height" convert --size 2x-4 frame.nv21 a.png
    check_usage "size with spaces" convert --size "2 x 4" frame.nv21 a.png
    check_usage "rotation not a quarter" convert --size 2x4 --rotate 45 frame.nv21 a.png
    check_usage "rotation too large" convert --size 2x4 --rotate 360 frame.nv21 a.png
    check_usage "rotation negative" convert --size 2x4 --rotate -90 frame.nv21 a.png
    check_usage "rotation without size" convert --rotate 90 frame.nv21 a.png
    check_usage "unknown option" convert --bogus frame.nv21 a.png
    [[ -e a.png ]] && fail "a usage error wrote a.png"
    usage_line="usage: vistrel convert --size WxH [--rotate 0|90|180|270] NV21FILE PNGFILE | IMAGE NV21FILE"
    grep -qxF "$usage_line" "$work/err" ||
      fail "the convert usage line is not the documented one: $(cat "$work/err")"
    for args in "convert --help" "convert -h" "convert --size 2x4 frame.nv21 a.png --help"; do
      # shellcheck disable=SC2086
      run $args
      expect_rc 0 "vistrel $args"
      [[ $(head -n 1 "$work/out") == "$usage_line" ]] ||
        fail "vistrel $args: first line is '$(head -n 1 "$work/out")'"
      grep -q -- '--rotate DEG' "$work/out" || fail "vistrel $args: options not described"
    done
    [[ -e a.png ]] && fail "--help converted a frame"
    run --help
    grep -q '^ *convert ' "$work/out" || fail "vistrel --help does not list convert"
    ;;

  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac

finish
