# shellcheck shell=bash
# Shared by the bench/run_*.sh scripts, sourced from the repository root.

# find_bench PROGRAM ARG...: sets $bench to build/bin/PROGRAM, or to the
# first ARG when that is not an option, and $bench_args to the remaining
# ARGs (flags for the benchmark program). A missing program ends the script
# with a hint on how to build it.
find_bench() {
  local program=$1
  shift
  bench=build/bin/$program
  if [[ $# -gt 0 && $1 != --* ]]; then
    bench=$1
    shift
  fi
  bench_args=("$@")
  if [[ ! -x $bench ]]; then
    echo "$(basename "$0" .sh): $bench not found; build it with: cmake --build build --target $program" >&2
    exit 1
  fi
}

# run_medians [FLAGS...]: runs $bench with FLAGS and $bench_args in CSV,
# five repetitions reported by their aggregates alone; the program's
# messages on stderr are dropped.
run_medians() {
  "$bench" --benchmark_format=csv --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true "$@" "${bench_args[@]}" 2>/dev/null
}

# print_table [AWK_OPTION...] PROGRAM: the table that the awk PROGRAM makes
# of a benchmark's CSV output on stdin, its rules run after those of
# bench/medians.awk (which tell what they give it).
print_table() {
  local program=${!#}
  awk -F ',' -v script="$(basename "$0" .sh)" "${@:1:$#-1}" "$(< bench/medians.awk)
$program"
}
