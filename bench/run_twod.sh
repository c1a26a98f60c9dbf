#!/usr/bin/env bash
# Runs the two-dimensional benchmark and prints, per frame, the median time
# of our recognizer, the peer's on the same frame (ZBar for QR Code and the
# frame without a symbol, libdmtx for Data Matrix) and the ratio peer / ours
# (higher is better for us), as a Markdown table for docs/benchmarks.md. Extra
# arguments go to the benchmark program.
#   bench/run_twod.sh [BENCH_BINARY] [BENCHMARK_FLAGS...]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/run_lib.sh
find_bench twod_bench "$@"

run_medians | print_table '
    # 31067.4 -> "31 067", as the docs write times.
    function us(v,    s, out) {
      s = sprintf("%.0f", v)
      out = ""
      while (length(s) > 3) { out = " " substr(s, length(s) - 2) out; s = substr(s, 1, length(s) - 3) }
      return s out
    }
    {
      # A benchmark that could not read its frame reports no time.
      if ($col["cpu_time"] == "") next
      t[part[1], part[2]] = $col["cpu_time"]
      if (part[1] != "quillon") peer[part[2]] = part[1]
      keep_order(part[2])
    }
    END {
      if (nkeys == 0) fail("the benchmark printed no results")
      label["zbar"] = "ZBar"; label["dmtx"] = "libdmtx"
      print "| frame | ours (µs) | peer | peer (µs) | peer / ours | goal |"
      print "|---|---|---|---|---|---|"
      for (i = 1; i <= nkeys; i++) {
        f = keys[i]
        goal = f ~ /^dm/ ? "≥ 10×" : "≥ 3×"
        have_ours = ("quillon", f) in t
        ours = have_ours ? us(t["quillon", f]) : "no read"
        if (!(f in peer)) {
          printf "| %s | %s | – | – | – | %s |\n", f, ours, goal
          continue
        }
        p = peer[f]
        ratio = have_ours ? ratio_of(t[p, f], t["quillon", f], "%.1f") : "–"
        printf "| %s | %s | %s | %s | %s | %s |\n", f, ours, label[p], us(t[p, f]), ratio, goal
      }
    }'
