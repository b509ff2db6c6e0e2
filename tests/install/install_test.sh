#!/usr/bin/env bash
# The installed package, step by step (one CTest test per step, see tests/CMakeLists.txt):
#   install_test.sh prefix     <build dir> <work dir>
#       installs the existing build (nothing is rebuilt) into <work dir>/prefix
#   install_test.sh headers    <build dir> <work dir> <C compiler> <header>...
#       include/ holds exactly the given public headers, and each compiles as C99 with
#       -pedantic -Werror alone, and all compile together in either order
#   install_test.sh cmake      <build dir> <work dir> <C compiler>
#       a project of its own finds the package with find_package(zel), builds the C consumer
#       and runs it
#   install_test.sh pkg-config <build dir> <work dir> <C compiler>
#       the C consumer built with the flags of the zel-*.pc files, and run
set -euo pipefail
step=$1
build=$2
work=$3
prefix=$work/prefix
here=$(cd "$(dirname "$0")" && pwd)
cmake=${CMAKE:-cmake}  # the CMake that configured the build, when CTest runs this
# A cross build's toolchain file and emulator (empty natively), from the same CTest properties.
toolchain=()
[ -n "${ZEL_TOOLCHAIN_FILE:-}" ] && toolchain=(-DCMAKE_TOOLCHAIN_FILE="$ZEL_TOOLCHAIN_FILE")
read -r -a run_prefix <<< "${ZEL_RUN_PREFIX:-}"
c_flags=(-std=c99 -pedantic -Wall -Wextra -Wstrict-prototypes -Werror)

case $step in
  prefix)
    rm -rf "$prefix"
    "$cmake" --install "$build" --prefix "$prefix"
    ;;

  headers)
    cc=$4
    shift 4
    expected=$(for header in "$@"; do basename "$header"; done | sort)
    installed=$(cd "$prefix/include" && ls | sort)
    if [ "$installed" != "$expected" ]; then
      echo "include/ holds:"$'\n'"$installed"$'\n'"expected:"$'\n'"$expected"
      exit 1
    fi
    dir=$work/headers
    rm -rf "$dir"
    mkdir -p "$dir"
    # Where a header defines HostArrayHandle, it must be the host's handle type: a pointer to
    # one is a void ***, or the assignment below is an incompatible-pointer error.
    check_handle='#ifdef ZEL_HOST_ARRAY_HANDLE_DEFINED
void*** ZelHandleIsVoidPointerPointer(HostArrayHandle* handle);
void*** ZelHandleIsVoidPointerPointer(HostArrayHandle* handle) { return handle; }
#endif'
    compile() {  # <name> <header>...
      local source=$dir/$1.c
      shift
      for header in "$@"; do echo "#include <$header>"; done > "$source"
      echo "$check_handle" >> "$source"
      echo "int main(void) { return 0; }" >> "$source"
      echo "-- $(basename "$source"): $*"
      "$cc" "${c_flags[@]}" -I"$prefix/include" -c "$source" -o "${source%.c}.o"
    }
    for header in $installed; do
      compile "alone_${header%.h}" "$header"
    done
    # shellcheck disable=SC2046,SC2086
    compile together $installed
    # shellcheck disable=SC2046
    compile together_reversed $(echo "$installed" | sort -r)
    ;;

  cmake)
    cc=$4
    dir=$work/cmake
    rm -rf "$dir"
    "$cmake" -S "$here/consumer" -B "$dir" -DCMAKE_C_COMPILER="$cc" -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF "${toolchain[@]}"
    "$cmake" --build "$dir"
    "${run_prefix[@]}" "$dir/consumer"
    ;;

  pkg-config)
    cc=$4
    dir=$work/pkg-config
    rm -rf "$dir"
    mkdir -p "$dir"
    pc=$(find "$prefix" -name zel-chirpa.pc)
    export PKG_CONFIG_PATH=${pc%/*}
    modules=(zel-chirpa zel-wavra zel-wavrahost zel-qrt zel-mornref)
    # shellcheck disable=SC2046
    "$cc" "${c_flags[@]}" "$here/consumer.c" -o "$dir/consumer" \
      $(pkg-config --cflags --libs "${modules[@]}")
    LD_LIBRARY_PATH=$(pkg-config --variable=libdir zel-chirpa) "${run_prefix[@]}" "$dir/consumer"
    ;;

  *)
    echo "unknown step: $step"
    exit 2
    ;;
esac
