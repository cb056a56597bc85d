#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vorlix authors
# SPDX-License-Identifier: MIT
# The fuzz target's executions per second: fuzz/run.sh for SECONDS with one job, from
# an empty corpus (the seeds and the real-world corpus only), ROUNDS times for this
# tree and, when a revision is given, as often for that revision's own tree and
# fuzzer, the two taking turns; then the medians and their ratio. Each run has the
# machine to itself.
#
#   bench/fuzz_rate.sh [SECONDS] [REVISION] [ROUNDS]
#
# The rate varies from run to run with the inputs each run happens to gather, and it
# falls as a run goes on and its corpus gathers larger inputs: compare medians of runs
# of the same length only.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-120}
revision=${2:-}
rounds=${3:-3}
corpus=$(realpath -m "${VORLIX_CORPUS_DIR:-../shared/corpus}")

# The fuzzer is built with clang and its libFuzzer runtime.
source scripts/deps.sh
vorlix_install_missing "${VORLIX_BUILD_PACKAGES[@]}" "${VORLIX_FUZZ_PACKAGES[@]}"

# Prints the average executions per second of one run in the given tree.
rate() {
    rm -rf "$1/build-fuzz/fuzz-corpus"
    (cd "$1" && VORLIX_CORPUS_DIR="$corpus" fuzz/run.sh "$seconds" 1) 2>&1 \
        | sed -n 's/^stat::average_exec_per_sec: *//p'
}

median() {
    tr ' ' '\n' | sed '/^$/d' | sort -n | awk '{ v[NR] = $1 } END {
        print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

if [ -n "$revision" ]; then
    base=build-fuzz-rate-base
    git worktree remove --force "$base" 2>/dev/null || rm -rf "$base"
    git worktree add --detach "$base" "$revision" >/dev/null
    trap 'git worktree remove --force "'"$base"'"' EXIT
fi

before="" after=""
for ((round = 1; round <= rounds; ++round)); do
    if [ -n "$revision" ]; then
        r=$(rate "$base")
        echo "round $round, $(git rev-parse --short "$revision"): $r executions per second"
        before+=" $r"
    fi
    r=$(rate .)
    echo "round $round, this tree: $r executions per second"
    after+=" $r"
done

a=$(echo "$after" | median)
echo "this tree, median: $a executions per second"
if [ -n "$revision" ]; then
    b=$(echo "$before" | median)
    echo "$(git rev-parse --short "$revision"), median: $b executions per second"
    awk -v a="$a" -v b="$b" 'BEGIN { printf "ratio: %.2f\n", a / b }'
fi
