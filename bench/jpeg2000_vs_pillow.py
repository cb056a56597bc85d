#!/usr/bin/python3
"""JPEG 2000 decoding of every picture of jp2-pillow3.icns: the plugin's decoder
(bench_jpeg2000, OpenJPEG) and Pillow's (Image.open on the same stream bytes, then
load(); Debian's python3-pil, which uses the same library) side by side, medians of
the same number of rounds, in milliseconds.

    bench/jpeg2000_vs_pillow.py BUILD_DIR [ROUNDS]

Pillow is run as a black box: only its public Image.open and load."""

import io
import os
import struct
import subprocess
import sys
import time

from PIL import Image


def streams(data):
    """The JPEG 2000 payloads of an ICNS file, by type code, in file order."""
    position = 8
    while position + 8 <= len(data):
        code, length = struct.unpack('>4sI', data[position:position + 8])
        if length < 8:
            break
        payload = data[position + 8:position + length]
        if payload.startswith(b'\0\0\0\x0cjP  \r\n\x87\n') or payload.startswith(b'\xff\x4f\xff\x51'):
            yield code.decode('latin-1'), payload
        position += length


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

    ours = {}
    output = subprocess.run([os.path.join(build, 'bench', 'bench_jpeg2000'), str(rounds), '--plain'],
                            check=True, capture_output=True, text=True).stdout
    for line in output.splitlines():
        fields = line.split()
        if len(fields) == 5:
            ours[fields[0]] = (fields[1], float(fields[2]), float(fields[3]), float(fields[4]))
    if not ours:
        sys.exit(output.strip() or 'bench_jpeg2000 printed nothing')

    print(f'jp2-pillow3.icns, medians of {rounds} rounds, ms (Pillow {Image.__version__})')
    print(f'{"type":5} {"size":10} {"vorlix":>8} {"1 thread":>9} {"plugin":>8} {"Pillow":>8} {"Pillow/vorlix":>14}')
    for code, payload in streams(data):
        if code not in ours:
            continue
        size, auto, single, plugin = ours[code]
        pillow = pillow_median(payload, rounds)
        print(f'{code:5} {size:10} {auto:8.2f} {single:9.2f} {plugin:8.2f} {pillow:8.2f} {pillow / auto:14.2f}')


if __name__ == '__main__':
    main()
