#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Vorlix authors
# SPDX-License-Identifier: MIT
"""JPEG 2000 decoding of every picture of jp2-pillow3.icns: the plugin's decoder
(bench_jpeg2000, OpenJPEG) and Pillow's (Image.open on the same stream bytes, then
load(); Debian's python3-pil, which uses the same library) side by side, medians of
the same number of rounds, in milliseconds. The two take turns, picture by picture,
five times over, so that both see the same load on the machine; the figures are the
medians of the five medians.

    bench/jpeg2000_vs_pillow.py BUILD_DIR [ROUNDS]

Pillow is run as a black box: only its public Image.open and load."""

import io
import os
import subprocess
import sys
import time

from PIL import Image

from icnsslots import icns_blocks


def streams(data):
    """The JPEG 2000 payloads of an ICNS file, by type code, in file order."""
    for code, payload in icns_blocks(data):
        if payload.startswith(b'\0\0\0\x0cjP  \r\n\x87\n') or payload.startswith(b'\xff\x4f\xff\x51'):
            yield code, payload


def pillow_median(payload, rounds):
    times = []
    for _ in range(rounds + 3):
        start = time.perf_counter()
        with Image.open(io.BytesIO(payload)) as image:
            image.load()
        times.append(time.perf_counter() - start)
    times = sorted(times[3:])
    return times[len(times) // 2] * 1000


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 41
    here = os.path.dirname(os.path.abspath(__file__))
    corpus = os.environ.get('VORLIX_CORPUS_DIR', os.path.join(here, '..', '..', 'shared', 'corpus'))
    with open(os.path.join(corpus, 'jp2-pillow3.icns'), 'rb') as f:
        data = f.read()

    bench = os.path.join(build, 'bench', 'bench_jpeg2000')
    turns = 5
    print(f'jp2-pillow3.icns, medians of {rounds} rounds, median of {turns} turns, ms '
          f'(Pillow {Image.__version__})')
    print(f'{"type":5} {"size":10} {"vorlix":>8} {"1 thread":>9} {"plugin":>8} {"Pillow":>8} '
          f'{"Pillow/vorlix":>14}')
    for code, payload in streams(data):
        ours, pillow = [], []
        for _ in range(turns):
            output = subprocess.run([bench, str(rounds), '--plain', code], check=True,
                                    capture_output=True, text=True).stdout.split()
            if len(output) != 5:
                sys.exit(' '.join(output) or 'bench_jpeg2000 printed nothing')
            ours.append(output)
            pillow.append(pillow_median(payload, rounds))
        size = ours[0][1]
        auto, single, plugin = (median([float(o[k]) for o in ours]) for k in (2, 3, 4))
        theirs = median(pillow)
        print(f'{code:5} {size:10} {auto:8.2f} {single:9.2f} {plugin:8.2f} {theirs:8.2f} '
              f'{theirs / auto:14.2f}')


def median(values):
    return sorted(values)[len(values) // 2]


if __name__ == '__main__':
    main()
