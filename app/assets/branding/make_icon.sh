#!/usr/bin/env bash
# Draws the application icon (oskelu_icon.png, 512 x 512) with ImageMagick, and the
# splash's copies at the size it is drawn (120 px, and twice and three times that for
# dense screens), so that start-up decodes no more pixels than it shows.
# Run by hand after changing the drawing; the PNGs are kept in the repository.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
convert -size 512x512 -define gradient:direction=SouthEast gradient:'#5B6CFF-#17B8A6' -alpha set \
  \( -size 512x512 xc:none -fill white -draw "roundrectangle 16,16 495,495 112,112" \) \
  -compose DstIn -composite -compose Over \
  -fill none -stroke white -strokewidth 22 \
  -draw "stroke-linecap round stroke-linejoin round polyline 206,92 256,138 306,92" \
  -fill '#151A26' -draw "roundrectangle 96,138 416,374 44,44" \
  -fill white -stroke white -strokewidth 14 -draw "stroke-linejoin round polygon 228,208 228,304 310,256" \
  -stroke white -strokewidth 22 -draw "stroke-linecap round line 196,418 316,418" \
  -strip PNG32:oskelu_icon.png
for scale in 1 2 3; do
  suffix=""
  [ "$scale" -gt 1 ] && suffix="@${scale}x"
  convert oskelu_icon.png -filter Lanczos -resize $((120 * scale))x$((120 * scale)) -strip \
    "PNG32:oskelu_icon_120${suffix}.png"
done
