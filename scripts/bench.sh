#!/usr/bin/env bash
# The large-document benchmark: installs what is missing, builds, then runs
# bench/run.mjs, which prints one table of figures beside their targets. It is
# not a test and never fails on a target.
#
#   bash scripts/bench.sh [--quick] [--only=startup,parse,documents]
#
# --quick (or BENCH_QUICK=1): fewer runs and smaller inputs, for development.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-deps.sh

cmake -S . -B build -G "Unix Makefiles" >/dev/null
cmake --build build -j2 --target nolvi nolvi-automation

# The start-up probe watches the X display (Xlib with the MIT-SHM extension).
mkdir -p build/bench
if [ ! build/bench/startup_probe -nt bench/tools/startup_probe.cpp ]; then
  g++ -std=c++20 -O2 -Wall -Wextra -Wpedantic bench/tools/startup_probe.cpp \
    -o build/bench/startup_probe -lX11 -lXext
fi

exec node bench/run.mjs "$@"
