// Writes a handful of small ICNS files, one for each layout the handler knows, into
// the folder given on the command line: the fuzzer's starting points.

#include "icnsfixture.h"

#include <QDir>
#include <QFile>

#include <cstdio>

using namespace Icns;

namespace {

// One run-length plane of `pixels` values, all `value`, as repeat runs.
QByteArray rlePlane(int pixels, quint8 value)
{
    QByteArray out;
    while (pixels > 0) {
        const int run = qMin(pixels, 130);
        if (run >= 3) {
            out += char(run + 125);
            out += char(value);
        } else {
            out += char(run - 1);
            out += QByteArray(run, char(value));
        }
        pixels -= run;
    }
    return out;
}

QByteArray rle24(int side)
{
    return rlePlane(side * side, 0x20) + rlePlane(side * side, 0x40) + rlePlane(side * side, 0x60);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral(".")))
        return 1;

    const QByteArray icp4 = block("icp4", png(16, 16));
    const QByteArray icnMask = block("ICN#", bytes(256));
    const QByteArray is32 = block("is32", rle24(16));
    const QByteArray s8mk = block("s8mk", filled(256, 0x80));
    const QByteArray it32 = block("it32", filled(4, 0) + rle24(128));

    const struct
    {
        const char *name;
        QByteArray data;
    } seeds[] = {
        { "written", root({ toc({ icp4 }), icp4 }) },
        { "classic", root({ icnMask, block("icl4", bytes(512)), block("icl8", bytes(1024)) }) },
        { "rle24_with_mask", root({ is32, s8mk }) },
        { "rle24_lead_in", root({ it32, block("t8mk", filled(16384, 0xff)) }) },
        { "raw24", root({ block("il32", bytes(4096)), block("l8mk", bytes(1024)) }) },
        { "mini", root({ block("icm#", bytes(48)), block("icm4", bytes(96)) }) },
        { "toc_classic", root({ toc({ icnMask, is32, s8mk }), icnMask, is32, s8mk }) },
        // The root ends 8 bytes past the listed block, where the table's walk stops.
        { "toc_early_end", rootWithLength(296, { toc({ icnMask }), icnMask, bytes(8) }) },
        { "toc_bad_entry", root({ block("TOC ", icnMask.left(8) + be32(0) + be32(16)), icnMask }) },
        { "odrp", root({ icnMask, container("odrp", { icnMask, is32, s8mk }) }) },
        { "tile_overrun",
            root({ container("tile", { icnMask, header("ics#", 60) + bytes(52) }) }) },
        { "skipped_blocks",
            root({ block("clut", bytes(16)), block("icnV", be32(0x42000000)),
                block("icns", icnMask), icp4 }) },
        { "jp2", root({ block("ic08", jp2()), icp4 }) },
        { "no_root", icnMask + icp4 },
        { "root_only", header("icns", 8) },
    };
    for (const auto &seed : seeds) {
        QFile file(folder.filePath(QString::fromLatin1(seed.name) + QStringLiteral(".icns")));
        if (!file.open(QIODevice::WriteOnly) || file.write(seed.data) != seed.data.size())
            return 1;
    }
    return 0;
}
