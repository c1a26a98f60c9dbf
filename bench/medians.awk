# The rules that come before each bench/run_*.sh script's own table (see
# print_table in bench/run_lib.sh). They read a Google Benchmark program's
# CSV output (fields split at ','), keep the header's columns, and pass on
# to the script's rules only the medians of the repeated runs, unless
# every_row is set. For each row passed on:
#   name       the benchmark's name, without "_median" (and "/manual_time")
#   part       name split at "/"
#   who, what  the name before its first "/" and after it
#   $col[C]    the value of column C ("real_time", "cpu_time", a counter)
# script is the running script's name, for its messages.

/^name,/ {
  for (i = 1; i <= NF; i++) { h = $i; gsub(/"/, "", h); col[h] = i }
  next
}
!("real_time" in col) { next }
{
  name = $1
  gsub(/"/, "", name)
  if (!every_row) {
    if (name !~ /_median$/) next
    sub(/\/manual_time_median$/, "", name)
    sub(/_median$/, "", name)
  }
  split(name, part, "/")
  who = substr(name, 1, index(name, "/") - 1)
  what = substr(name, index(name, "/") + 1)
}

# Ends the run with "SCRIPT: MESSAGE" on stderr and status 1.
function fail(message) {
  print script ": " message > "/dev/stderr"
  exit 1
}

# Appends KEY to keys[1 .. nkeys] the first time it comes, so that a table
# keeps the order in which the benchmarks ran.
function keep_order(key) {
  if (!(key in kept)) { kept[key] = 1; keys[++nkeys] = key }
}

# PEER / OURS as FORMAT followed by "×", or "–" when OURS is not positive.
function ratio_of(peer, ours, format) {
  return ours > 0 ? sprintf(format "×", peer / ours) : "–"
}

# The setting of OpenCV's findTransformECC from its counters: the iteration
# count, gaussFiltSize and SHORT when it did not reach our corner error.
function ecc_setting(iters, filt, reached, short) {
  return sprintf("%d iteration%s, gaussFiltSize %d%s", iters, iters + 0 == 1 ? "" : "s", filt,
                 reached + 0 == 1 ? "" : short)
}
