#!/usr/bin/env bash
# Cross-builds the libraries, the host programs and the tests for 32-bit ARM Linux (hard-float)
# into build-arm32/ and runs every test under qemu-arm. Installs what is missing first (the cross
# compiler, qemu-user and the armhf packages of the dependencies), as root or with sudo.
# The test oracles (python3 with numpy and pywt) run on the build machine.
# Arguments go to ctest, e.g. `tools/scripts/test_arm32.sh -R record_layout` for a subset.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc)

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}
packages=(g++-arm-linux-gnueabihf qemu-user cmake make pkg-config
          python3 python3-numpy python3-pywt
          libc6:armhf libstdc++6:armhf liblapack-dev:armhf libblas-dev:armhf
          libgtest-dev:armhf libgmock-dev:armhf libpng-dev:armhf libsndfile1-dev:armhf)
missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "== installing: ${missing[*]} ($(date +%T))"
  dpkg --print-foreign-architectures | grep -qx armhf || $SUDO dpkg --add-architecture armhf
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

echo "== build for arm-linux-gnueabihf ($(date +%T))"
launcher=()
if command -v ccache > /dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# Benchmarks and fuzz targets are the build machine's business: they stay off here.
cmake -S . -B build-arm32 -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/arm-linux-gnueabihf.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DZEL_WERROR=ON -DZEL_BUILD_BENCH=OFF -DZEL_BUILD_FUZZ=OFF \
  "${launcher[@]}" > /dev/null
cmake --build build-arm32 -j"$jobs"

echo "== tests under qemu-arm ($(date +%T))"
(cd build-arm32 && ctest -j"$jobs" --output-on-failure "$@")
echo "== done ($(date +%T))"
