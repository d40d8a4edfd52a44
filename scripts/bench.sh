#!/usr/bin/env bash
# The large-document benchmark: installs what is missing, builds, then runs
# bench/run.mjs, which prints one table of figures beside their targets. It is
# not a test and never fails on a target.
#
#   bash scripts/bench.sh [--quick] [--only=startup,parse,documents,drafts,crash]
#
# --quick (or BENCH_QUICK=1): fewer runs, smaller inputs and fewer kills, for
# development. The build folder is build/ unless NOLVI_BUILD_DIR names another.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${NOLVI_BUILD_DIR:-build}"

bash scripts/setup-deps.sh

cmake -S . -B "$build_dir" -G "Unix Makefiles" >/dev/null
cmake --build "$build_dir" -j2 --target nolvi nolvi-automation

# The start-up probe watches the X display (Xlib with the MIT-SHM extension).
mkdir -p "$build_dir/bench"
if [ ! "$build_dir/bench/startup_probe" -nt bench/tools/startup_probe.cpp ]; then
  g++ -std=c++20 -O2 -Wall -Wextra -Wpedantic bench/tools/startup_probe.cpp \
    -o "$build_dir/bench/startup_probe" -lX11 -lXext
fi

NOLVI_E2E_BUILD_DIR="$(cd "$build_dir" && pwd)" exec node bench/run.mjs "$@"
