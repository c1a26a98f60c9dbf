#!/usr/bin/env bash
# Set-up, build, then every test: the C++ suites, the tool and install
# checks and the Java tests (build/), the C++ suites, the tool's tests and
# the Java tests again under AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan/), and a short
# run of every fuzz target (build-fuzz/, scripts/fuzz.sh --smoke), then the
# unit tests built for 32-bit ARMv7 with NEON and run under qemu-arm
# (build-arm/) and built for AArch64 and run under qemu-aarch64
# (build-arm64/). --long adds the three slowest suites to both ARM runs.
set -euo pipefail
cd "$(dirname "$0")/.."
long=0
for arg in "$@"; do
  case "$arg" in
    --long) long=1 ;;
    *) echo "usage: scripts/test.sh [--long]" >&2; exit 2 ;;
  esac
done
scripts/setup.sh --bench --arm

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
# Each source under src/ includes only headers of its own library and of
# the libraries that library links (the links the build wrote).
python3 scripts/check_includes.py build/subsystem_links.txt
(cd build && ctest --output-on-failure -j "$jobs")

# The library, the tool and the JNI library under AddressSanitizer and
# UndefinedBehaviorSanitizer (float-cast-overflow included): the C++
# suites, the tool's command-line tests and the Java tests (the JVM with the
# sanitizer's runtime preloaded).
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVISTREL_SANITIZE=ON \
  -DVISTREL_BUILD_BENCH=OFF
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs" -L 'unit|cli|java')

# Soak (label soak) in the ASan build: a tracker and vision gyros fed
# 10 000 frames each; no leak, and the heap flat after the warm-up.
cmake --build build-asan -j "$jobs" --target vistrel_soak
(cd build-asan && ctest --output-on-failure --no-tests=error -L soak)

# ThreadSanitizer over the tests that run the same work on several threads
# at once (label threads). Run without address-space randomisation, which
# GCC 12's ThreadSanitizer cannot map its shadow around on kernels that
# randomise with more bits.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVISTREL_SANITIZE=thread \
  -DVISTREL_BUILD_JAVA=OFF -DVISTREL_BUILD_BENCH=OFF -DVISTREL_BUILD_TOOLS=OFF
cmake --build build-tsan -j "$jobs" --target vistrel_tests
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 setarch "$(uname -m)" -R \
  ctest --output-on-failure --no-tests=error -j "$jobs" -L threads)

scripts/fuzz.sh --smoke

# The unit tests on the device's two instruction sets: cross-built for
# ARMv7 hard-float with NEON (build-arm/, run by ctest under qemu-arm) and
# for AArch64 (build-arm64/, under qemu-aarch64), so the NEON kernels run on
# NEON instructions, on 32-bit and on 64-bit words. Under emulation the
# three camera-frame barcode suites take minutes (they run the readers that
# the other barcode suites run, on more frames); --long runs them too. A
# test that hangs fails at the timeout. The shared library is built too, and
# its exported symbols checked as on the host (the cross linker's reading of
# the version script).
arm_slow='^(QuillonTest\.ReadsEveryZintSymbolInCameraLikeFrames|TwodFramesTest\.EveryFixtureReadsInCameraLikeFrames|TwodFramesTest\.LargeQrCodesReadUprightWhileTheCameraZooms)$'
arm_select=(-E "$arm_slow")
if [[ $long -eq 1 ]]; then
  arm_select=()
fi
arm_stage() {
  local dir=$1 toolchain=$2
  cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DVISTREL_BUILD_JAVA=OFF -DVISTREL_BUILD_BENCH=OFF -DVISTREL_BUILD_TOOLS=OFF
  cmake --build "$dir" -j "$jobs" --target vistrel_tests vistrel_clientvision
  (cd "$dir" && ctest --output-on-failure --no-tests=error -j "$jobs" -L 'unit|exports' \
    --timeout 1200 "${arm_select[@]}")
}
arm_stage build-arm cmake/armv7-linux-gnueabihf.cmake
arm_stage build-arm64 cmake/aarch64-linux-gnu.cmake

echo "all tests passed"
