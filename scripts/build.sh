#!/usr/bin/env bash
# Configures and builds (warnings shown, not fatal). The build folder is
# build/ unless NOLVI_BUILD_DIR names another.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${NOLVI_BUILD_DIR:-build}"
cmake -S . -B "$build_dir" -G "Unix Makefiles"
cmake --build "$build_dir" -j"$(nproc)"
