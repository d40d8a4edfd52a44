#!/usr/bin/env bash
# Draws the application icon (an indigo diamond on a dark rounded square) once
# at 1024 px and derives every packaging icon from that one drawing. Needs
# ImageMagick. Run from anywhere; writes next to this script. The results are
# committed, so the build never runs this.
set -euo pipefail
cd "$(dirname "$0")"

BACKGROUND='#12121e'
MARK='#818cf8'
SIDE=1024
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Rounded square with a margin, as desktop icon themes expect; the diamond's
# tips sit at 30% and 70% of the side.
convert -size ${SIDE}x${SIDE} xc:none \
  -fill "$BACKGROUND" -draw "roundrectangle 64,64 959,959 180,180" \
  -fill "$MARK" -draw "polygon 512,307 717,512 512,717 307,512" \
  -strip -define png:exclude-chunks=date,time "$work/master.png"

# No time stamps, so that running this again changes no committed file.
resize() { convert "$work/master.png" -filter Lanczos -resize "$1x$1" -strip -define png:exclude-chunks=date,time "PNG32:$2"; }

resize 32 32x32.png
resize 128 128x128.png
resize 256 128x128@2x.png
for size in 16 48 512; do resize "$size" "$work/$size.png"; done

convert "$work/16.png" 32x32.png "$work/48.png" 128x128@2x.png icon.ico

# ImageMagick cannot write .icns. The format is a plain container: the magic
# "icns" and the file's length, then entries of a four-letter type, the entry's
# length (8 header bytes included) and the data, all lengths big-endian. Here
# each entry holds a PNG: ic07 128 px, ic08 256 px, ic09 512 px, ic10 1024 px.
be32() { printf "\\x$(printf %02x $(($1 >> 24 & 255)))\\x$(printf %02x $(($1 >> 16 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))\\x$(printf %02x $(($1 & 255)))"; }
entries=("ic07:128x128.png" "ic08:128x128@2x.png" "ic09:$work/512.png" "ic10:$work/master.png")
total=8
for entry in "${entries[@]}"; do total=$((total + 8 + $(stat -c %s "${entry#*:}"))); done
{
  printf 'icns'
  be32 "$total"
  for entry in "${entries[@]}"; do
    file=${entry#*:}
    printf '%s' "${entry%%:*}"
    be32 $((8 + $(stat -c %s "$file")))
    cat "$file"
  done
} > icon.icns
