#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vorlix authors
# SPDX-License-Identifier: MIT
# Builds Vorlix and uses it through the vorlix tool: draws a picture at six sizes, saves
# each as .icns through QImageWriter with the freshly built plugin, packs the drawings
# into one app icon, then lists it, extracts its pictures, turns it into an .iconset
# folder and back, and draws a contact sheet of it; then packs the same badge from an
# SVG drawing, rendered at each slot's size, with a plainer drawing for small sizes.
# Everything it makes goes to build/demo/ (or $VORLIX_BUILD_DIR/demo/).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
vorlix_install_missing "${VORLIX_BUILD_PACKAGES[@]}"
build=${VORLIX_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)"
echo "Plugin built: $build/plugins/imageformats/libvorlix.so"
echo "Tool built:   $build/tools/vorlix"

vorlix=$build/tools/vorlix
demo=$build/demo
rm -rf "$demo"
mkdir -p "$demo/drawn"

# A round badge with a transparent surround, as an XPM picture (which Qt reads without
# any plugin): a dark ring, a red-to-orange gradient and a white diamond.
draw() {
    awk -v n="$1" 'BEGIN {
        printf "/* XPM */\nstatic char *badge[] = {\n\"%d %d 19 1\",\n", n, n
        print "\"  c None\","
        print "\". c #1D3557\","
        print "\"W c #F1FAEE\","
        for (i = 0; i < 16; i++)
            printf "\"%c c #%02X%02X%02X\",\n", 97 + i, 230, 57 + i * 10, 70 + i * 4
        for (y = 0; y < n; y++) {
            row = ""
            for (x = 0; x < n; x++) {
                dx = (x + 0.5) / n * 2 - 1
                dy = (y + 0.5) / n * 2 - 1
                r = sqrt(dx * dx + dy * dy)
                if (r > 0.96) c = " "
                else if (r > 0.8) c = "."
                else if ((dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy) < 0.4) c = "W"
                else c = sprintf("%c", 97 + int((dy + 1) / 2 * 15.99))
                row = row c
            }
            printf "\"%s\"%s\n", row, (y < n - 1 ? "," : "")
        }
        print "};"
    }'
}

echo
echo "== vorlix convert: one .icns for each size, through Qt's image writer"
for size in 16 32 64 128 256 512; do
    draw "$size" >"$demo/drawn/badge-$size.xpm"
    "$vorlix" convert "$demo/drawn/badge-$size.xpm" "$demo/drawn/badge-$size.icns"
done

# One app icon of all sizes: each drawing fills the slots of its size, the largest is
# scaled down to any slot left, and the classic pictures of old systems come along.
echo
echo "== vorlix pack: one app icon from the six drawings"
"$vorlix" pack --classic -o "$demo/badge.icns" "$demo"/drawn/badge-*.xpm

echo
echo "== vorlix info"
"$vorlix" info "$demo/badge.icns"

echo
echo "== vorlix extract"
"$vorlix" extract "$demo/badge.icns" -o "$demo/pictures"

echo
echo "== vorlix iconset: the app icon as an .iconset folder, and packed back"
"$vorlix" iconset -o "$demo/badge.iconset" "$demo/badge.icns"
"$vorlix" pack -o "$demo/badge-from-iconset.icns" "$demo/badge.iconset"

echo
echo "== vorlix sheet"
"$vorlix" sheet "$demo/badge.icns" "$demo/sheet.png"

# The badge as a vector drawing, and a plainer one for 32 pixels and less (a thicker
# ring, no gradient, a larger diamond), as designers draw small icons: every slot is
# rendered at its own size, sharp where a scaled-down picture would be blurred.
cat >"$demo/drawn/badge.svg" <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64">
  <defs>
    <linearGradient id="fill" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#E63946"/>
      <stop offset="1" stop-color="#E6CF82"/>
    </linearGradient>
  </defs>
  <circle cx="32" cy="32" r="30.7" fill="#1D3557"/>
  <circle cx="32" cy="32" r="25.6" fill="url(#fill)"/>
  <polygon points="32,19.2 44.8,32 32,44.8 19.2,32" fill="#F1FAEE"/>
</svg>
SVG
cat >"$demo/drawn/badge-small.svg" <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16">
  <circle cx="8" cy="8" r="7.5" fill="#1D3557"/>
  <circle cx="8" cy="8" r="5.5" fill="#E63946"/>
  <polygon points="8,4 12,8 8,12 4,8" fill="#F1FAEE"/>
</svg>
SVG
echo
echo "== vorlix pack: the badge from its SVG drawings (--small for 32 px and less)"
"$vorlix" pack --classic -o "$demo/badge-vector.icns" "$demo/drawn/badge.svg" \
    --small "$demo/drawn/badge-small.svg"
"$vorlix" sheet "$demo/badge-vector.icns" "$demo/sheet-vector.png"

echo
echo "Outputs in $demo/:"
echo "  drawn/      the drawn pictures (.xpm) and each converted to .icns, and the"
echo "              SVG drawings (badge.svg, badge-small.svg)"
echo "  badge.icns  the app icon packed from the drawings"
echo "  badge.iconset/, badge-from-iconset.icns"
echo "              the app icon as an .iconset folder, and that folder packed again"
echo "  pictures/   every picture of badge.icns extracted as PNG"
echo "  sheet.png   all pictures of badge.icns side by side"
echo "  badge-vector.icns, sheet-vector.png"
echo "              the app icon packed from the SVG drawings, and its pictures"
