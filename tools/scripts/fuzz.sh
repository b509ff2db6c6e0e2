#!/usr/bin/env bash
# Builds the fuzz targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer, libFuzzer) into
# build-fuzz/ and runs each from its seed corpus for a bounded time (seconds per target: $1,
# default 20), as many at once as there are processors. Any crash, leak, time-out or sanitizer
# report fails the run. To run one target for longer:
#   ./build-fuzz/bin/<name>_fuzz -max_total_time=1800 fuzz/corpus/<name>_fuzz
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-20}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DZEL_BUILD_FUZZ=ON -DZEL_SANITIZE=address,undefined \
  -DZEL_BUILD_TESTS=OFF -DZEL_BUILD_TOOLS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build-fuzz -j"$(nproc)"
# One target: its output goes to $logs/<name>.log, its exit status is the function's.
run_target() {
  local name=$1 work status=0
  work=$(mktemp -d)
  [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name"/. "$work"/
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
    "build-fuzz/bin/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -print_final_stats=1 "$work" > "$logs/$name.log" 2>&1 || status=$?
  rm -rf "$work"
  return $status
}
# As many targets at once as there are processors; their reports follow in order.
logs=$(mktemp -d)
names=()
for source in fuzz/*_fuzz.cpp; do names+=("$(basename "$source" .cpp)"); done
declare -A pids
for name in "${names[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
  run_target "$name" &
  pids[$name]=$!
done
failed=""
for name in "${names[@]}"; do
  status=0
  wait "${pids[$name]}" || status=$?
  echo "== $name (${seconds} s)"
  grep -E "^(stat::number_of_executed_units|SUMMARY|ERROR|Done)" "$logs/$name.log" || true
  if [ "$status" -ne 0 ]; then
    tail -60 "$logs/$name.log"
    failed="$failed $name"
  fi
done
rm -rf "$logs"
if [ -n "$failed" ]; then
  echo "failed:$failed"
  exit 1
fi
