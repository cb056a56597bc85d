#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vorlix authors
# SPDX-License-Identifier: MIT
# Builds Vorlix for Qt 5 and for Qt 6, with the benchmarks, and runs the tests of
# both. In CI (CI=true) or with --all it also runs them under AddressSanitizer with
# UndefinedBehaviorSanitizer and under ThreadSanitizer, and runs a short fuzzing pass.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh

all=false
if [ "${CI:-}" = true ] || [ "${1:-}" = --all ]; then
    all=true
fi

packages=("${VORLIX_BUILD_PACKAGES[@]}" "${VORLIX_KDE_PACKAGES[@]}" "${VORLIX_BENCH_PACKAGES[@]}"
    "${VORLIX_DESKTOP_PACKAGES[@]}" "${VORLIX_INTEROP_PACKAGES[@]}" "${VORLIX_LINT_PACKAGES[@]}")
$all && packages+=("${VORLIX_FUZZ_PACKAGES[@]}")
vorlix_install_missing "${packages[@]}"

jobs=$(nproc)

# Every file carries its licence and copyright (SPDX tags, or .reuse/dep5 for files
# that cannot hold a comment). Only a git checkout can be checked: reuse reads git's
# list of files.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "== licence information"
    reuse lint
fi

run_suite() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DVORLIX_BUILD_BENCHMARKS=ON "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

# The Qt 5 run keeps every corpus picture as PNG; the Qt 6 run must give the same
# pixels.
echo "== tests, Qt 5"
rm -rf build/tests/output
VORLIX_SAVE_PNG=1 run_suite build -DQT_MAJOR_VERSION=5
echo "== tests, Qt 6"
VORLIX_REFERENCE_PNG_DIR="$PWD/build/tests/output" run_suite build-qt6 -DQT_MAJOR_VERSION=6

# The Debian packages, made from builds of their own and checked unpacked.
if command -v dpkg-deb >/dev/null; then
    echo "== Debian packages"
    bash scripts/test-packages.sh
fi

if $all; then
    for qt in 5 6; do
        echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer, Qt $qt"
        # A debug build, so that the assertions of Qt's inline code (qBound's order of
        # its bounds, container indexes) are checked too.
        ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
            run_suite "build-asan-qt$qt" -DQT_MAJOR_VERSION=$qt -DVORLIX_SANITIZE=address,undefined \
            -DVORLIX_BUILD_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug

        echo "== concurrent readers and the encoder's threads under ThreadSanitizer, Qt $qt"
        # Qt itself is not instrumented; tests/tsan.supp lists, with reasons, the
        # hand-overs that happen entirely inside Qt.
        cmake -S . -B "build-tsan-qt$qt" -DCMAKE_BUILD_TYPE=Release -DQT_MAJOR_VERSION=$qt \
            -DVORLIX_SANITIZE=thread -DVORLIX_BUILD_BENCHMARKS=OFF >/dev/null
        cmake --build "build-tsan-qt$qt" -j "$jobs" --target vorlix tst_threads tst_pngencoder
        TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/tsan.supp" \
            ctest --test-dir "build-tsan-qt$qt" --output-on-failure -R '^tst_(threads|pngencoder)$'
    done

    echo "== fuzzing, bounded (Qt 5)"
    fuzz_jobs=$(( jobs / 2 > 4 ? 4 : (jobs / 2 > 0 ? jobs / 2 : 1) ))
    bash fuzz/run.sh "${VORLIX_FUZZ_SECONDS:-150}" "${VORLIX_FUZZ_JOBS:-$fuzz_jobs}"
fi
