#!/usr/bin/env bash
# Renders the PNG application icons from the SVG next to them. Run it after changing the SVG and
# commit the PNGs, so that building and installing need no SVG converter.
# Needs rsvg-convert (Debian package librsvg2-bin) or, failing that, ImageMagick's convert.
set -euo pipefail
cd "$(dirname "$0")/icons"
svg=io.github.isilislem.isilislem.svg
for size in 16 32 48 128; do
  out=$size.png
  if command -v rsvg-convert >/dev/null; then
    rsvg-convert --width "$size" --height "$size" --keep-aspect-ratio "$svg" --output "$out"
  elif command -v convert >/dev/null; then
    convert -background none -density "$((96 * size / 128))" "$svg" -resize "${size}x${size}" "$out"
  else
    echo "render-icons: install librsvg2-bin (rsvg-convert) or imagemagick" >&2
    exit 1
  fi
  echo "render-icons: $out"
done
