// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// Writes a handful of small ICNS files, one for each layout the handler knows, into
// the folder given on the command line: the fuzzer's starting points.

#include "icnsfixture.h"
#include "jpeg2000encoder.h"
#include "runlengthencoder.h"

#include <QDir>
#include <QFile>

#include <cstdio>

using namespace Icns;

namespace {

// A plane of `pixels` values, all `value`.
QByteArray plane(int pixels, quint8 value)
{
    // QByteArray takes a char, and the cast keeps the eight bits as they are, so 0x80, 0xc0 and
    // 0xff reach the encoder unchanged.
    return QByteArray(pixels, char(value));
}

// The three planes go in as red, green and blue, the order in which the decoder fills them. `side`
// has to match the block the result is put in: 16 for is32, 128 for it32.
QByteArray rle24(int side)
{
    const int pixels = side * side;
    return encodePlanes({ plane(pixels, 0x20), plane(pixels, 0x40), plane(pixels, 0x60) });
}

// "ARGB" and four planes: alpha in two halves, then literal runs of red, repeats of
// green and blue.
QByteArray argb(int side)
{
    const int pixels = side * side;
    QByteArray red(pixels, '\0');
    // Neighbouring values always differ, so the encoder finds nothing to repeat: they climb by 2
    // from 0 to 254 at pixel 127, and pixel 128 starts again at 0.
    for (int i = 0; i < pixels; ++i)
        red[i] = char(i % 128 * 2);
    // The second half of the alpha is whatever the division leaves, so the plane has exactly
    // `pixels` values for an odd count too. With a side of 16 that is 128 opaque values and 128 of
    // 0x40.
    return "ARGB"
        + encodePlanes({ plane(pixels / 2, 0xff) + plane(pixels - pixels / 2, 0x40), red,
            plane(pixels, 0x80), plane(pixels, 0xc0) });
}

// Streams the fuzzer can take apart, where the build decodes JPEG 2000 itself;
// otherwise the signature alone.
QByteArray jpeg2000(bool boxes, int side, int components, int precision, int resolutions = 0)
{
#ifdef VORLIX_HAVE_OPENJPEG
    Jpeg2000Encoder::Encoding e;
    e.boxes = boxes;
    e.width = e.height = side;
    e.components = components;
    e.precision = precision;
    // One component is grey and two are grey with alpha; from three on the samples are colour.
    e.space = components < 3 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB;
    e.resolutions = resolutions;
    return Jpeg2000Encoder::encode(e);
#else
    // Without the encoder only `boxes` has an effect, so seeds that differ in size, components or
    // precision differ here in their block type alone.
    Q_UNUSED(side);
    Q_UNUSED(components);
    Q_UNUSED(precision);
    Q_UNUSED(resolutions);
    return boxes ? jp2() : hex("FF4FFF51") + bytes(40);
#endif
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // Creates the folder itself with any missing parents, and succeeds if it is already there.
    if (!folder.mkpath(QStringLiteral(".")))
        return 1;

    const QByteArray icp4 = block("icp4", png(16, 16));
    // A 32x32 picture of one bit per pixel takes 128 bytes, and its mask the 128 after them.
    const QByteArray icnMask = block("ICN#", bytes(256));
    const QByteArray is32 = block("is32", rle24(16));
    const QByteArray s8mk = block("s8mk", filled(256, 0x80));
    // The decoder skips four bytes when the first one is zero, so this lead-in has to come before
    // the planes. The 128x128 pixels match the 16384 mask bytes of t8mk.
    const QByteArray it32 = block("it32", filled(4, 0) + rle24(128));

    // Lengths given as numbers are summed by hand and must follow any change to the parts. In
    // toc_early_end, 296 is the root header (8), a table with one entry (16), icnMask (264) and 8
    // bytes more. In nested_dark the inner header counts itself (8), its table (8 + 8), the info
    // block (20) and the two pictures' blocks.
    const struct
    {
        // Becomes the file's name, so it must be unique: a second entry of the same name would
        // overwrite the first.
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
        { "argb", root({ block("ic04", argb(16)), block("ic05", argb(32)), s8mk }) },
        { "argb_sides",
            root({ block("icsb", argb(18)),
                block("icsB", "ARGB" + encodePlanes({ plane(36 * 36, 1) })), block("sb24", "ARGB"),
                block("SB24", argb(48).left(300)) }) },
        { "nested_dark",
            root({ is32, s8mk,
                container(hex("FDD92FA8"),
                    { header("icns", 8 + 8 + 8 + 20 + is32.size() + s8mk.size()), toc({ is32 }),
                        block("info", bytes(12)), is32, s8mk }) }) },
        { "nested_actool",
            root({ icp4, block("info", bytes(40)),
                container(hex("FBEC7324"), { block("info", bytes(40)), block("ic14", png(8, 8)) }),
                container(
                    hex("F229928F"), { block("ic09", png(8, 8)), block("name", bytes(4)) }) }) },
        { "nested_selected_template",
            root({ container("slct", { icnMask, block("ic04", argb(16)) }),
                container("sbtp", { block("ic05", argb(32)) }) }) },
        { "jp2_rgba", root({ block("ic08", jpeg2000(true, 16, 4, 8)) }) },
        { "jp2_grey_alpha", root({ block("ic11", jpeg2000(true, 12, 2, 8)) }) },
        { "j2k_rgb", root({ block("it32", jpeg2000(false, 16, 3, 8)), s8mk }) },
        { "j2k_grey16", root({ block("ic07", jpeg2000(false, 9, 1, 16, 2)) }) },
        { "root_only", header("icns", 8) },
    };
    for (const auto &seed : seeds) {
        QFile file(folder.filePath(QString::fromLatin1(seed.name) + QStringLiteral(".icns")));
        // A short write counts as a failure just like a file that does not open. The first one
        // ends the run with 1, and the seeds written before it stay in the folder.
        if (!file.open(QIODevice::WriteOnly) || file.write(seed.data) != seed.data.size())
            return 1;
    }
    return 0;
}
