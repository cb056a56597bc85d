#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vorlix authors
# SPDX-License-Identifier: MIT
# Builds the fuzzers in build-fuzz, writes the seed files and fuzzes for the given
# number of seconds: two fifths of them the handler over whole ICNS files, a fifth
# each the PNG decoder against Qt's PNG reader, the inflater against zlib, and the
# family writer read back by the handler and Qt's PNG reader. Fails on any finding: a
# crash, a sanitizer report, a timeout, an allocation above the picture limit plus
# overhead, a device that grew, a picture that differs from Qt's, an inflated stream
# that differs from zlib's, or a written picture that reads back otherwise.
#
#   fuzz/run.sh SECONDS [JOBS]
#
# The corpora grow in build-fuzz/fuzz-corpus, build-fuzz/fuzz-png-corpus,
# build-fuzz/fuzz-inflate-corpus and build-fuzz/fuzz-writer-corpus and are kept
# between runs; findings land in build-fuzz/findings. Replay one without the fuzzer:
#   build-fuzz/fuzz/vorlix_fuzz_replay build-fuzz/findings/crash-...
#   build-fuzz/fuzz/vorlix_fuzz_png_replay build-fuzz/findings/png-crash-...
#   build-fuzz/fuzz/vorlix_fuzz_inflate_replay build-fuzz/findings/inflate-crash-...
#   build-fuzz/fuzz/vorlix_fuzz_writer_replay build-fuzz/findings/writer-crash-...
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:?usage: fuzz/run.sh SECONDS [JOBS]}
jobs=${2:-${VORLIX_FUZZ_JOBS:-1}}
dir=build-fuzz
corpus=${VORLIX_CORPUS_DIR:-../shared/corpus}

CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQT_MAJOR_VERSION="${VORLIX_FUZZ_QT:-5}" -DVORLIX_BUILD_FUZZER=ON -DBUILD_TESTING=OFF \
    -DVORLIX_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target vorlix_fuzz vorlix_fuzz_replay vorlix_fuzz_seeds \
    vorlix_fuzz_png vorlix_fuzz_png_replay vorlix_fuzz_png_seeds vorlix_fuzz_inflate \
    vorlix_fuzz_inflate_replay vorlix_fuzz_inflate_seeds vorlix_fuzz_writer \
    vorlix_fuzz_writer_replay

"$dir/fuzz/vorlix_fuzz_seeds" "$dir/fuzz-seeds"
png_corpus_args=()
[ -d "$corpus" ] && png_corpus_args=("$corpus")
QT_QPA_PLATFORM=offscreen "$dir/fuzz/vorlix_fuzz_png_seeds" "$dir/fuzz-png-seeds" "${png_corpus_args[@]}"
"$dir/fuzz/vorlix_fuzz_inflate_seeds" "$dir/fuzz-inflate-seeds"
mkdir -p "$dir/fuzz-corpus" "$dir/fuzz-png-corpus" "$dir/fuzz-inflate-corpus" \
    "$dir/fuzz-writer-corpus" "$dir/findings"
rm -f "$dir"/findings/*
inputs=("$dir/fuzz-corpus" "$dir/fuzz-seeds")
[ -d "$corpus" ] && inputs+=("$corpus") # read in place; new inputs go to fuzz-corpus
png_seconds=$(( seconds / 5 > 0 ? seconds / 5 : 1 ))
inflate_seconds=$png_seconds
writer_seconds=$png_seconds
icns_seconds=$(( seconds - 3 * png_seconds > 0 ? seconds - 3 * png_seconds : 1 ))

# 256 MiB is the largest picture the handler makes; one allocation beyond that plus
# some overhead is a finding, as is a process above 2 GiB.
#
# Some inputs take a thousand times longer than most: a few bytes may declare a
# picture of up to 1024 x 1024 pixels, which is decoded whatever is missing, and 64 KiB
# hold thousands of blocks that each log a warning. The schedule gives fast inputs more
# turns than slow ones, so that such inputs do not take up most of a run; in the same
# time it reaches more of the code (120 s from the seeds: coverage 1429 against about
# 1390 without it).
options=(-timeout=60 -report_slow_units=60 -rss_limit_mb=2048 -malloc_limit_mb=288
    -max_len=65536 -entropic_scale_per_exec_time=1 -print_final_stats=1)
[ "$jobs" -gt 1 ] && options+=(-fork="$jobs")

status=0
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$dir/fuzz/vorlix_fuzz" "${options[@]}" -max_total_time="$icns_seconds" -dict=fuzz/icns.dict \
    -artifact_prefix="$dir/findings/" "${inputs[@]}" || status=$?
# The PNG target: streams of up to 64 KiB, mostly far shorter.
[ "$status" -eq 0 ] && { QT_QPA_PLATFORM=offscreen "$dir/fuzz/vorlix_fuzz_png" "${options[@]}" \
    -max_total_time="$png_seconds" -artifact_prefix="$dir/findings/png-" \
    "$dir/fuzz-png-corpus" "$dir/fuzz-png-seeds" || status=$?; }
# The inflater target: streams of up to 64 KiB that inflate to at most 1 MiB.
[ "$status" -eq 0 ] && { "$dir/fuzz/vorlix_fuzz_inflate" "${options[@]}" \
    -max_total_time="$inflate_seconds" -artifact_prefix="$dir/findings/inflate-" \
    "$dir/fuzz-inflate-corpus" "$dir/fuzz-inflate-seeds" || status=$?; }
# The writer target: inputs of up to 4 KiB are enough to fill pictures of any kind.
[ "$status" -eq 0 ] && { QT_QPA_PLATFORM=offscreen "$dir/fuzz/vorlix_fuzz_writer" \
    "${options[@]}" -max_len=4096 -max_total_time="$writer_seconds" \
    -artifact_prefix="$dir/findings/writer-" "$dir/fuzz-writer-corpus" || status=$?; }

findings=$(find "$dir/findings" -type f | wc -l)
if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
    echo "fuzzing failed (exit status $status, $findings finding(s) in $dir/findings)" >&2
    exit 1
fi
echo "fuzzing passed: ${seconds}s, no findings"
