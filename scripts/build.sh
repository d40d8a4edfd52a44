#!/usr/bin/env bash
# Configures and builds into build/ (warnings shown, not fatal).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G "Unix Makefiles"
cmake --build build -j"$(nproc)"
