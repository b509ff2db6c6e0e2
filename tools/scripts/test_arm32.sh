#!/usr/bin/env bash
# Cross-builds the libraries, the host programs and the tests for 32-bit ARM Linux (hard-float)
# into build-arm32/ and runs every test under qemu-arm. Installs what is missing first (the cross
# compiler, qemu-user and the armhf packages of the dependencies), as root or with sudo.
# The test oracles (python3 with numpy and pywt) run on the build machine.
# Arguments go to ctest, e.g. `tools/scripts/test_arm32.sh -R record_layout` for a subset.
#   tools/scripts/test_arm32.sh --ci    builds and runs only the tests that matter most on this
#                                       platform, in a few minutes (what CI runs)
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc)

# What 4-byte pointers and a `long double` that is `double` can break: the host records' layout,
# size arithmetic that must not wrap in 32 bits, the FFT's extended-precision tables, and the
# exported entry points on host arrays and references.
ci_tests=(exports_record_layout_test core_allocation_test_chirpa core_allocation_test_wavra
          timefreq_host_resize_test fft_extended_real_test fft_plan_build_test
          wavelethost_multirate_entries_test wavelethost_packet_references_test)
targets=()
if [ "${1:-}" = "--ci" ]; then
  shift
  targets=(--target "${ci_tests[@]}")
  set -- -R "^($(IFS='|'; echo "${ci_tests[*]}"))\$" "$@"
fi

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
cmake --build build-arm32 -j"$jobs" "${targets[@]}"

echo "== tests under qemu-arm ($(date +%T))"
(cd build-arm32 && ctest -j"$jobs" --output-on-failure "$@")
echo "== done ($(date +%T))"
