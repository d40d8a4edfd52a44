#!/usr/bin/env bash
# Everything CI checks: dependencies, build, formatters and linters, the page's
# unit tests in Node, its screen modules in Node over a DOM (page/test/screen),
# the host's unit and packaging tests (ctest), then the end-to-end tests of the
# real app under a private Xvfb.
# NOLVI_BUILD_DIR names another build folder than build/.
set -uo pipefail
cd "$(dirname "$0")/.."
build_dir="${NOLVI_BUILD_DIR:-build}"

bash scripts/setup-deps.sh || exit 1
bash scripts/build.sh || exit 1

status=0
bash scripts/lint.sh || status=1
node page/test/run.mjs || status=1
node page/test/screen/run.mjs || status=1
ctest --test-dir "$build_dir" --output-on-failure -j2 || status=1
bash scripts/fuzz.sh 5 || status=1
NOLVI_E2E_BUILD_DIR="$(realpath "$build_dir")" node e2e/run.js || status=1

if [ "$status" -ne 0 ]; then
  echo "test.sh: FAILED" >&2
else
  echo "test.sh: all tests passed"
fi
exit "$status"
