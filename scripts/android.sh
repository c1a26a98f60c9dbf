#!/usr/bin/env bash
# Builds libvistrel_clientvision.so for the app's two Android ABIs with the
# NDK's toolchain file: armeabi-v7a (ARMv7 with NEON) into
# build-android/armeabi-v7a and arm64-v8a (AArch64) into
# build-android/arm64-v8a, Release, the library only (no tests, tool, Java
# classes or benchmarks), then prints where the two libraries are.
#   scripts/android.sh [--ndk DIR] [--platform android-N] [--eigen DIR]
# The NDK comes from --ndk, else $ANDROID_NDK, else $ANDROID_NDK_HOME or
# $ANDROID_NDK_ROOT. Eigen is header-only: --eigen names the folder of its
# Eigen3Config.cmake, by default Debian's (libeigen3-dev, scripts/setup.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: scripts/android.sh [--ndk DIR] [--platform android-N] [--eigen DIR]" >&2
  exit 2
}

ndk=${ANDROID_NDK:-${ANDROID_NDK_HOME:-${ANDROID_NDK_ROOT:-}}}
platform=android-21
eigen=/usr/share/eigen3/cmake
while [[ $# -gt 0 ]]; do
  case "$1" in
    --ndk) [[ $# -ge 2 ]] || usage; ndk=$2; shift 2 ;;
    --platform) [[ $# -ge 2 ]] || usage; platform=$2; shift 2 ;;
    --eigen) [[ $# -ge 2 ]] || usage; eigen=$2; shift 2 ;;
    *) usage ;;
  esac
done

if [[ -z $ndk ]]; then
  echo "android: no NDK given: pass --ndk DIR or set ANDROID_NDK to the NDK's folder" >&2
  exit 1
fi
toolchain=$ndk/build/cmake/android.toolchain.cmake
if [[ ! -f $toolchain ]]; then
  echo "android: $ndk is not an NDK: $toolchain not found" >&2
  exit 1
fi
if [[ ! -f $eigen/Eigen3Config.cmake ]]; then
  echo "android: Eigen's Eigen3Config.cmake not found in $eigen: run scripts/setup.sh or pass --eigen DIR" >&2
  exit 1
fi

libraries=()
for abi in armeabi-v7a arm64-v8a; do
  build=build-android/$abi
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DANDROID_ABI="$abi" -DANDROID_PLATFORM="$platform" \
    -DEigen3_DIR="$eigen" \
    -DVISTREL_BUILD_TESTS=OFF -DVISTREL_BUILD_TOOLS=OFF -DVISTREL_BUILD_JAVA=OFF \
    -DVISTREL_BUILD_BENCH=OFF
  cmake --build "$build" -j "$(nproc)" --target vistrel_clientvision
  libraries+=("$abi $PWD/$build/lib/libvistrel_clientvision.so")
done

echo "android: built"
for line in "${libraries[@]}"; do
  echo "  $line"
done
