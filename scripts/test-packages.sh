#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vorlix authors
# SPDX-License-Identifier: MIT
# Makes the Debian packages (scripts/packages.sh) and checks them as a user gets them:
# what each one holds and needs, and that Qt 5 and Qt 6 programs read and write icon
# files with the plugins unpacked from them, the unpacked tool with its own plugin,
# and that the thumbnailers make thumbnails as KDE and the other file managers ask,
# as far as GNOME's and Xfce's thumbnail services themselves.
# Run by scripts/test.sh where dpkg-deb is present.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
vorlix_install_missing "${VORLIX_BUILD_PACKAGES[@]}" "${VORLIX_KDE_PACKAGES[@]}" \
    "${VORLIX_PACKAGE_BUILD_PACKAGES[@]}" "${VORLIX_THUMBNAIL_SERVICE_PACKAGES[@]}" man-db

out=${1:-build-deb}
bash scripts/packages.sh "$out"
out=$(cd "$out" && pwd)
jobs=${VORLIX_JOBS:-$(nproc)}
corpus=${VORLIX_CORPUS_DIR:-$PWD/../shared/corpus}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

version=$(sed -n 's/^project(Vorlix VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)-1
arch=$(dpkg --print-architecture)
declare -A deb plugins
for qt in 5 6; do
    deb[$qt]=$out/qt$qt-image-formats-plugin-vorlix_${version}_$arch.deb
done
deb[tool]=$out/vorlix_${version}_$arch.deb
deb[kio]=$out/kde-thumbnailer-vorlix_${version}_$arch.deb
plugins[5]=$(/usr/lib/qt5/bin/qmake -query QT_INSTALL_PLUGINS)
plugins[6]=$(qmake6 -query QT_INSTALL_PLUGINS)
[ "$(ls "$out"/*.deb | wc -l)" -eq 4 ] || fail "expected four packages in $out: $(ls "$out")"

# Contents: each file where it belongs, nothing outside /usr or under /usr/local,
# no file in two packages, so that all four install side by side.
files() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./|/|'; }
for key in 5 6 tool kio; do
    [ -f "${deb[$key]}" ] || { fail "missing ${deb[$key]}"; continue; }
    files "${deb[$key]}" >"$work/$key.files"
    grep -v '^/usr/' "$work/$key.files" && fail "$(basename "${deb[$key]}"): files outside /usr"
    grep '^/usr/local/' "$work/$key.files" && fail "$(basename "${deb[$key]}"): files under /usr/local"
    package=$(dpkg-deb -f "${deb[$key]}" Package)
    grep -qx "/usr/share/doc/$package/copyright" "$work/$key.files" || fail "$package: no copyright file"
done
for qt in 5 6; do
    grep -qx "${plugins[$qt]}/imageformats/libvorlix.so" "$work/$qt.files" ||
        fail "Qt $qt package: no plugin at ${plugins[$qt]}/imageformats"
    grep -qx "${plugins[$qt]}/iconengines/libvorlixicns.so" "$work/$qt.files" ||
        fail "Qt $qt package: no icon engine at ${plugins[$qt]}/iconengines"
done
for path in /usr/bin/vorlix /usr/share/man/man1/vorlix.1.gz /usr/share/thumbnailers/vorlix.thumbnailer \
    /usr/share/gnome/thumbnailers/vorlix.thumbnailer; do
    grep -qx "$path" "$work/tool.files" || fail "tool package: no $path"
done
grep -qx "${plugins[5]}/kf5/thumbcreator/vorlixthumbnail.so" "$work/kio.files" ||
    fail "KDE thumbnailer package: no thumbnailer at ${plugins[5]}/kf5/thumbcreator"
duplicates=$(sort "$work"/*.files | uniq -d)
[ -z "$duplicates" ] || fail "files in two packages: $duplicates"

# Dependencies: each plugin on its own Qt only, the tool on the plugin of the same
# build and version.
depends() { dpkg-deb -f "${deb[$1]}" Depends; }
[[ "$(depends 5)" == *libqt5gui5* && "$(depends 5)" != *libqt6* ]] || fail "Qt 5 plugin depends: $(depends 5)"
[[ "$(depends 6)" == *libqt6gui6* && "$(depends 6)" != *libqt5* ]] || fail "Qt 6 plugin depends: $(depends 6)"
[[ "$(depends tool)" == *"qt6-image-formats-plugin-vorlix (= $version)"* && "$(depends tool)" != *svg* ]] ||
    fail "tool depends: $(depends tool)"
# Qt's SVG image plugin, for pack's SVG sources, only recommended: the tool links no Qt SVG.
[ "$(dpkg-deb -f "${deb[tool]}" Recommends)" = libqt6svg6 ] ||
    fail "tool recommends: $(dpkg-deb -f "${deb[tool]}" Recommends)"
[[ "$(depends kio)" == *"qt5-image-formats-plugin-vorlix (= $version)"* && "$(depends kio)" == *libkf5kiogui5* &&
    "$(depends kio)" != *libqt6* ]] || fail "KDE thumbnailer depends: $(depends kio)"

# apt, simulating, finds every dependency among what the build installed already: it
# would install the four packages and nothing else, and remove nothing. Where they are
# installed already (as `apt install ./build-deb/*.deb` leaves them), it would install
# them again: simulated on the machine as it is and on a copy of dpkg's status that
# has the four installed.
cp /var/lib/dpkg/status "$work/status"
for key in 5 6 tool kio; do
    { echo; dpkg-deb -f "${deb[$key]}" | sed '/^Package:/a Status: install ok installed'; } >>"$work/status"
done
for status in /var/lib/dpkg/status "$work/status"; do
    simulation=$(apt-get -s -o Dir::State::status="$status" install --reinstall \
        "${deb[5]}" "${deb[6]}" "${deb[tool]}" "${deb[kio]}" 2>&1) || true
    installs=$(sed -n 's/^Inst \([^ ]*\).*/\1/p' <<<"$simulation" | sort | tr '\n' ' ')
    [ "$installs" = "kde-thumbnailer-vorlix qt5-image-formats-plugin-vorlix qt6-image-formats-plugin-vorlix vorlix " ] &&
        grep -q ' 0 to remove' <<<"$simulation" ||
        fail "apt would not install just the four packages ($status): $(grep -v '^Inst\|^Conf' <<<"$simulation" | tail -5)"
done

# dpkg installs all four into an empty root side by side, and removing them leaves
# nothing behind.
dpkg_root=$work/dpkg-root
mkdir -p "$dpkg_root/var/lib/dpkg/info" "$dpkg_root/var/lib/dpkg/updates"
touch "$dpkg_root/var/lib/dpkg/status"
in_root() { dpkg --root="$dpkg_root" --log=/dev/null --force-not-root --force-depends "$@" >/dev/null 2>&1; }
in_root -i "${deb[5]}" "${deb[6]}" "${deb[tool]}" "${deb[kio]}" || fail "dpkg does not install the four packages together"
in_root -P kde-thumbnailer-vorlix vorlix qt5-image-formats-plugin-vorlix qt6-image-formats-plugin-vorlix ||
    fail "dpkg does not remove them"
left=$(cd "$dpkg_root" && find . -mindepth 1 -not -path './var*')
[ -z "$left" ] || fail "left after removal: $left"

# Unpacked side by side into one root, as installing all four would lay them out.
root=$work/root
for key in 5 6 tool kio; do
    dpkg -x "${deb[$key]}" "$root"
done
for binary in "$root${plugins[5]}/imageformats/libvorlix.so" "$root${plugins[6]}/imageformats/libvorlix.so" \
    "$root${plugins[5]}/iconengines/libvorlixicns.so" "$root${plugins[6]}/iconengines/libvorlixicns.so" \
    "$root/usr/bin/vorlix" "$root${plugins[5]}/kf5/thumbcreator/vorlixthumbnail.so"; do
    file -b "$binary" | grep -q ', stripped' || fail "$binary is not stripped"
    readelf -d "$binary" | grep -qE '\((RPATH|RUNPATH)\)' && fail "$binary has a run path"
done

# Qt names every library it loads; the plugin must be the unpacked one, not one from
# a build or from Qt's own folder.
loads_unpacked_plugin() {
    local log=$1
    local loaded
    loaded=$(grep 'loaded library' "$log" | grep -o '"[^"]*libvorlix\.so"' | tr -d '"' | sort -u)
    [ -n "$loaded" ] && ! grep -qv "^$root/" <<<"$loaded"
}

if [ -f "$corpus/jp2-tk-2012.icns" ]; then
    input=$corpus/jp2-tk-2012.icns
else
    echo "Corpus not found at $corpus: the Qt programs write a drawn picture only"
    input=-
fi
for qt in 5 6; do
    probe=$work/probe-qt$qt
    cmake -S tests/package -B "$probe" -DQT_MAJOR_VERSION=$qt -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$probe" -j "$jobs" >/dev/null
    if ! QT_PLUGIN_PATH=$root${plugins[$qt]} QT_DEBUG_PLUGINS=1 "$probe/imagecopy" "$input" "$work/qt$qt.icns" \
        >"$work/qt$qt.out" 2>"$work/qt$qt.log"; then
        fail "Qt $qt program: $(grep imagecopy: "$work/qt$qt.log")"
    elif ! loads_unpacked_plugin "$work/qt$qt.log"; then
        fail "Qt $qt program did not load the unpacked plugin"
    else
        cat "$work/qt$qt.out"
    fi
done

# QIcon draws an icon file through the unpacked icon engine: the 48 px picture of
# the file, streamed under the engine's key.
if [ -f "$corpus/modern-basiliskii-2020.icns" ]; then
    for qt in 5 6; do
        probe=$work/probe-qt$qt
        if ! QT_PLUGIN_PATH=$root${plugins[$qt]} QT_DEBUG_PLUGINS=1 "$probe/iconpixmap" \
            "$corpus/modern-basiliskii-2020.icns" 48 >"$work/icon-qt$qt.out" 2>"$work/icon-qt$qt.log"; then
            fail "Qt $qt icon: $(grep iconpixmap: "$work/icon-qt$qt.log")"
        elif ! grep 'loaded library' "$work/icon-qt$qt.log" | grep -q "\"$root${plugins[$qt]}/iconengines/libvorlixicns.so\""; then
            fail "Qt $qt program did not load the unpacked icon engine"
        else
            grep -qx "icon icns 48x48" "$work/icon-qt$qt.out" || fail "Qt $qt icon: $(cat "$work/icon-qt$qt.out")"
        fi
    done
fi

# The unpacked tool finds the plugin beside itself, with nothing set, and reads what
# both programs wrote.
tool=$root/usr/bin/vorlix
"$tool" --version | grep -q "built for Qt 6" || fail "tool: $("$tool" --version)"
[ "$input" != - ] || input=$work/qt5.icns
if ! env -u QT_PLUGIN_PATH QT_DEBUG_PLUGINS=1 "$tool" convert "$input" "$work/tool.icns" \
    >"$work/tool.out" 2>"$work/tool.log"; then
    fail "tool convert: $(grep '^vorlix' "$work/tool.log")"
elif ! loads_unpacked_plugin "$work/tool.log"; then
    fail "the unpacked tool did not load the unpacked plugin"
fi
env -u QT_PLUGIN_PATH "$tool" info "$work/qt5.icns" "$work/qt6.icns" "$work/tool.icns" >/dev/null ||
    fail "tool info on the written files"

# The thumbnailer file's Exec line, run as a file manager runs it: the tool found on
# PATH as TryExec names it, %s, %i and %o filled in, the output made beforehand and
# held open, and the thumbnail read back through that descriptor, as Xfce's service
# reads it. IDLE's classic icon gives its 128 px picture (it32), not the 16 px one
# that comes first. GNOME's copy of the file is the same file.
thumbnailer=$root/usr/share/thumbnailers/vorlix.thumbnailer
cmp -s "$thumbnailer" "$root/usr/share/gnome/thumbnailers/vorlix.thumbnailer" ||
    fail "the two vorlix.thumbnailer files differ"
idle=$corpus/classic-python-idle.icns
[ -f "$idle" ] || idle=$work/qt5.icns
exec_line=$(sed -n 's/^Exec=//p' "$thumbnailer")
try_exec=$(sed -n 's/^TryExec=//p' "$thumbnailer")
PATH=$root/usr/bin:$PATH command -v "$try_exec" | grep -qx "$root/usr/bin/vorlix" || fail "TryExec $try_exec not found"
read -r -a words <<<"$exec_line"
for i in "${!words[@]}"; do
    case ${words[$i]} in
    %s) words[$i]=256 ;;
    %i) words[$i]=$idle ;;
    %o) words[$i]=$work/thumbnail.png ;;
    esac
