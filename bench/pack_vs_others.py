#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Vorlix authors
# SPDX-License-Identifier: MIT
"""Making an app icon from one 1024 px picture: `vorlix pack` (and `vorlix pack
--smallest`), Pillow's ICNS writer (Image.save(..., 'ICNS') in a process of its own)
and png2icons (npm, where node and the package are there), side by side on two
pictures made here: a flat-colour "logo" and a noisy "photo", both with alpha. Each
writer runs as a whole process, the median of ROUNDS runs, in turn with the others so
that all see the same load; with --one-core every process is bound to one core
(taskset -c 0). Bytes are the PNG payloads of the slots both the writer and Pillow
write, and the ratio is to Pillow's; the whole file's bytes follow.

    bench/pack_vs_others.py VORLIX_TOOL [ROUNDS] [--one-core] [--png2icons DIR]
                            [--baseline OTHER_TOOL]

DIR is a folder with node_modules/png2icons (e.g. `npm install png2icons` in a scratch
folder). OTHER_TOOL, another build of vorlix (say, of the commit before a change), runs
`pack` in the same rounds, so that both builds are measured under the same load.
Pillow and png2icons are run as black boxes: only their public entry points."""

import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

from PIL import Image, ImageDraw

from icnsslots import png_slots, take_option


def logo():
    """Flat colours on a rounded square, transparent around it."""
    image = Image.new('RGBA', (1024, 1024), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle((64, 64, 960, 960), radius=180, fill=(36, 99, 235, 255))
    draw.ellipse((260, 220, 764, 724), fill=(250, 204, 21, 255))
    draw.polygon([(512, 330), (660, 640), (364, 640)], fill=(220, 38, 38, 255))
    draw.rectangle((300, 770, 724, 830), fill=(255, 255, 255, 255))
    return image


def photo():
    """Smooth colour gradients under noise, on a rounded square with a soft edge."""
    rng = random.Random(7)
    noise = rng.randbytes(1024 * 1024 * 3)
    pixels = bytearray(1024 * 1024 * 4)
    for y in range(1024):
        for x in range(1024):
            i = (y * 1024 + x)
            r = (x * 200 // 1024) + 30 + (noise[3 * i] % 24) - 12
            g = (y * 180 // 1024) + 40 + (noise[3 * i + 1] % 24) - 12
            b = ((x + y) * 100 // 2048) + 80 + (noise[3 * i + 2] % 24) - 12
            pixels[4 * i:4 * i + 3] = bytes((r, g, b))
            pixels[4 * i + 3] = 255
    image = Image.frombytes('RGBA', (1024, 1024), bytes(pixels))
    mask = Image.new('L', (1024, 1024), 0)
    ImageDraw.Draw(mask).rounded_rectangle((40, 40, 984, 984), radius=200, fill=255)
    image.putalpha(mask)
    return image


def png_slots_of(path):
    """The PNG payloads of an ICNS file, by type code."""
    with open(path, 'rb') as f:
        return png_slots(f.read())


def timed(command, one_core):
    if one_core:
        command = ['taskset', '-c', '0'] + command
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    args = sys.argv[1:]
    one_core = '--one-core' in args
    args = [a for a in args if a != '--one-core']
    png2icons = take_option(args, '--png2icons')
    baseline = take_option(args, '--baseline')
    if not args:
        sys.exit(__doc__)
    tool = args[0]
    rounds = int(args[1]) if len(args) > 1 else 5
    if png2icons and not os.path.isdir(os.path.join(png2icons, 'node_modules', 'png2icons')):
        png2icons = None
    work = tempfile.mkdtemp(prefix='vorlix-pack-bench-')
    env = dict(os.environ, QT_QPA_PLATFORM='offscreen')
    os.environ.update(env)
    print('%-22s %-36s %-36s' % ('writer', 'logo: s / PNG bytes (ratio) / file', 'photo: s / PNG bytes (ratio) / file'))
    results = {}
    for name, make in (('logo', logo), ('photo', photo)):
        source = os.path.join(work, name + '.png')
        make().save(source)
        writers = {
            'vorlix pack': [tool, 'pack', '--force', '-o', os.path.join(work, name + '-v.icns'), source],
            'vorlix pack --smallest': [tool, 'pack', '--smallest', '--force', '-o',
                                       os.path.join(work, name + '-s.icns'), source],
            'Pillow': [sys.executable, '-c',
                       'import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2], "ICNS")',
                       source, os.path.join(work, name + '-p.icns')],
        }
        if baseline:
            writers['baseline pack'] = [baseline, 'pack', '--force', '-o',
                                        os.path.join(work, name + '-b.icns'), source]
        if png2icons:
            script = ('const p=require("png2icons"),f=require("fs");'
                      'f.writeFileSync(process.argv[2],p.createICNS(f.readFileSync(process.argv[1]),p.BILINEAR,0));')
            writers['png2icons'] = ['node', '-e', script, source, os.path.join(work, name + '-n.icns')]
            env['NODE_PATH'] = os.path.join(png2icons, 'node_modules')
            os.environ['NODE_PATH'] = env['NODE_PATH']
        times = {w: [] for w in writers}
        for _ in range(rounds):
            for writer, command in writers.items():
                times[writer].append(timed(command, one_core))
        pillow = png_slots_of(os.path.join(work, name + '-p.icns'))
        outputs = {'vorlix pack': '-v', 'vorlix pack --smallest': '-s', 'Pillow': '-p', 'png2icons': '-n',
                   'baseline pack': '-b'}
        for writer in writers:
            slots = png_slots_of(os.path.join(work, name + outputs[writer] + '.icns'))
            common = [t for t in slots if t in pillow]
            own = sum(slots[t] for t in common)
            theirs = sum(pillow[t] for t in common)
            ratio = own / theirs if theirs else float('nan')
            size = os.path.getsize(os.path.join(work, name + outputs[writer] + '.icns'))
            results.setdefault(writer, {})[name] = (statistics.median(times[writer]), own, ratio, size)
    for writer, figures in results.items():
        cells = ['%.3f / %d (%.3f) / %d' % figures[n] for n in ('logo', 'photo')]
        print('%-22s %-36s %-36s' % (writer, cells[0], cells[1]))
    print('(PNG bytes: the PNG payloads of the slots that both the writer and Pillow write)')


if __name__ == '__main__':
    main()
