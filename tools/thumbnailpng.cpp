// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#include "thumbnailpng.h"

#include <QImage>
#include <QtEndian>

#include <zlib.h>

#include <limits>

namespace {

void appendChunk(QByteArray *png, const char type[4], const QByteArray &data)
{
    uchar length[4];
    qToBigEndian(quint32(data.size()), length);
    png->append(reinterpret_cast<const char *>(length), 4);
    const int start = int(png->size());
    png->append(type, 4);
    png->append(data);
    const uLong crc = crc32(
        0, reinterpret_cast<const Bytef *>(png->constData()) + start, uInt(png->size() - start));
    uchar check[4];
    qToBigEndian(quint32(crc), check);
    png->append(reinterpret_cast<const char *>(check), 4);
}

} // namespace

QByteArray thumbnailPng(const QImage &image)
{
    const bool alpha = image.hasAlphaChannel();
    const QImage rows
        = image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const int rowBytes = rows.width() * (alpha ? 4 : 3);

    QByteArray header(13, '\0');
    uchar *h = reinterpret_cast<uchar *>(header.data());
    qToBigEndian(quint32(rows.width()), h);
    qToBigEndian(quint32(rows.height()), h + 4);
    h[8] = 8; // bits per channel
    h[9] = alpha ? 6 : 2; // RGBA, RGB
    // compression, filter method and interlace all 0

    z_stream stream = {};
    if (deflateInit(&stream, Z_BEST_SPEED) != Z_OK)
        return QByteArray();
    // The whole stream fits the bound, so that deflate never runs out of room.
    const uLong bound = deflateBound(&stream, uLong(rowBytes + 1) * uLong(rows.height()));
    if (rows.isNull() || bound > uLong(std::numeric_limits<int>::max() / 2)) {
        deflateEnd(&stream);
        return QByteArray();
    }
    QByteArray pixels(int(bound), '\0');
    stream.next_out = reinterpret_cast<Bytef *>(pixels.data());
    stream.avail_out = uInt(pixels.size());
    Bytef filter = 0; // None
    bool ok = true;
    for (int y = 0; ok && y < rows.height(); ++y) {
        stream.next_in = &filter;
        stream.avail_in = 1;
        ok = deflate(&stream, Z_NO_FLUSH) == Z_OK;
        stream.next_in = const_cast<Bytef *>(rows.constScanLine(y));
        stream.avail_in = uInt(rowBytes);
        ok = ok && deflate(&stream, Z_NO_FLUSH) == Z_OK;
    }
    ok = ok && deflate(&stream, Z_FINISH) == Z_STREAM_END;
    pixels.truncate(int(stream.total_out));
    deflateEnd(&stream);
    if (!ok)
        return QByteArray();

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png.reserve(8 + 25 + 12 + pixels.size() + 12);
    appendChunk(&png, "IHDR", header);
    appendChunk(&png, "IDAT", pixels);
    appendChunk(&png, "IEND", QByteArray());
    return png;
}
