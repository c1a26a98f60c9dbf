# 32-bit ARMv7 hard-float with NEON, the instruction set of the app's
# armeabi-v7a library, built with Debian's cross compiler
# (g++-arm-linux-gnueabihf, scripts/setup.sh --arm). ctest runs the test
# programs under qemu's user-mode emulator with the cross C library, so the
# NEON kernels run on (emulated) NEON instructions:
#   cmake -S . -B build-arm -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/armv7-linux-gnueabihf.cmake \
#     -DVISTREL_BUILD_TOOLS=OFF -DVISTREL_BUILD_JAVA=OFF -DVISTREL_BUILD_BENCH=OFF
set(CMAKE_SYSTEM_PROCESSOR arm)
set(VISTREL_CROSS_TRIPLE arm-linux-gnueabihf)
set(VISTREL_CROSS_QEMU qemu-arm)
# -Wno-psabi: GCC notes where GCC 7.1 changed how an argument is passed
# (iterators of std::vector<double> in the standard algorithms, for one);
# everything here is built by one compiler, so the note says nothing.
set(CMAKE_C_FLAGS_INIT "-march=armv7-a -mfpu=neon -mfloat-abi=hard")
set(CMAKE_CXX_FLAGS_INIT "-march=armv7-a -mfpu=neon -mfloat-abi=hard -Wno-psabi")
include(${CMAKE_CURRENT_LIST_DIR}/linux_cross.cmake)
