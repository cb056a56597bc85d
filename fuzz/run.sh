#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vorlix authors
# SPDX-License-Identifier: MIT
# Builds the fuzzer in build-fuzz, writes the seed files and fuzzes for the given
# number of seconds. Fails on any finding: a crash, a sanitizer report, a timeout, an
# allocation above the picture limit plus overhead, or a device that grew.
#
#   fuzz/run.sh SECONDS [JOBS]
#
# The corpus grows in build-fuzz/fuzz-corpus and is kept between runs; findings land
# in build-fuzz/findings. Replay one without the fuzzer:
#   build-fuzz/fuzz/vorlix_fuzz_replay build-fuzz/findings/crash-...
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:?usage: fuzz/run.sh SECONDS [JOBS]}
jobs=${2:-${VORLIX_FUZZ_JOBS:-1}}
dir=build-fuzz
corpus=${VORLIX_CORPUS_DIR:-../shared/corpus}

CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQT_MAJOR_VERSION="${VORLIX_FUZZ_QT:-5}" -DVORLIX_BUILD_FUZZER=ON -DVORLIX_BUILD_TESTS=OFF \
    -DVORLIX_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target vorlix_fuzz vorlix_fuzz_replay vorlix_fuzz_seeds

"$dir/fuzz/vorlix_fuzz_seeds" "$dir/fuzz-seeds"
mkdir -p "$dir/fuzz-corpus" "$dir/findings"
rm -f "$dir"/findings/*
inputs=("$dir/fuzz-corpus" "$dir/fuzz-seeds")
[ -d "$corpus" ] && inputs+=("$corpus") # read in place; new inputs go to fuzz-corpus

# 256 MiB is the largest picture the handler makes; one allocation beyond that plus
# some overhead is a finding, as is a process above 2 GiB.
#
# Some inputs take a thousand times longer than most: a few bytes may declare a
# picture of up to 1024 x 1024 pixels, which is decoded whatever is missing, and 64 KiB
# hold thousands of blocks that each log a warning. The schedule gives fast inputs more
# turns than slow ones, so that such inputs do not take up most of a run; in the same
# time it reaches more of the code (120 s from the seeds: coverage 1429 against about
# 1390 without it).
options=(-max_total_time="$seconds" -timeout=60 -report_slow_units=60 -rss_limit_mb=2048 -malloc_limit_mb=288
    -max_len=65536 -dict=fuzz/icns.dict -artifact_prefix="$dir/findings/"
    -entropic_scale_per_exec_time=1 -print_final_stats=1)
[ "$jobs" -gt 1 ] && options+=(-fork="$jobs")

status=0
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$dir/fuzz/vorlix_fuzz" "${options[@]}" "${inputs[@]}" || status=$?

findings=$(find "$dir/findings" -type f | wc -l)
if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
    echo "fuzzing failed (exit status $status, $findings finding(s) in $dir/findings)" >&2
    exit 1
fi
echo "fuzzing passed: ${seconds}s, no findings"
