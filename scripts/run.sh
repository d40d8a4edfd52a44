#!/usr/bin/env bash
# Installs what is missing, builds, and starts the app. Without a display it
# starts one (Xvfb) for the app, so the command also works on a bare machine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh
bash scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display; starting the app under Xvfb" >&2
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "${NOLVI_BUILD_DIR:-build}/host/nolvi"
fi
exec "${NOLVI_BUILD_DIR:-build}/host/nolvi"
