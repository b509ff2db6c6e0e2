#!/usr/bin/env bash
# Cross-builds the wavelet libraries for Windows with mingw-w64 and runs their tests under Wine,
# headless: wavra.dll, qrt.dll, mornref.dll and the tests of the wavelet core, the numerical
# core's wavra build and the stand-ins for 32-bit x86 (build-win32/); the same plus wavrahost.dll
# and the wrapper's tests for 64-bit (build-win64/). Every test program runs through ctest with
# Wine as the cross-compiling emulator; the DLLs' export tables are compared with symbols/.
#
#   tools/scripts/test_windows.sh [64|32 ...]     (both when none is named)
#
# Installs what is missing (mingw-w64 C, C++ and Fortran compilers, Wine for 64 and 32-bit, a
# deb-src entry for the LAPACK sources), and is idempotent: BLAS/LAPACK, GoogleTest and the Wine
# prefix are built once and kept in the build trees (build-win-cache/, build-win*/).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
builds=("$@")
((${#builds[@]})) || builds=(64 32)
jobs=$(nproc)
start=$(date +%s)

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo

# Another apt may be running on the machine: wait for its lock instead of failing.
apt_get() {
  local try
  for try in $(seq 1 40); do
    if $SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=60 "$@"; then
      return 0
    fi
    echo "apt-get $1 failed (try $try), retrying" >&2
    sleep 15
  done
  return 1
}

echo "== packages ($(date +%T))"
packages=(cmake make g++-mingw-w64-x86-64 g++-mingw-w64-i686 gfortran-mingw-w64-x86-64
          gfortran-mingw-w64-i686 binutils-mingw-w64-x86-64 libgtest-dev dpkg-dev wine wine64)
[[ " ${builds[*]} " == *" 32 "* ]] && packages+=(wine32:i386)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The reference LAPACK comes as Debian's source package: a deb-src entry for the same archive.
need_source=0
[ -n "$(find build-win-cache -maxdepth 1 -type d -name 'lapack-*' 2>/dev/null)" ] || need_source=1
if ((need_source)) && ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  echo "adding a deb-src entry for the Debian archive"
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s %s-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$codename" "$codename" | $SUDO tee /etc/apt/sources.list.d/zel-deb-src.sources > /dev/null
  missing+=(__update_only__)
fi
if ((${#missing[@]})); then
  if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  apt_get update -qq
  install=()
  for p in "${missing[@]}"; do [ "$p" = __update_only__ ] || install+=("$p"); done
  if ((${#install[@]})); then
    echo "installing: ${install[*]}"
    apt_get install -y -qq "${install[@]}"
  fi
fi

# Headless Wine: no display, no debug channels, its own prefix in the build tree.
export WINEPREFIX=$root/build-win-cache/wine-prefix
export WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "== Wine prefix ($(date +%T))"
  mkdir -p "$WINEPREFIX"
  wineboot -i > "$root/build-win-cache/wineboot.log" 2>&1
  wineserver -w
fi

launcher=()
if command -v ccache > /dev/null; then
  export CCACHE_BASEDIR=$root
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

summary=()
failed=0
for bits in "${builds[@]}"; do
  case "$bits" in
    64) arch=x86_64 ;;
    32) arch=i686 ;;
    *) echo "unknown build $bits (64 or 32)" >&2; exit 2 ;;
  esac
  dir=build-win$bits
  toolchain=$root/cmake/mingw-w64-$arch.cmake

  echo "== BLAS and LAPACK for $arch ($(date +%T))"
  tools/scripts/build_windows_lapack.sh "$arch" "$dir/lapack"

  if [ ! -f "$dir/gtest-install/lib/cmake/GTest/GTestConfig.cmake" ]; then
    echo "== GoogleTest for $arch ($(date +%T))"
    cmake -S /usr/src/googletest -B "$dir/gtest" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON \
      -DCMAKE_INSTALL_PREFIX="$root/$dir/gtest-install" "${launcher[@]}" > /dev/null
    cmake --build "$dir/gtest" -j"$jobs" > /dev/null
    cmake --install "$dir/gtest" > /dev/null
  fi

  echo "== build $dir ($(date +%T))"
  cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZEL_WERROR=ON -DZEL_BUILD_TOOLS=OFF -DZEL_WINDOWS_LAPACK_DIR="$root/$dir/lapack" \
    -DGTest_DIR="$root/$dir/gtest-install/lib/cmake/GTest" "${launcher[@]}" > /dev/null
  cmake --build "$dir" -j"$jobs"

  echo "== tests $dir under Wine ($(date +%T))"
  log=$dir/ctest.log
  # A program that takes more than two minutes has hung. Once in a warm run two 32-bit programs
  # stalled as Wine started them (a lone thread waiting on the wineserver's pipe, before main):
  # a program that times out is run once more, so a stall of Wine's start-up is not taken for a
  # hang of ours, while a hang of ours still fails twice.
  if (cd "$dir" && ctest -j"$jobs" --output-on-failure --timeout 120 --repeat after-timeout:2) \
    2>&1 | tee "$log"; then
    :
  else
    failed=1
  fi
  summary+=("$dir: $(grep -E 'tests passed' "$log" | tail -1)")
done
wineserver -k 2> /dev/null || true

echo "== summary ($(( $(date +%s) - start )) s)"
printf '%s\n' "${summary[@]}"
exit $failed
