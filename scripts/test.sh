#!/usr/bin/env bash
# Set-up, build, then every test: the C++ suites, the tool and install
# checks and the Java tests (build/), the C++ suites again under
# AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/), and a short
# run of every fuzz target (build-fuzz/, scripts/fuzz.sh --smoke).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --bench

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVISTREL_SANITIZE=ON \
  -DVISTREL_BUILD_JAVA=OFF -DVISTREL_BUILD_BENCH=OFF -DVISTREL_BUILD_TOOLS=OFF
cmake --build build-asan -j "$jobs" --target vistrel_tests
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs" -L unit)

scripts/fuzz.sh --smoke
echo "all tests passed"
