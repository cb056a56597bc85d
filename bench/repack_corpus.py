#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Vorlix authors
# SPDX-License-Identifier: MIT
"""Re-packing every real icon of the corpus with `vorlix pack FILE.icns`: the bytes
of each PNG slot against the same slot of the source file (a slot must never grow: a
source stream is kept where it is no larger than the tool's own), and the total of
all files against the sources and, where a second tool is given (an older build), its
re-packed total. Prints one line per file that has PNG slots, then the totals.

    bench/repack_corpus.py VORLIX_TOOL [CORPUS_DIR] [--baseline OLD_VORLIX_TOOL]"""

import os
import subprocess
import sys
import tempfile

from icnsslots import png_slots, take_option


def packed(tool, source, out):
    result = subprocess.run([tool, 'pack', '--force', '-o', out, source],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if result.returncode != 0:
        return None
    return open(out, 'rb').read()


def main():
    args = sys.argv[1:]
    baseline = take_option(args, '--baseline')
    if not args:
        sys.exit(__doc__)
    tool = args[0]
    corpus = args[1] if len(args) > 1 else os.path.join(os.path.dirname(__file__), '..', '..',
                                                       'shared', 'corpus')
    os.environ.setdefault('QT_QPA_PLATFORM', 'offscreen')
    work = tempfile.mkdtemp(prefix='vorlix-repack-')
    totals = {'source': 0, 'new': 0, 'old': 0, 'source png': 0, 'new png': 0, 'old png': 0}
    grown = []
    files = 0
    for name in sorted(os.listdir(corpus)):
        if not name.endswith('.icns'):
            continue
        source_path = os.path.join(corpus, name)
        source = open(source_path, 'rb').read()
        new = packed(tool, source_path, os.path.join(work, 'new.icns'))
        old = packed(baseline, source_path, os.path.join(work, 'old.icns')) if baseline else None
        if new is None or (baseline and old is None):
            continue
        files += 1
        theirs = png_slots(source)
        ours = png_slots(new)
        for slot, size in ours.items():
            if slot in theirs and size > theirs[slot]:
                grown.append('%s %s: %d > %d' % (name, slot, size, theirs[slot]))
        totals['source'] += len(source)
        totals['new'] += len(new)
        totals['source png'] += sum(theirs.values())
        totals['new png'] += sum(ours.values())
        line = '%-50s source %9d  new %9d' % (name, len(source), len(new))
        if old is not None:
            totals['old'] += len(old)
            totals['old png'] += sum(png_slots(old).values())
            line += '  old %9d' % len(old)
        if ours or theirs:
            print(line)
    print('%d files re-packed; slots grown against the source: %d' % (files, len(grown)))
    for g in grown:
        print('  grown: ' + g)
    print('total bytes: sources %d, re-packed %d (%.3f x)' % (
        totals['source'], totals['new'], totals['new'] / max(1, totals['source'])))
    if baseline:
        print('re-packed by the baseline %d; new / baseline %.3f x (PNG payloads: %d / %d = %.3f x)' % (
            totals['old'], totals['new'] / max(1, totals['old']), totals['new png'],
            totals['old png'], totals['new png'] / max(1, totals['old png'])))


if __name__ == '__main__':
    main()
