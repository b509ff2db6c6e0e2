#!/usr/bin/env bash
# Installs the Debian packages that building, testing and benchmarking need, if any is missing.
set -euo pipefail
packages=(cmake make g++ python3 clang-format binutils pkg-config clang libclang-rt-14-dev
          python3-numpy python3-scipy python3-pywt python3-ltfatpy
          liblapack-dev libblas-dev libgtest-dev libgmock-dev libbenchmark-dev
          libfftw3-dev libpng-dev libsndfile1-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
