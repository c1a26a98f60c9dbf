/*
 * Drives one benchmark program from its own SetUp through to library shutdown.
 */
#include "bench_main.h"

#include <benchmark/benchmark.h>

#include <cstdio>

int main(int argc, char** argv) {
  const char* note = vistrel_bench::SetUp();
  benchmark::Initialize(&argc, argv);
  // Initialize has already removed the flags it knows, so leftovers end the run.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (note != nullptr) std::fprintf(stderr, "%s\n", note);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
