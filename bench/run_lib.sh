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