done
exec 3<>"$work/thumbnail.png"
if ! env -u QT_PLUGIN_PATH PATH="$root/usr/bin:$PATH" "${words[@]}" >"$work/thumbnail.out" 2>&1; then
    fail "thumbnailer Exec line: $(cat "$work/thumbnail.out")"
else
    expected="PNG image data, 128 x 128"
    [ "$idle" = "$work/qt5.icns" ] && expected="PNG image data"
    file -bL /dev/fd/3 | grep -q "$expected" || fail "thumbnail, read through the open file: $(file -bL /dev/fd/3)"
fi
exec 3<&-

# The desktops' own thumbnail services, on every corpus file.
inputs=("$corpus"/*.icns)
[ -f "${inputs[0]}" ] || inputs=("$work/qt5.icns")
# Xfce's tumblerd, started on a bus of its own, with the unpacked share and bin first.
tumblerd=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/tumbler-1/tumblerd
if [ -x "$tumblerd" ] && command -v dbus-run-session >/dev/null; then
    XDG_DATA_DIRS=$root/usr/share:/usr/share PATH=$root/usr/bin:$PATH XDG_CACHE_HOME=$work/tumbler/cache \
        XDG_CONFIG_HOME=$work/tumbler/config dbus-run-session -- \
        /usr/bin/python3 tests/package/thumbnailers.py tumbler "$root" "${inputs[@]}" >"$work/tumbler.log" 2>&1 ||
        fail "tumblerd does not give the tool's thumbnails: $(grep -E '^(FAIL|Traceback)' -A3 "$work/tumbler.log")"
    grep '^tumblerd:' "$work/tumbler.log" || true
else
    echo "tumbler not installed: its thumbnails not checked"
fi
# GNOME's thumbnail factory runs thumbnailers in a sandbox that shows them /usr only:
# the unpacked tree is laid over /usr in a mount namespace of this check's own, where
# the factory sees the packages as installed and nothing else on the machine does.
if [ "$(id -u)" -ne 0 ]; then
    echo "Not root: GNOME's thumbnail factory not run on the packages"
else
    unshare --mount --propagation private sh -c 'mount -t overlay vorlix -o "lowerdir=$0/usr:/usr" /usr &&
        exec /usr/bin/python3 "$@"' "$root" tests/package/thumbnailers.py gnome "$root" "${inputs[@]}" \
        >"$work/gnome.log" 2>&1 ||
        fail "GNOME's thumbnail factory does not choose vorlix.thumbnailer: $(grep -E '^(FAIL|Traceback)' -A3 "$work/gnome.log")"
    grep '^GnomeDesktop' "$work/gnome.log" || true
fi

# KDE's PreviewJob, as Dolphin runs it, gets the unpacked thumbnailer's thumbnail (its
# worker runs headless, started without a session, with a cache of its own).
probe=$work/probe-qt5
if [ -x "$probe/previewjob" ]; then
    if ! QT_PLUGIN_PATH=$root${plugins[5]} QT_QPA_PLATFORM=offscreen KDE_FORK_SLAVES=1 \
        XDG_CACHE_HOME=$work/xdg/cache XDG_CONFIG_HOME=$work/xdg/config \
        "$probe/previewjob" "$idle" 256 >"$work/preview.out" 2>"$work/preview.log"; then
        fail "PreviewJob: $(grep previewjob: "$work/preview.log")"
    else
        grep -qx "thumbnailer $root${plugins[5]}/kf5/thumbcreator/vorlixthumbnail.so" "$work/preview.out" ||
            fail "PreviewJob does not find the unpacked thumbnailer: $(cat "$work/preview.out")"
        [ "$idle" = "$work/qt5.icns" ] || grep -qx "preview 128x128" "$work/preview.out" ||
            fail "PreviewJob preview: $(cat "$work/preview.out")"
    fi
else
    fail "no PreviewJob probe: KIO's development files missing"
fi

# The manual page formats without a warning.
if ! LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l -P cat "$root/usr/share/man/man1/vorlix.1.gz" >"$work/man.txt" 2>"$work/man.err" ||
    [ -s "$work/man.err" ] || ! grep -q 'vorlix extract' "$work/man.txt"; then
    fail "man page: $(cat "$work/man.err")"
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures package checks failed"
    exit 1
fi
echo "Packages checked: $(cd "$out" && echo *.deb)"
