#!/usr/bin/env bash
# The desktop's SVG icon draws the window icon's picture: rendered at the size of the largest
# exported PNG, the two differ by little more than anti-aliasing.
# usage: svg_matches_window_icon.sh SVG PNG [MOST_RMSE]
set -euo pipefail
svg=$1 png=$2 most=${3:-0.06}
command -v convert >/dev/null || { echo "skipped: ImageMagick is missing"; exit 77; }

size=$(identify -format '%w' "$png")
rendered=$(mktemp --suffix=.png)
trap 'rm -f "$rendered"' EXIT
convert -background none "$svg" -resize "${size}x${size}" "png32:$rendered"
# compare prints the root mean square difference, normalised to 0..1, in brackets; its exit
# status only says whether the images differ at all.
difference=$(compare -metric RMSE "$rendered" "$png" null: 2>&1 | sed 's/.*(\(.*\))/\1/' || true)
echo "RMSE of the SVG against the window icon at $size px: $difference"
awk -v d="$difference" -v most="$most" 'BEGIN { exit !(d < most) }'
