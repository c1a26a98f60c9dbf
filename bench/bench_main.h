// The one main of the Google Benchmark programs in this folder
// (bench_main.cc). Each program defines SetUp; the main calls it, reads the
// command line, and runs the benchmarks it picks.
#ifndef VISTREL_BENCH_BENCH_MAIN_H_
#define VISTREL_BENCH_BENCH_MAIN_H_

namespace vistrel_bench {

// Called before the command line is read: keeps a peer on one thread,
// registers the benchmarks made at run time and reports the inputs on
// stderr. Returns a note for stderr, printed once the command line is
// accepted and before the benchmarks run, or nullptr for none.
const char* SetUp();

}  // namespace vistrel_bench

#endif  // VISTREL_BENCH_BENCH_MAIN_H_
