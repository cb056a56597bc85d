// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// Facts about PNG streams, read from their chunk headers.

#include "png.h"

#include <QtEndian>

#include <cstring>
#include <limits>

PngHeader parsePngHeader(const QByteArray &start)
{
    PngHeader result;
    if (start.size() < 29 || memcmp(start.constData() + 12, "IHDR", 4) != 0)
        return result;
    const auto *header = reinterpret_cast<const uchar *>(start.constData());
    int channels = 0;
    switch (header[25]) {
    case 0:
    case 3:
        channels = 1;
        break;
    case 4:
        channels = 2;
        break;
    case 2:
        channels = 3;
        break;
    case 6:
        channels = 4;
        break;
    default:
        return result;
    }
    const int bitDepth = header[24];
    result.width = qFromBigEndian<quint32>(header + 16);
    result.height = qFromBigEndian<quint32>(header + 20);
    // A file's header can declare up to 2^32 - 1 pixels each way: the product
    // saturates rather than overflowing.
    const qint64 rowBytes = 1 + (result.width * bitDepth * channels + 7) / 8;
    result.rawBytes = result.height > std::numeric_limits<qint64>::max() / rowBytes
        ? std::numeric_limits<qint64>::max()
        : result.height * rowBytes;
    return result;
}

qint64 pngImageDataBytes(QIODevice *stream)
{
    qint64 total = 0;
    qint64 position = 8;
    uchar header[8];
    while (position + 8 <= stream->size()) {
        if (!stream->seek(position) || stream->read(reinterpret_cast<char *>(header), 8) != 8)
            break;
        const qint64 length = qFromBigEndian<quint32>(header);
        if (memcmp(header + 4, "IEND", 4) == 0)
            break;
        if (memcmp(header + 4, "IDAT", 4) == 0)
            total += qMin(length, stream->size() - position - 8);
        position += 12 + length;
    }
    return total;
}

QByteArray essentialPngChunks(const QByteArray &png)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    static const char *const kept[]
        = { "IHDR", "PLTE", "tRNS", "IDAT", "IEND", "iCCP", "sRGB", "gAMA", "cHRM" };
    if (!png.startsWith(signature))
        return QByteArray();
    QByteArray out = signature;
    for (qint64 at = signature.size(); at < png.size();) {
        if (png.size() - at < 12)
            return QByteArray();
        const qint64 length = qFromBigEndian<quint32>(png.constData() + at);
        if (length > png.size() - at - 12)
            return QByteArray();
        const char *type = png.constData() + at + 4;
        bool keep = false;
        for (const char *k : kept)
            keep = keep || memcmp(type, k, 4) == 0;
        // A critical chunk (upper-case first letter) that is not kept changes what
        // the stream means.
        if (!keep && (type[0] & 0x20) == 0)
            return QByteArray();
        if (keep)
            out += png.mid(int(at), int(length + 12));
        at += length + 12;
        if (memcmp(type, "IEND", 4) == 0)
            return out;
    }
    return QByteArray();
}

bool fitsSlotAsIs(const QByteArray &png, int side)
{
    if (png.size() < 33 || memcmp(png.constData() + 12, "IHDR", 4) != 0)
        return false;
    const auto *header = reinterpret_cast<const uchar *>(png.constData());
    const uchar colourType = header[25];
    return qFromBigEndian<quint32>(header + 16) == quint32(side)
        && qFromBigEndian<quint32>(header + 20) == quint32(side) && header[24] == 8
        && (colourType == 2 || colourType == 3 || colourType == 6) && header[28] == 0;
}
