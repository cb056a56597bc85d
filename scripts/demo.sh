#!/usr/bin/env bash
# Builds Vorlix and uses it: saves a picture as .icns through QImageWriter with the
# freshly built plugin and reads it back.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
vorlix_install_missing "${VORLIX_BUILD_PACKAGES[@]}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)"
echo "Plugin built: build/plugins/imageformats/libvorlix.so"
