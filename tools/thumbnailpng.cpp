// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#include "thumbnailpng.h"

#include <QImage>
#include <QtEndian>

#include <zlib.h>

#include <limits>

namespace {

// Rows converted at a time: enough for long stored blocks, few enough that no second
// copy of a large picture is made.
const int stripRows = 32;

void appendBigEndian(QByteArray *png, quint32 value)
{
    uchar bytes[4];
    qToBigEndian(value, bytes);
    png->append(reinterpret_cast<const char *>(bytes), 4);
}

// The check of a chunk: over its type and data, from start to the end of png.
void appendCheck(QByteArray *png, int start)
{
    const auto *bytes = reinterpret_cast<const Bytef *>(png->constData());
    appendBigEndian(png, quint32(crc32(0, bytes + start, uInt(png->size() - start))));
}

} // namespace

QByteArray thumbnailPng(const QImage &image)
{
    const bool alpha = image.hasAlphaChannel();
    const QImage::Format format = alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
    const int width = image.width();
    const int height = image.height();
    const int rowBytes = width * (alpha ? 4 : 3);
    z_stream stream = {};
    if (image.isNull() || deflateInit(&stream, Z_NO_COMPRESSION) != Z_OK)
        return QByteArray();
    // The whole stream fits the bound, so that deflate never runs out of room.
    const uLong bound = deflateBound(&stream, uLong(rowBytes + 1) * uLong(height));
    if (bound > uLong(std::numeric_limits<int>::max() / 2)) {
        deflateEnd(&stream);
        return QByteArray();
    }

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendBigEndian(&png, 13);
    int start = int(png.size());
    png.append("IHDR", 4);
    appendBigEndian(&png, quint32(width));
    appendBigEndian(&png, quint32(height));
    // 8 bits a channel, RGBA or RGB; deflate, the five filters, not interlaced.
    png.append(char(8)).append(char(alpha ? 6 : 2)).append(3, '\0');
    appendCheck(&png, start);

    // The stored blocks go straight into the chunk, which resize() leaves as it is:
    // deflate writes every byte of it.
    const int lengthAt = int(png.size());
    png.append(4, '\0').append("IDAT", 4);
    png.resize(lengthAt + 8 + int(bound));
    stream.next_out = reinterpret_cast<Bytef *>(png.data()) + lengthAt + 8;
    stream.avail_out = uInt(bound);
    Bytef filter = 0; // None: every row as it is
    bool ok = true;
    for (int top = 0; ok && top < height; top += stripRows) {
        const QImage strip
            = image.copy(0, top, width, qMin(stripRows, height - top)).convertToFormat(format);
        for (int y = 0; ok && y < strip.height(); ++y) {
            stream.next_in = &filter;
            stream.avail_in = 1;
            ok = deflate(&stream, Z_NO_FLUSH) == Z_OK;
            stream.next_in = const_cast<Bytef *>(strip.constScanLine(y));
            stream.avail_in = uInt(rowBytes);
            ok = ok && deflate(&stream, Z_NO_FLUSH) == Z_OK;
        }
    }
    ok = ok && deflate(&stream, Z_FINISH) == Z_STREAM_END;
    const auto length = quint32(stream.total_out);
    deflateEnd(&stream);
    if (!ok)
        return QByteArray();
    png.resize(lengthAt + 8 + int(length));
    qToBigEndian(length, reinterpret_cast<uchar *>(png.data()) + lengthAt);
    appendCheck(&png, lengthAt + 4);

    appendBigEndian(&png, 0);
    start = int(png.size());
    png.append("IEND", 4);
    appendCheck(&png, start);
    return png;
}
