// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// Writes the hostile files of this folder into the folder given on the command line
// (the build's vorlix_crashers target; run it with this folder to remake them). Each
// one must be refused cleanly: no picture decodes, nothing crashes, the device does
// not grow. tst_hostile reads every *.icns here; a new finding gets a file of its own,
// made here or added by hand.

#include "icnsfixture.h"

#include <QDir>
#include <QFile>

#include <cstdio>

using namespace Icns;

namespace {

QByteArray zeros(int n)
{
    return QByteArray(n, '\0');
}

// A PNG that declares its size and then breaks off: an empty IDAT chunk follows the
// header, so the size can be read but no pixel can be decoded.
QByteArray pngHeader(quint32 width, quint32 height)
{
    return hex("89504E470D0A1A0A")
        + pngChunk("IHDR", be32(width) + be32(height) + hex("0806000000")) + pngChunk("IDAT", {});
}

struct Crasher
{
    const char *name;
    QByteArray bytes;
};

QVector<Crasher> crashers()
{
    return {
        // Table-of-contents entries whose lengths add up past 4 GiB: the running payload
        // position must not wrap back into the file. Nothing follows the table.
        { "toc_lengths_past_4gib",
            root({ block("TOC ",
                header("it32", 0xfffffff0) + header("it32", 0xfffffff0)
                    + header("it32", 0xfffffff0)) }) },
        // A table that claims 536870911 entries in a file of a few bytes.
        { "toc_claims_more_entries_than_file",
            root({ header("TOC ", 0xffffffff), header("it32", 8), header("is32", 8) }) },
        // An entry of length 0: its payload length wraps to 4 GiB - 8, the running
        // position does not move.
        { "zero_length_toc_entry", root({ block("TOC ", header("is32", 0) + header("ic08", 0)) }) },
        // A variant container of 4 GiB whose inner block claims 2 GiB.
        { "container_longer_than_file",
            root({ header("odrp", 0xffffffff), header("it32", 0x7fffffff) }) },
        // An inner block of length 0 stops the container walk.
        { "container_inner_length_zero", root({ block("tile", header("it32", 0) + zeros(16)) }) },
        // A picture block of length 4 at the very end: its payload length wraps.
        { "block_length_below_eight", root({ header("it32", 4) }) },
        // A PNG listed in the table of contents with length 4, so that its payload length
        // wraps to almost 4 GiB: only the bytes present may be read.
        { "png_length_wrapped",
            root({ block("TOC ", header("ic08", 4)), block("ic08", pngHeader(16, 16)) }) },
        // The same for a JPEG 2000 stream with no codestream, whose header is looked for
        // in the payload's first bytes, then in the whole payload: no more than the file
        // holds may be asked for.
        { "jp2_length_wrapped",
            root({ block("TOC ", header("ic09", 4)),
                block("ic09", hex("0000000C6A5020200D0A870A") + zeros(4200)) }) },
        // A PNG declaring 30000 x 30000 pixels, far above the picture limit.
        { "png_declares_huge_size", root({ block("ic10", pngHeader(30000, 30000)) }) },
        // JPEG 2000 headers declaring a picture far above the limit (bare codestream), and
        // one whose picture fits but whose decoding would not: OpenJPEG keeps 4 bytes per
        // sample of each of the 4 components (JP2 boxes around the codestream).
        { "jp2_declares_huge_size",
            root({ block("ic10", codestreamHeader(100000, 100000, 3) + zeros(32)) }) },
        { "jp2_working_memory_above_limit",
            root({ block("ic10",
                hex("0000000C6A5020200D0A870A") + be32(8 + 45 + 12) + "jp2c"
                    + codestreamHeader(8192, 8192, 4) + zeros(12)) }) },
        // A JPEG 2000 header declaring nearly the largest size there is: the bytes of its
        // picture exceed 64 bits (found by the fuzzer).
        { "jp2_declares_largest_size",
            root({ block("ic10", codestreamHeader(0xffffffff, 0xfffffffe, 3) + zeros(32)) }) },
        // A PNG header declaring the largest size there is: the bytes its scan lines would
        // take exceed 64 bits (found by the fuzzer).
        { "png_declares_largest_size", root({ block("ic10", pngHeader(0xffffffff, 0xffffffff)) }) },
        // A PNG one column above the limit (8193 x 8192 x 4 bytes > 256 MiB).
        { "png_one_column_above_limit", root({ block("ic10", pngHeader(8193, 8192)) }) },
        // 24-bit raw pixels of 32752 x 32752 by the block's length, the largest square
        // that a 32-bit length can describe at four bytes a pixel. It is the last block:
        // its payload skip runs off the end.
        { "raw_rgb_above_limit", root({ header("ic32", 32752u * 32752u * 4u + 8u) }) },
        // 8-bit raw pixels of 8208 x 8208, the smallest square above the limit at depth 8.
        { "raw_indexed_above_limit", root({ header("icl8", 8208 * 8208 + 8), zeros(64) }) },
        // A 1-bit picture followed by its mask, 65520 x 65520 by the block's length.
        { "picture_and_mask_above_limit",
            root({ header("ICON", 65520u * 65520u / 4u + 8u), zeros(64) }) },
        // A PNG whose Exif chunk claims 1.6 GB in a stream of a few dozen bytes: the PNG
        // decoder reserves a chunk whole before it reads it (found by the fuzzer).
        { "png_chunk_longer_than_stream",
            root({ block("ic08",
                hex("89504E470D0A1A0A")
                    + pngChunk("IHDR", be32(256) + be32(256) + hex("0806000000")) + be32(0x61000038)
                    + "eXIf" + "MM" + zeros(1) + "*" + zeros(16)) }) },
        // A root claiming 4 GiB.
        { "root_length_past_end", header("icns", 0xffffffff) + block("it32", zeros(8)) },
        // A block whose type code is 0.
        { "zero_type_block", root({ header(zeros(4), 16), zeros(8) }) },
    };
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    for (const Crasher &crasher : crashers()) {
        QFile file(folder.filePath(QString::fromLatin1(crasher.name) + QStringLiteral(".icns")));
        if (!file.open(QIODevice::WriteOnly) || file.write(crasher.bytes) != crasher.bytes.size()) {
            std::fprintf(
                stderr, "%s: %s\n", qPrintable(file.fileName()), qPrintable(file.errorString()));
            return 1;
        }
    }
    return 0;
}
