// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// Facts about PNG streams, read from their chunk headers.

#include "png.h"

#include <QtEndian>

#include <cstring>
#include <limits>

// Sizes come straight from chunk headers, with nothing inflated and no CRC checked. parsePngHeader
// works out how many raw bytes the declared picture takes, while pngImageDataBytes adds up the
// compressed bytes really present and leaves the device's position moved.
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
        // rawBytes is still -1 here, so the result is not valid.
        return result;
    }
    const int bitDepth = header[24];
    result.width = qFromBigEndian<quint32>(header + 16);
    result.height = qFromBigEndian<quint32>(header + 20);
    // A file's header can declare up to 2^32 - 1 pixels each way: the product
    // saturates rather than overflowing.
    const qint64 rowBytes = 1 + (result.width * bitDepth * channels + 7) / 8;
    // rowBytes is at least 1, so the division is defined. Ten 1-bit grey pixels take 1 + (10 + 7)
    // / 8 = 3 bytes.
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
        // Length, type and CRC take 12 bytes, so even an empty chunk moves the walk forward.
        position += 12 + length;
    }
    return total;
}
