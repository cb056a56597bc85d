#!/usr/bin/env bash
# Builds Vorlix and uses it through the vorlix tool: draws a picture at six sizes, saves
# each as .icns through QImageWriter with the freshly built plugin, joins them into one
# icon family, then lists it, extracts its pictures and draws a contact sheet of it.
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

# Writes the blocks of an .icns file except its table of contents.
picture_blocks() {
    local file=$1 offset=8 size type length
    size=$(stat -c %s "$file")
    while [ "$offset" -lt "$size" ]; do
        type=$(dd if="$file" bs=1 skip="$offset" count=4 2>/dev/null)
        length=$(od -An -tu4 --endian=big -j $((offset + 4)) -N4 "$file" | tr -d ' ')
        [ "$type" = "TOC " ] || tail -c +$((offset + 1)) "$file" | head -c "$length"
        offset=$((offset + length))
    done
}

be32() {
    printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $(($1 >> 24 & 255)) $(($1 >> 16 & 255)) \
        $(($1 >> 8 & 255)) $(($1 & 255)))"
}

echo
echo "== vorlix convert: one .icns for each size"
for size in 16 32 64 128 256 512; do
    draw "$size" >"$demo/drawn/badge-$size.xpm"
    "$vorlix" convert "$demo/drawn/badge-$size.xpm" "$demo/drawn/badge-$size.icns"
done

# One family of all sizes, as icon files usually hold.
for size in 16 32 64 128 256 512; do
    picture_blocks "$demo/drawn/badge-$size.icns"
done >"$demo/body"
{
    printf icns
    be32 $(($(stat -c %s "$demo/body") + 8))
    cat "$demo/body"
} >"$demo/badge.icns"
rm "$demo/body"

echo
echo "== vorlix info"
"$vorlix" info "$demo/badge.icns"

echo
echo "== vorlix extract"
"$vorlix" extract "$demo/badge.icns" -o "$demo/pictures"

echo
echo "== vorlix sheet"
"$vorlix" sheet "$demo/badge.icns" "$demo/sheet.png"

echo
echo "Outputs in $demo/:"
echo "  drawn/      the drawn pictures (.xpm) and each converted to .icns"
echo "  badge.icns  all sizes joined into one icon family"
echo "  pictures/   every picture of badge.icns extracted as PNG"
echo "  sheet.png   all pictures of badge.icns side by side"
