# SPDX-FileCopyrightText: 2026 The Vorlix authors
# SPDX-License-Identifier: MIT
# Installs the Debian packages that the build needs and that are missing. Sourced by
# the other scripts; takes the package names as arguments.
vorlix_install_missing() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "ok installed" || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# libdeflate computes the PNG checksums (zlib does without it, and inflates PNG text).
# vorlix pack draws SVG pictures through Qt's SVG image plugin (libqt5svg5, libqt6svg6,
# which the -dev packages bring); its tests draw the renders they expect with Qt SVG.
VORLIX_BUILD_PACKAGES=(qtbase5-dev qtbase5-dev-tools qt6-base-dev qt6-base-dev-tools libopenjp2-7-dev
    libdeflate-dev zlib1g-dev pkg-config cmake g++ make libqt5svg5-dev qt6-svg-dev)
# The KDE thumbnailer builds against KIO's development files; its test runs a real
# KIO::PreviewJob, whose thumbnail worker comes with kio-extras. Neither brings a Qt
# image plugin for icons.
VORLIX_KDE_PACKAGES=(libkf5kio-dev kio-extras)
# The benchmarks read side by side with gdk-pixbuf (bench_compare) and libicns
# (bench_libicns) where they are there; bench/extract_vs_icns2png.py times icnsutils'
# icns2png beside vorlix extract, and bench/thumbnail_processes.py weighs whole
# processes with gdk-pixbuf's thumbnailer and GNU time.
VORLIX_BENCH_PACKAGES=(libgdk-pixbuf-2.0-dev libicns-dev icnsutils libgdk-pixbuf2.0-bin time)
# A QListWidget shows an icon file's desktop icon on a virtual X server (xvfb-run,
# which runs xauth).
VORLIX_DESKTOP_PACKAGES=(xvfb xauth)
# The interop test reads the writer's files with Pillow and with libicns's icns2png,
# each run as a program (gdk-pixbuf comes with the bench packages).
VORLIX_INTEROP_PACKAGES=(python3-pil icnsutils)
# Every file of the tree states its licence; reuse checks that.
VORLIX_LINT_PACKAGES=(reuse)
# The sanitizer runs and the fuzzer build with clang and its fuzzer runtime.
VORLIX_FUZZ_PACKAGES=(clang libclang-rt-14-dev)
# The package test runs the desktops' own thumbnail services on the unpacked packages:
# GNOME's thumbnail factory through Python (GnomeDesktop 3.0 and 4.0, and bubblewrap,
# its sandbox), gdk-pixbuf's thumbnailer beside ours, and Xfce's tumblerd on a
# private session bus. None of them brings a Qt image plugin.
VORLIX_THUMBNAIL_SERVICE_PACKAGES=(python3-gi gir1.2-gdkpixbuf-2.0 gir1.2-gnomedesktop-3.0 gir1.2-gnomedesktop-4.0
    bubblewrap libgdk-pixbuf2.0-bin tumbler dbus-daemon)
# What making the Debian packages needs beyond the build: dpkg-shlibdeps and
# dpkg-buildflags (dpkg-dev), and file, with which CPack finds the binaries.
VORLIX_PACKAGE_BUILD_PACKAGES=(dpkg-dev file)
