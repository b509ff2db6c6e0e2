#!/usr/bin/env bash
# The long fuzzing runs: each target (or the ones named) from its seed corpus until 10 million
# executions or 30 minutes, whichever comes first, printing one table row per target:
#   target | executions | seconds | result
# Inputs found that add coverage stay in build-fuzz/long/<target>/ for the next run; a failing
# input is kept as build-fuzz/long/<target>.crash for the regression corpus.
#   tools/scripts/fuzz_long.sh                      every target
#   tools/scripts/fuzz_long.sh wavelet_cwt_fuzz     one target
# RUNS and SECONDS_LIMIT override the two limits; TIMEOUT the seconds one input may take (10).
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${RUNS:-10000000}
seconds=${SECONDS_LIMIT:-1800}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DZEL_BUILD_FUZZ=ON -DZEL_SANITIZE=address,undefined \
  -DZEL_BUILD_TESTS=OFF -DZEL_BUILD_TOOLS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build-fuzz -j"$(nproc)" > /dev/null
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for source in fuzz/*_fuzz.cpp; do names+=("$(basename "$source" .cpp)"); done
fi
mkdir -p build-fuzz/long
echo "| target | executions | seconds | result |"
echo "|---|---|---|---|"
failed=0
for name in "${names[@]}"; do
  work=build-fuzz/long/$name
  mkdir -p "$work"
  [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name"/. "$work"/
  log=build-fuzz/long/$name.log
  start=$(date +%s)
  status=0
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
    "build-fuzz/bin/$name" -runs="$runs" -max_total_time="$seconds" -timeout="${TIMEOUT:-10}" \
    -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="build-fuzz/long/$name." \
    "$work" > "$log" 2>&1 || status=$?
  elapsed=$(($(date +%s) - start))
  executions=$(grep -E "^stat::number_of_executed_units" "$log" | awk '{print $2}' || true)
  result="none failing"
  if [ "$status" -ne 0 ]; then
    result="FAILED: $(grep -m1 -E "^(SUMMARY|==[0-9]+==ERROR)" "$log" || echo "exit $status")"
    failed=1
  fi
  echo "| $name | ${executions:-?} | $elapsed | $result |"
done
exit $failed
