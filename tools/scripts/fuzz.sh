#!/usr/bin/env bash
# Builds the fuzz targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer, libFuzzer) into
# build-fuzz/ and runs each from its seed corpus for a bounded time (seconds per target: $1,
# default 20). Any crash, leak, time-out or sanitizer report fails the run. To run one target for
# longer: ./build-fuzz/bin/<name>_fuzz -max_total_time=1800 fuzz/corpus/<name>_fuzz
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-20}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DZEL_BUILD_FUZZ=ON -DZEL_SANITIZE=address,undefined \
  -DZEL_BUILD_TESTS=OFF -DZEL_BUILD_TOOLS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build-fuzz -j"$(nproc)"
for source in fuzz/*_fuzz.cpp; do
  name=$(basename "$source" .cpp)
  target=build-fuzz/bin/$name
  corpus=fuzz/corpus/$name
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  echo "== $name (${seconds} s)"
  log=$work.log
  status=0
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
    "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
    "$work" > "$log" 2>&1 || status=$?
  grep -E "^(stat::number_of_executed_units|SUMMARY|ERROR|Done)" "$log" || true
  if [ "$status" -ne 0 ]; then
    tail -60 "$log"
    echo "$name failed"
    exit 1
  fi
  rm -rf "$work" "$log"
done
