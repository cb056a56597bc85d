#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vorlix authors
# SPDX-License-Identifier: MIT
# Makes the Debian packages into one folder (default: build-deb): the Qt 5 plugin
# package and the KDE thumbnailer package from a Qt 5 build, the Qt 6 plugin package
# and the vorlix tool package from a Qt 6 build. Install them with:
# sudo apt install ./build-deb/*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
vorlix_install_missing "${VORLIX_BUILD_PACKAGES[@]}" "${VORLIX_KDE_PACKAGES[@]}" \
    "${VORLIX_PACKAGE_BUILD_PACKAGES[@]}"

out=${1:-build-deb}
mkdir -p "$out"
out=$(cd "$out" && pwd)
jobs=${VORLIX_JOBS:-$(nproc)}
rm -f "$out"/*.deb

# Built as Debian builds its own packages: with all of its hardening flags (relro and
# bind-now included), and without a run path in the plugin (Qt's libraries lie on the
# system's library path).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
for qt in 5 6; do
    dir=$out/qt$qt
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DQT_MAJOR_VERSION=$qt \
        -DBUILD_TESTING=OFF -DVORLIX_BUILD_BENCHMARKS=OFF -DVORLIX_PLUGIN_RUNPATH= \
        -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
        -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" >/dev/null
    cmake --build "$dir" -j "$jobs"
    rm -rf "$dir/packages"
    cpack -G DEB --config "$dir/CPackConfig.cmake" -B "$dir/packages" >/dev/null
    mv "$dir"/packages/*.deb "$out"/
done
ls -1 "$out"/*.deb
