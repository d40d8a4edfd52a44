#!/usr/bin/env bash
# Installs what building and testing need: Debian packages, then the npm
# packages of package.json. Safe to run again: it installs only what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

DEBIAN_PACKAGES=(
  # build
  g++ cmake make pkg-config libwebkit2gtk-4.1-dev libbrotli-dev brotli
  libgtest-dev googletest clang-format
  # fuzzing the host's core (scripts/fuzz.sh): clang, its libFuzzer and sanitizer runtimes, and
  # the JSON parser the page-call target checks against
  clang libclang-rt-14-dev nlohmann-json3-dev
  # the page's icons are emoji: without a colour emoji font they show as boxes
  fonts-noto-color-emoji
  hunspell-en-us  # the English dictionary the spell checker falls back to (WebKitGTK, through Enchant)
  # running without a display, and the end-to-end tools
  xvfb xauth libgl1-mesa-dri x11-utils xdotool imagemagick webkit2gtk-driver
  openbox wmctrl libx11-dev
  # packaging checks
  desktop-file-utils appstream
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for pkg in "${DEBIAN_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done
# Debian's npm conflicts with a Node installed from elsewhere: use theirs only
# when there is no node at all.
if ! command -v node >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get update -qq
  as_root apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ -f package-lock.json ]; then
  if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    npm ci --no-audit --no-fund --loglevel=error
  fi
else
  npm install --no-audit --no-fund --loglevel=error
fi
