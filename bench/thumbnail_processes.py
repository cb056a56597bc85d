#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Vorlix authors
# SPDX-License-Identifier: MIT
"""Thumbnails as file managers make them: one whole process per file.

    bench/thumbnail_processes.py [ROUNDS] [QT5_BUILD] [QT6_BUILD]

runs `vorlix thumbnail` of the Qt 5 and the Qt 6 build and gdk-pixbuf-thumbnailer
on every corpus file, taking turns file by file, ROUNDS times (default 7), and prints
per file class the median wall time of a process and the median of its peak
resident memory. Like is compared with like: each file is asked for a thumbnail of
the size of its largest picture, so that both programs decode that picture (except
where gdk-pixbuf cannot: its JPEG 2000 row decodes another picture, and the row says
so). The class is that of the largest picture's payload.

Then the start-up: `vorlix --version`, `vorlix thumbnail` of a one-picture 16 px
icon, gdk-pixbuf-thumbnailer of the same icon, and bare_qimage (a QCoreApplication
that loads one 256 px PNG picture into a QImage, the lightest Qt program that
reads a picture) for each Qt.

Builds default to build/ and build-qt6/ (as scripts/test.sh makes them), the corpus
to ../shared/corpus (VORLIX_CORPUS_DIR). Needs GNU time (/usr/bin/time). The machine
should be otherwise idle.
"""

import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 7
builds = {"Qt 5": sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "../build"),
          "Qt 6": sys.argv[3] if len(sys.argv) > 3 else os.path.join(here, "../build-qt6")}
corpus = os.environ.get("VORLIX_CORPUS_DIR", os.path.join(here, "../../shared/corpus"))
gdk = "/usr/bin/gdk-pixbuf-thumbnailer"


def run(arguments):
    """Wall time in ms and peak resident memory in MiB of one process, and whether it
    exited 0. The time is taken of the process started from here; the memory in a
    second run under GNU time, since a process keeps across exec the peak of the
    process it was forked from (this Python's, far above a small program's)."""
    start = time.perf_counter()
    ok = subprocess.run(arguments, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
    elapsed = (time.perf_counter() - start) * 1000
    with tempfile.NamedTemporaryFile("r") as report:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name] + arguments,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        memory = int(report.read().split()[-1]) / 1024
    return elapsed, memory, ok


def largest_picture(tool, path):
    """Class and side of the file's largest picture outside families and variants."""
    out = subprocess.run([tool, "info", "--json", path], capture_output=True, text=True)
    try:
        pictures = json.loads(out.stdout)[0]["pictures"]
    except (ValueError, IndexError, KeyError):
        return None
    pictures = [p for p in pictures if p.get("family") is None and "-" not in p["subtype"]
                and p.get("width")]
    if not pictures:
        return None
    best = max(pictures, key=lambda p: p["width"] * p["height"])
    kind = best["payload"]
    kind = kind if kind in ("PNG", "JPEG 2000", "ARGB") else "classic"
    return kind, max(best["width"], best["height"])


def median_row(label, samples):
    times = [t for t, _ in samples]
    memory = [m for _, m in samples]
    return "%-34s %8.2f ms %8.1f MiB" % (label, statistics.median(times), statistics.median(memory))


def main():
    tools = {qt: os.path.join(build, "tools/vorlix") for qt, build in builds.items()}
    bare = {qt: os.path.join(build, "bench/bare_qimage") for qt, build in builds.items()}
    for program in list(tools.values()) + list(bare.values()) + [gdk]:
        if not os.access(program, os.X_OK):
            sys.exit("missing %s: build with -DVORLIX_BUILD_BENCHMARKS=ON" % program)
    scratch = tempfile.mkdtemp()
    out = os.path.join(scratch, "thumbnail.png")
    files = []
    for name in sorted(os.listdir(corpus)):
        if name.endswith(".icns"):
            path = os.path.join(corpus, name)
            picture = largest_picture(tools["Qt 6"], path)
            if picture and run([tools["Qt 6"], "thumbnail", "--force", "-s", str(picture[1]), path, out])[2]:
                files.append((path,) + picture)

    # Per class: each file, every program in turn, every round.
    samples = {}
    for _ in range(rounds):
        for path, kind, side in files:
            programs = {"vorlix thumbnail, " + qt: [tool, "thumbnail", "--force", "-s", str(side), path, out]
                        for qt, tool in tools.items()}
            programs["gdk-pixbuf-thumbnailer"] = [gdk, "-s", str(side), path, out]
            for label, arguments in programs.items():
                elapsed, memory, ok = run(arguments)
                if ok:
                    samples.setdefault((kind, label), []).append((elapsed, memory))
    counts = {}
    for _, kind, _ in files:
        counts[kind] = counts.get(kind, 0) + 1
    print("One process per file, median of %d rounds, thumbnail at the largest picture's size" % rounds)
    for kind in ("classic", "PNG", "ARGB", "JPEG 2000"):
        if kind not in counts:
            continue
        note = " (gdk-pixbuf reads no JPEG 2000: another picture)" if kind == "JPEG 2000" else ""
        print("%s, %d files%s" % (kind, counts[kind], note))
        for label in ("vorlix thumbnail, Qt 5", "vorlix thumbnail, Qt 6", "gdk-pixbuf-thumbnailer"):
            if (kind, label) in samples:
                print("  " + median_row(label, samples[(kind, label)]))

    # Start-up: the least each program does.
    small = os.path.join(scratch, "small.icns")
    png16 = os.path.join(scratch, "p16.png")
    png256 = os.path.join(scratch, "p256.png")
    subprocess.run([tools["Qt 6"], "thumbnail", "--force", "-s", "256",
                    os.path.join(corpus, "modern-doughnut-2017.icns"), png256], capture_output=True)
    subprocess.run([tools["Qt 6"], "thumbnail", "--force", "-s", "16",
                    os.path.join(corpus, "modern-doughnut-2017.icns"), png16], capture_output=True)
    subprocess.run([tools["Qt 6"], "pack", "--force", "-o", small, png16], capture_output=True)
    startup = {}
    for _ in range(rounds * 3):
        for qt in tools:
            for label, arguments in (("vorlix --version, " + qt, [tools[qt], "--version"]),
                                     ("vorlix thumbnail 16 px, " + qt,
                                      [tools[qt], "thumbnail", "--force", "-s", "16", small, out]),
                                     ("bare_qimage 256 px PNG, " + qt, [bare[qt], png256])):
                startup.setdefault(label, []).append(run(arguments)[:2])
        startup.setdefault("gdk-pixbuf-thumbnailer 16 px", []).append(run([gdk, "-s", "16", small, out])[:2])
    print("Start-up, median of %d runs" % (rounds * 3))
    for label, values in startup.items():
        print("  " + median_row(label, values))
    subprocess.run(["rm", "-rf", scratch])


if __name__ == "__main__":
    main()
