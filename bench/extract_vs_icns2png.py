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
the start of the process (loading Qt: some 4 ms) counts only once. With --before, a
second build of vorlix (an older commit) takes its turns too, so that a change is
measured before and after in the same run.

    bench/extract_vs_icns2png.py [--before OLD_BUILD_DIR] BUILD_DIR [ROUNDS] [FILE.icns...]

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
    args = sys.argv[1:]
    before = None
    if len(args) >= 2 and args[0] == '--before':
        before = os.path.join(args[1], 'tools', 'vorlix')
        args = args[2:]
    if not args:
        sys.exit(__doc__)
    build = args[0]
    rounds = int(args[1]) if len(args) > 1 else 5
    files = args[2:]
    if not files:
        here = os.path.dirname(os.path.abspath(__file__))
        corpus = os.environ.get('VORLIX_CORPUS_DIR',
                                os.path.join(here, '..', '..', 'shared', 'corpus'))
        files = sorted(glob.glob(os.path.join(corpus, '*.icns')))
    vorlix = os.path.join(build, 'tools', 'vorlix')
    icns2png = shutil.which('icns2png')
    if not icns2png:
        sys.exit('icns2png not found (Debian: icnsutils)')
    tools = {'vorlix': vorlix, 'icns2png': icns2png}
    if before:
        tools['before'] = before

    def commands(out, paths):
        """Each tool's command line, in the order they take turns."""
        lines = [(tool, [path, 'extract', '--force', '-o', out] + paths)
                 for tool, path in tools.items() if tool != 'icns2png']
        return lines + [('icns2png', [icns2png, '-x', '-o', out] + paths)]

    print(f'{"file":44} {"vorlix":>7} {"pics":>4} {"ms/pic":>7}  '
          f'{"icns2png":>8} {"pics":>4} {"ms/pic":>7}  {"ratio":>5}'
          + (f'  {"before":>7} {"ratio":>5}' if before else ''))
    totals = {tool: [0.0, 0] for tool in tools}
    ratios = []
    before_ratios = []
    bare = os.path.join(build, 'bench', 'bare_qt')
    starts = []
    both = []  # the files that both tools write pictures of
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, 'out')
        for path in files:
            times = {tool: [] for tool in tools}
            counts = {}
            for _ in range(rounds):
                for tool, command in commands(out, [path]):
                    seconds, count = timed(command, out)
                    times[tool].append(seconds)
                    counts[tool] = count
                # What any process linking Qt Core and Gui costs before it does
                # anything, in the same turns.
                if os.path.exists(bare):
                    start = time.perf_counter()
                    subprocess.run([bare])
                    starts.append(time.perf_counter() - start)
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
            line = (f'{os.path.basename(path)[:44]:44} {ms["vorlix"]:7.1f} {counts["vorlix"]:4} '
                    f'{per["vorlix"]:7.2f}  {ms["icns2png"]:8.1f} {counts["icns2png"]:4} '
                    f'{per["icns2png"]:7.2f}  {ratio:5.2f}')
            if before:
                before_ratios.append(per['before'] / per['icns2png'])
                line += f'  {ms["before"]:7.1f} {before_ratios[-1]:5.2f}'
            print(line)
    if not ratios:
        sys.exit('no file that both tools extract')
    # Those files in one run of each tool, where starting the process counts once.
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, 'out')
        together = {tool: [] for tool in tools}
        counts = {}
        for _ in range(rounds):
            for tool, command in commands(out, both):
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


    if starts:
        print(f'a process that links Qt Core and Gui and returns: '
              f'{statistics.median(starts) * 1000:.1f} ms')
    if before:
        print(f'before: in one run {one["before"]:.0f} ms for {counts["before"]} pictures '
              f'({one["before"] / counts["before"]:.2f} ms each); all files '
              f'{totals["before"][0]:.0f} ms for {totals["before"][1]} pictures '
              f'({totals["before"][0] / totals["before"][1]:.2f} ms each); per file median '
              f'{statistics.median(before_ratios):.2f} x, worst {max(before_ratios):.2f} x')


main()
