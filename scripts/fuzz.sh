#!/usr/bin/env bash
# Builds the libFuzzer targets of host/fuzz with clang (address and undefined-behaviour
# sanitizers) in build-fuzz/, then runs each for a set time, two at a time:
#
#   bash scripts/fuzz.sh [seconds per target, default 60]
#
# Each target starts from its committed seeds (host/fuzz/corpus/<target>) and keeps what it
# finds in build-fuzz/corpus/<target>, so later runs go on from there. An input that fails is
# saved as build-fuzz/crashes/<target>-…; replay it with build-fuzz/host/fuzz/<target> <file>.
# NOLVI_FUZZ_BUILD_DIR names another build folder.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
build_dir="${NOLVI_FUZZ_BUILD_DIR:-build-fuzz}"
targets=(fuzz_page_server fuzz_utf8_repair fuzz_download_name fuzz_json_string)

CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G "Unix Makefiles" -DNOLVI_FUZZ=ON \
  -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
cmake --build "$build_dir" --target nolvi_fuzz -j"$(nproc)" >/dev/null || {
  cmake --build "$build_dir" --target nolvi_fuzz -j1
  exit 1
}

mkdir -p "$build_dir/crashes" "$build_dir/logs"
run() {
  local target=$1
  mkdir -p "$build_dir/corpus/$target"
  "$build_dir/host/fuzz/$target" "$build_dir/corpus/$target" "host/fuzz/corpus/$target" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -artifact_prefix="$build_dir/crashes/$target-" -print_final_stats=1 \
    >"$build_dir/logs/$target.log" 2>&1
}

status=0
for ((i = 0; i < ${#targets[@]}; i += 2)); do
  pair=("${targets[@]:i:2}")
  pids=()
  for target in "${pair[@]}"; do
    run "$target" &
    pids+=($!)
  done
  for j in "${!pair[@]}"; do
    target=${pair[j]}
    log="$build_dir/logs/$target.log"
    if wait "${pids[j]}"; then
      runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
      echo "fuzz: $target: ${runs:-?} inputs in ${seconds} s, no failure"
    else
      echo "fuzz: $target FAILED (log: $log)" >&2
      grep -E '^(check failed|==[0-9]+==ERROR|SUMMARY|.*runtime error)|Test unit written' "$log" >&2
      status=1
    fi
  done
done
exit "$status"
