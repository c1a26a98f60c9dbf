# 64-bit ARMv8-A (AArch64), the instruction set of the app's arm64-v8a
# library, built with Debian's cross compiler (g++-aarch64-linux-gnu,
# scripts/setup.sh --arm). NEON (Advanced SIMD) is part of the base
# instruction set, so no flag turns it on. ctest runs the test programs
# under qemu's user-mode emulator with the cross C library, so the NEON
# kernels run on (emulated) AArch64 NEON instructions:
#   cmake -S . -B build-arm64 -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
#     -DVISTREL_BUILD_TOOLS=OFF -DVISTREL_BUILD_JAVA=OFF -DVISTREL_BUILD_BENCH=OFF
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VISTREL_CROSS_TRIPLE aarch64-linux-gnu)
set(VISTREL_CROSS_QEMU qemu-aarch64)
set(CMAKE_C_FLAGS_INIT "-march=armv8-a")
set(CMAKE_CXX_FLAGS_INIT "-march=armv8-a")
include(${CMAKE_CURRENT_LIST_DIR}/linux_cross.cmake)
