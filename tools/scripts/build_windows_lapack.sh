#!/usr/bin/env bash
# Builds the BLAS and LAPACK routines the numerical core calls (dgelqf, dorglq, dgemm, dcopy),
# and dgesvd, which the SVD tests use as their reference, for a Windows target, from Debian's source package of the reference LAPACK, with the mingw-w64
# Fortran compiler; plus the small CBLAS layer of tools/windows/cblas.
#
#   tools/scripts/build_windows_lapack.sh x86_64|i686 <output dir>
#
# Only the routines reachable from those five are compiled: starting from them, each round
# compiles the files that define the symbols the objects so far still need, until nothing from
# the reference sources is missing (about sixty files instead of the two thousand of the whole
# library, a minute instead of most of an hour on a shared machine). A static archive: a DLL
# takes from it only what the core calls. The source package is
# fetched once into build-win-cache/ and the result is kept in <output dir>: a second run with
# the same sources and flags does nothing.
#   <output dir>/lib/libzel_lapack.a   the routines, the CBLAS layer and nothing else
#   <output dir>/include/cblas.h
set -euo pipefail
arch=${1:?usage: build_windows_lapack.sh x86_64|i686 <output dir>}
out=${2:?usage: build_windows_lapack.sh x86_64|i686 <output dir>}
root=$(cd "$(dirname "$0")/../.." && pwd)
case "$arch" in
  x86_64) flags="-O2 -frecursive" ;;
  # SSE2 doubles, as the i686 toolchain file sets for C and C++.
  i686) flags="-O2 -frecursive -msse2 -mfpmath=sse" ;;
  *) echo "unknown architecture $arch" >&2; exit 2 ;;
esac
triplet=$arch-w64-mingw32
fc=$triplet-gfortran-posix
cc=$triplet-gcc-posix
roots="dgelqf dorglq dgemm dcopy dgesvd"

cache=$root/build-win-cache
mkdir -p "$cache" "$out"
out=$(cd "$out" && pwd)
src=$(find "$cache" -maxdepth 1 -type d -name 'lapack-*' | sort | tail -1)
if [ -z "$src" ]; then
  (cd "$cache" && apt-get source lapack > "$cache/apt-source.log" 2>&1) || {
    echo "apt-get source lapack failed (is there a deb-src entry?); see $cache/apt-source.log" >&2
    exit 1
  }
  src=$(find "$cache" -maxdepth 1 -type d -name 'lapack-*' | sort | tail -1)
fi

stamp="$(basename "$src") $fc $flags $roots $(sha1sum "$root"/tools/windows/cblas/* | sha1sum)"
if [ -f "$out/lib/libzel_lapack.a" ] && [ "$(cat "$out/stamp" 2>/dev/null)" = "$stamp" ]; then
  exit 0
fi

work=$out/obj
rm -rf "$work" "$out/lib" "$out/include"
mkdir -p "$work/mod" "$out/lib" "$out/include"

# The file that defines the Fortran routine `name`, among the BLAS and LAPACK sources.
source_of() {
  local name=$1 dir ext
  for dir in BLAS/SRC SRC INSTALL; do
    for ext in f f90 F90; do
      if [ -f "$src/$dir/$name.$ext" ]; then echo "$src/$dir/$name.$ext"; return; fi
    done
  done
}

compile() {
  local file=$1 base
  base=$(basename "${file%.*}")
  "$fc" $flags -J "$work/mod" -c "$file" -o "$work/$base.o"
}

# Modules used by the newer routines (dnrm2, dlassq, ...) first.
for module in la_constants.f90 la_xisnan.F90; do
  if [ -f "$src/SRC/$module" ]; then compile "$src/SRC/$module"; fi
done

declare -A done_names=()
pending=$roots
while [ -n "$pending" ]; do
  next=""
  for name in $pending; do
    [ -n "${done_names[$name]:-}" ] && continue
    done_names[$name]=1
    file=$(source_of "$name")
    if [ -z "$file" ]; then
      echo "no source for $name in $src" >&2
      exit 1
    fi
    compile "$file"
    # Undefined Fortran symbols (name_), not the Fortran run-time's own (_gfortran_...).
    for symbol in $("$triplet-nm" -u "$work/$(basename "${file%.*}").o" | awk '{print $NF}' |
                    sed -n 's/^_\{0,1\}\([a-z0-9]*\)_$/\1/p'); do
      [ -z "${done_names[$symbol]:-}" ] && next="$next $symbol"
    done
  done
  pending=$next
done

"$cc" -O2 ${flags#-O2 -frecursive} -Wall -Wextra -Werror -I"$root/tools/windows/cblas" \
  -c "$root/tools/windows/cblas/cblas_shim.c" -o "$work/cblas_shim.o"
"$triplet-ar" rcs "$out/lib/libzel_lapack.a" "$work"/*.o
cp "$root/tools/windows/cblas/cblas.h" "$out/include/"
echo "$stamp" > "$out/stamp"
echo "built $out/lib/libzel_lapack.a from $(ls "$work"/*.o | wc -l) objects of $(basename "$src")"
