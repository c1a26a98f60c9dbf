#!/usr/bin/env bash
# End-to-end checks of the vistrel tool, one case per ctest test:
#   cli_test.sh CASE VISTREL SAMPLES_DIR FIXTURES_DIR WORK_DIR
# samples   every frame of samples/ gives exactly its line of expected.tsv
# corrupt   broken, foreign, empty and missing files give ERROR lines, the
#           other images are still scanned, exit status 1
# usage     wrong command lines exit 2 with a usage line and scan nothing
# help      --help on the tool and on scan, exit 0
# draw      --draw writes a readable PNG per image into a new directory
# time      --time adds a fourth, numeric column and changes nothing else
# formats   PGM and PPM frames drawn here from zint's module dumps
set -u

case_name=$1
vistrel=$2
samples=$3
fixtures=$4
work=$5

rm -rf "$work"
mkdir -p "$work"
failures=0
tab=$'\t'

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# run ARG...: runs the tool; its output lands in $work/out and $work/err,
# its exit status in $rc.
run() {
  "$vistrel" "$@" > "$work/out" 2> "$work/err"
  rc=$?
}

expect_rc() {
  [[ $rc -eq $1 ]] || fail "$2: exit status $rc, expected $1"
}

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
    grep -q 'usage: vistrel scan \[--time\] \[--repeat N\] \[--draw DIR\] IMAGE\.\.\.' "$work/err" ||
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
      [[ $(head -n 1 "$work/out") == "usage: vistrel scan [--time] [--repeat N] [--draw DIR] IMAGE..." ]] ||
        fail "vistrel $args: first line is '$(head -n 1 "$work/out")'"
      grep -q -- '--draw DIR' "$work/out" || fail "vistrel $args: options not described"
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

  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac

if [[ $failures -gt 0 ]]; then
  echo "$case_name: $failures check(s) failed" >&2
  exit 1
fi
echo "$case_name: ok"
