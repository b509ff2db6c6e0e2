#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors, checks formatting and the
# generated kernels, and runs every test; then (unless --quick) runs the tests again under
# AddressSanitizer + UndefinedBehaviorSanitizer, the concurrency tests under ThreadSanitizer, and
# every fuzz target for a short while.
set -euo pipefail
cd "$(dirname "$0")/../.."
quick=0
[ "${1:-}" = "--quick" ] && quick=1
jobs=$(nproc)
tools/scripts/install_deps.sh

echo "== formatting ($(date +%T))"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

echo "== build ($(date +%T))"
# One build type with the main job (tools/scripts/run_main.sh), so either can run first in build/.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DZEL_WERROR=ON -DZEL_BUILD_BENCH=ON > /dev/null
cmake --build build -j"$jobs"
if cmake --build build --target help | grep -q check_kernels; then
  echo "== generated kernels"
  cmake --build build --target check_kernels
fi

echo "== tests ($(date +%T))"
(cd build && ctest -j"$jobs" --output-on-failure)
[ $quick -eq 1 ] && exit 0

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer ($(date +%T))"
cmake -S . -B build-asan -DZEL_WERROR=ON -DZEL_SANITIZE=address,undefined -DZEL_BUILD_TOOLS=OFF \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" > /dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 ctest -j"$jobs" --output-on-failure)

echo "== concurrency tests under ThreadSanitizer ($(date +%T))"
cmake -S . -B build-tsan -DZEL_WERROR=ON -DZEL_SANITIZE=thread -DZEL_ONLY_CONCURRENCY_TESTS=ON \
  -DZEL_BUILD_TOOLS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build-tsan -j"$jobs"
(cd build-tsan && TSAN_OPTIONS=allocator_may_return_null=1 ctest -j"$jobs" -L concurrency --output-on-failure)

echo "== fuzz targets ($(date +%T))"
tools/scripts/fuzz.sh 20
