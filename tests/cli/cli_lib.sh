# Helpers shared by the command-line tests; source after setting $vistrel
# and $work.

failures=0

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

# expect_rc STATUS WHAT: the last run exited with STATUS.
expect_rc() {
  [[ $rc -eq $1 ]] || fail "$2: exit status $rc, expected $1 (stderr: $(head -c 300 "$work/err"))"
}

# expect_help USAGE FORMAT OPTION ARGS...: every ARGS (a string of words)
# exits 0, prints USAGE as its first line, describes the output FORMAT and
# the OPTION, and writes nothing to standard error.
expect_help() {
  local usage=$1 format=$2 option=$3 args
  shift 3
  for args in "$@"; do
    # shellcheck disable=SC2086
    run $args
    expect_rc 0 "vistrel $args"
    [[ $(head -n 1 "$work/out") == "$usage" ]] ||
      fail "vistrel $args: first line is '$(head -n 1 "$work/out")'"
    grep -q -- "$format" "$work/out" || fail "vistrel $args: the output format is not described"
    grep -q -- "$option" "$work/out" || fail "vistrel $args: options not described"
    [[ -s $work/err ]] && fail "vistrel $args wrote to standard error"
  done
}

# finish: reports the case and exits with its verdict.
finish() {
  if [[ $failures -gt 0 ]]; then
    echo "$case_name: $failures check(s) failed" >&2
    exit 1
  fi
  echo "$case_name: ok"
  exit 0
}

# fresh_work_dir: empties $work and makes it the current directory.
fresh_work_dir() {
  rm -rf "$work"
  mkdir -p "$work"
  cd "$work" || exit 1
}
