#!/usr/bin/env bash
# The project's formatters and linters, as checks: Prettier and ESLint for the page, the count of
# the page's imports on a cycle (scripts/import-cycles.mjs), imports that point up the page's
# layers (scripts/page-layers.mjs, page/layers.json), the page's exports and files that
# nothing in the program uses (knip, configured in knip.json), clang-format for the host, and the
# house rule on words. Prints what is wrong and exits non-zero; with --fix
# it formats instead of checking.
set -uo pipefail
cd "$(dirname "$0")/.."

status=0
cpp_files=$(git ls-files 'host/*.cpp' 'host/*.h' 'bench/tools/*.cpp')

if [ "${1:-}" = "--fix" ]; then
  npx prettier --log-level warn --write page eslint.config.mjs scripts/import-cycles.mjs scripts/page-layers.mjs
  npx eslint --fix page eslint.config.mjs scripts/import-cycles.mjs scripts/page-layers.mjs
  # shellcheck disable=SC2086
  clang-format -i $cpp_files
  exit 0
fi

npx prettier --log-level warn --check page eslint.config.mjs scripts/import-cycles.mjs scripts/page-layers.mjs || status=1
npx eslint --max-warnings 0 page eslint.config.mjs scripts/import-cycles.mjs scripts/page-layers.mjs || status=1
node scripts/import-cycles.mjs || status=1
# Node's path.matchesGlob, which the layer check uses, is marked experimental in Node 20.
node --disable-warning=ExperimentalWarning scripts/page-layers.mjs || status=1
# Production mode: an export only the tests use counts as unused, unless its own module uses it.
npx knip --production --include exports,files || status=1
# shellcheck disable=SC2086
clang-format --dry-run --Werror $cpp_files || status=1

# The design documents behind this program are not part of it: no file names them.
named=$(git grep --untracked -n -I -i -E '\bspec(ification)?\b|\bspec\.md\b|\bPart [0-9]+\.[0-9]+' -- . \
  ':!package-lock.json' ':!scripts/lint.sh')
if [ -n "$named" ]; then
  echo "lint: these lines name the design documents; say what the system does instead:" >&2
  echo "$named" >&2
  status=1
fi

[ "$status" -eq 0 ] && echo "lint: clean"
exit "$status"
