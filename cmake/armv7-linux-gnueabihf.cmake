# 32-bit ARMv7 hard-float with NEON, the instruction set of the app's
# armeabi-v7a library, built with Debian's cross compiler
# (g++-arm-linux-gnueabihf, scripts/setup.sh --arm). ctest runs the test
# programs under qemu's user-mode emulator with the cross C library, so the
# NEON kernels run on (emulated) NEON instructions:
#   cmake -S . -B build-arm -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/armv7-linux-gnueabihf.cmake \
#     -DVISTREL_BUILD_TOOLS=OFF -DVISTREL_BUILD_JAVA=OFF -DVISTREL_BUILD_BENCH=OFF
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(VISTREL_ARM_TRIPLE arm-linux-gnueabihf)
set(CMAKE_C_COMPILER ${VISTREL_ARM_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${VISTREL_ARM_TRIPLE}-g++)
# -Wno-psabi: GCC notes where GCC 7.1 changed how an argument is passed
# (iterators of std::vector<double> in the standard algorithms, for one);
# everything here is built by one compiler, so the note says nothing.
set(CMAKE_C_FLAGS_INIT "-march=armv7-a -mfpu=neon -mfloat-abi=hard")
set(CMAKE_CXX_FLAGS_INIT "-march=armv7-a -mfpu=neon -mfloat-abi=hard -Wno-psabi")

# Libraries come from the cross sysroot only; headers and CMake packages
# may also come from the host, for the header-only Eigen and the JDK's
# jni.h (portable, with the Linux jni_md.h).
set(CMAKE_FIND_ROOT_PATH /usr/${VISTREL_ARM_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

find_program(VISTREL_QEMU_ARM NAMES qemu-arm qemu-arm-static)
if(VISTREL_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VISTREL_QEMU_ARM} -L /usr/${VISTREL_ARM_TRIPLE})
endif()
