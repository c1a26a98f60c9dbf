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
