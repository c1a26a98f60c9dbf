# What the Linux cross toolchain files share, included by each after it has
# set VISTREL_CROSS_TRIPLE (Debian's target triple, which names the cross
# compiler and its sysroot /usr/<triple>) and VISTREL_CROSS_QEMU (qemu's
# user-mode emulator for the target).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${VISTREL_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${VISTREL_CROSS_TRIPLE}-g++)

# Libraries come from the cross sysroot only; headers and CMake packages
# may also come from the host, for the header-only Eigen and the JDK's
# jni.h (portable, with the Linux jni_md.h).
set(CMAKE_FIND_ROOT_PATH /usr/${VISTREL_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# ctest runs the test programs under the emulator with the cross C library.
find_program(VISTREL_CROSS_EMULATOR NAMES ${VISTREL_CROSS_QEMU} ${VISTREL_CROSS_QEMU}-static)
if(VISTREL_CROSS_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VISTREL_CROSS_EMULATOR} -L /usr/${VISTREL_CROSS_TRIPLE})
endif()
