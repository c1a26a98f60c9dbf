#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need; with
# --bench also the peers the benchmarks measure against (and python3-opencv,
# which decodes the real footage clips into frames), with --fixtures the
# symbol encoders that tests/fixtures/make_*_fixtures.sh run (the fixtures are
# committed, so tests need no encoder), with --arm the ARMv7 hard-float and
# the AArch64 cross compilers, qemu's user-mode emulator and GoogleTest's
# sources for the ARM builds of the tests. Idempotent: only missing packages are installed
# (apt-get as root, or through sudo).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config python3
  libgtest-dev libgmock-dev libbenchmark-dev
  libeigen3-dev libsimde-dev
  openjdk-17-jdk-headless junit5
  libpng-dev libjpeg-dev zlib1g-dev
  clang-14 libclang-rt-14-dev
  python3
)
for arg in "$@"; do
  case "$arg" in
    --bench) packages+=(libzbar-dev libyuv-dev libdmtx-dev libopencv-dev libopencv-contrib-dev python3-opencv) ;;
    --fixtures) packages+=(zint qrencode dmtx-utils) ;;
    --arm) packages+=(g++-arm-linux-gnueabihf g++-aarch64-linux-gnu qemu-user googletest) ;;
    *) echo "usage: scripts/setup.sh [--bench] [--fixtures] [--arm]" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

echo "setup: installing ${missing[*]}" >&2
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
if ! "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; then
  "${sudo_cmd[@]}" apt-get update
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
