#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Vorlix authors
# SPDX-License-Identifier: MIT
"""Extracting every picture of icon files as PNG: the whole `vorlix extract` process
against the whole `icns2png -x` process (Debian's icnsutils, run as a black box),
file by file, in milliseconds per picture written. The two tools write different
numbers of pictures (icns2png reads neither ARGB nor most modern types), so each
one's time is divided by the pictures it wrote. The two take turns, ROUNDS times
over, into fresh folders, so that both see the same load and the same cold output
folder; the figures are medians. Last, all the files in one run of each tool, where
the start of the process (loading Qt: some 4 ms) counts only once.

    bench/extract_vs_icns2png.py BUILD_DIR [ROUNDS] [FILE.icns...]

Without files, every .icns file of the corpus (VORLIX_CORPUS_DIR, else
../shared/corpus beside the tree) that icns2png writes a picture of."""

import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def timed(command, folder):
    """Runs command into a fresh folder: seconds taken and pictures written."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    return seconds, len(glob.glob(os.path.join(folder, '*.png')))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    files = sys.argv[3:]
    if not files:
        here = os.path.dirname(os.path.abspath(__file__))
        corpus = os.environ.get('VORLIX_CORPUS_DIR',
                                os.path.join(here, '..', '..', 'shared', 'corpus'))
        files = sorted(glob.glob(os.path.join(corpus, '*.icns')))
    vorlix = os.path.join(build, 'tools', 'vorlix')
    icns2png = shutil.which('icns2png')
    if not icns2png:
        sys.exit('icns2png not found (Debian: icnsutils)')

    print(f'{"file":44} {"vorlix":>7} {"pics":>4} {"ms/pic":>7}  '
          f'{"icns2png":>8} {"pics":>4} {"ms/pic":>7}  {"ratio":>5}')
    totals = {'vorlix': [0.0, 0], 'icns2png': [0.0, 0]}
    ratios = []
    both = []  # the files that both tools write pictures of
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, 'out')
        for path in files:
            times = {'vorlix': [], 'icns2png': []}
            counts = {}
            for _ in range(rounds):
                for tool, command in (
                        ('vorlix', [vorlix, 'extract', '--force', '-o', out, path]),
                        ('icns2png', [icns2png, '-x', '-o', out, path])):
                    seconds, count = timed(command, out)
                    times[tool].append(seconds)
                    counts[tool] = count
            if counts['icns2png'] == 0 or counts['vorlix'] == 0:
                continue
            both.append(path)
            ms = {tool: statistics.median(times[tool]) * 1000 for tool in times}
            per = {tool: ms[tool] / counts[tool] for tool in ms}
            ratio = per['vorlix'] / per['icns2png']
            ratios.append(ratio)
            for tool in totals:
                totals[tool][0] += ms[tool]
                totals[tool][1] += counts[tool]
            print(f'{os.path.basename(path)[:44]:44} {ms["vorlix"]:7.1f} {counts["vorlix"]:4} '
                  f'{per["vorlix"]:7.2f}  {ms["icns2png"]:8.1f} {counts["icns2png"]:4} '
                  f'{per["icns2png"]:7.2f}  {ratio:5.2f}')
    if not ratios:
        sys.exit('no file that both tools extract')
    # Those files in one run of each tool, where starting the process counts once.
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, 'out')
        together = {'vorlix': [], 'icns2png': []}
        counts = {}
        for _ in range(rounds):
            for tool, command in (('vorlix', [vorlix, 'extract', '--force', '-o', out] + both),
                                  ('icns2png', [icns2png, '-x', '-o', out] + both)):
                seconds, count = timed(command, out)
                together[tool].append(seconds)
                counts[tool] = count
    one = {tool: statistics.median(together[tool]) * 1000 for tool in together}
    print(f'in one run each: vorlix {one["vorlix"]:.0f} ms for {counts["vorlix"]} pictures '
          f'({one["vorlix"] / counts["vorlix"]:.2f} ms each), icns2png {one["icns2png"]:.0f} ms '
          f'for {counts["icns2png"]} ({one["icns2png"] / counts["icns2png"]:.2f} ms each): '
          f'{one["vorlix"] / counts["vorlix"] / (one["icns2png"] / counts["icns2png"]):.2f} x '
          f'per picture')
    per = {tool: totals[tool][0] / totals[tool][1] for tool in totals}
    print(f'all {len(ratios)} files: vorlix {totals["vorlix"][0]:.0f} ms for '
          f'{totals["vorlix"][1]} pictures ({per["vorlix"]:.2f} ms each), icns2png '
          f'{totals["icns2png"][0]:.0f} ms for {totals["icns2png"][1]} ({per["icns2png"]:.2f} '
          f'ms each): {per["vorlix"] / per["icns2png"]:.2f} x per picture; per file median '
          f'{statistics.median(ratios):.2f} x, worst {max(ratios):.2f} x')


main()
