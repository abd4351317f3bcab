#!/usr/bin/env bash
# Fetches the theme font (npm @fontsource/outfit, pinned) into .cache/fonts/outfit
# as TrueType files that Qt can load, with the font's licence beside them. The
# build bundles whatever it finds there; without it the default font is used.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
version="5.3.0"
layout=2  # bump when the files made from the package change
dest="${OSKELU_FONT_DIR:-$repo/.cache/fonts/outfit}"
weights=(400:Regular 500:Medium 600:SemiBold 700:Bold)

stamp="$dest/.version"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$version.$layout" ]; then
  exit 0
fi

# The font is optional: without it the program uses the default font, so a
# failure here warns and lets the set-up go on.
skip() {
  echo "fonts: $1; the build will use the default font" >&2
  exit 0
}
for tool in npm woff2_decompress; do
  command -v "$tool" >/dev/null || skip "$tool is missing"
done
py=/usr/bin/python3  # Debian's interpreter, which has python3-fonttools
"$py" -c 'import fontTools' 2>/dev/null || skip "python3-fonttools is missing"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
npm install --prefix "$work" --no-save --no-audit --no-fund --ignore-scripts \
  "@fontsource/outfit@$version" >/dev/null || skip "npm could not fetch @fontsource/outfit@$version"
pkg="$work/node_modules/@fontsource/outfit"

mkdir -p "$dest"
rm -f "$dest"/*.ttf
for entry in "${weights[@]}"; do
  weight="${entry%%:*}"
  style="${entry#*:}"
  for subset in latin latin-ext; do
    cp "$pkg/files/outfit-$subset-$weight-normal.woff2" "$work/$style-$subset.woff2"
    woff2_decompress "$work/$style-$subset.woff2" >/dev/null
  done
  # The web files split the alphabet in two subsets; one file per weight
  # holds both, so that Polish or Turkish text stays in one font. They also
  # carry the name of the variable master ("Outfit Thin"): each file gets the
  # family "Outfit" and its own style, so the font database matches by weight.
  "$py" - "$work/$style-latin.ttf" "$work/$style-latin-ext.ttf" "$dest/Outfit-$style.ttf" "$style" <<'PY'
import sys
from fontTools.merge import Merger
from fontTools.ttLib import TTFont
latin, extended, dst, style = sys.argv[1:5]
font = Merger().merge([latin, extended])
# Keep the source's dates (merging stamps the current time): same bytes on every run.
source_head = TTFont(latin)["head"]
font["head"].created = source_head.created
font["head"].modified = source_head.modified
font.recalcTimestamp = False
ribbi = style in ("Regular", "Bold")
legacy_family = "Outfit" if ribbi else f"Outfit {style}"
legacy_style = style if ribbi else "Regular"
names = {1: legacy_family, 2: legacy_style, 4: f"Outfit {style}", 6: f"Outfit-{style}",
         16: "Outfit", 17: style}
table = font["name"]
table.names = [n for n in table.names if n.nameID not in names]
for name_id, text in names.items():
    table.setName(text, name_id, 3, 1, 0x409)
    table.setName(text, name_id, 1, 0, 0)
font.save(dst)
PY
done
cp "$pkg/LICENSE" "$dest/OFL.txt"
echo "$version.$layout" > "$stamp"
echo "fonts: Outfit $version in $dest"
