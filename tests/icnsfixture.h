// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_ICNSFIXTURE_H
#define VORLIX_ICNSFIXTURE_H

// Composes ICNS bytes for tests, one call a piece:
//   Icns::root({ Icns::toc({ a, b }), a, b })
// where a and b are Icns::block("ICN#", Icns::bytes(256)).

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QVector>

#include <initializer_list>

namespace Icns {

inline QByteArray be32(quint32 value)
{
    QByteArray out(4, '\0');
    out[0] = char(value >> 24);
    out[1] = char(value >> 16);
    out[2] = char(value >> 8);
    out[3] = char(value);
    return out;
}

// A type code as four bytes: "ICN#" or any four raw bytes.
inline QByteArray code(const QByteArray &type)
{
    Q_ASSERT(type.size() == 4);
    return type;
}

inline QByteArray concat(std::initializer_list<QByteArray> parts)
{
    QByteArray out;
    for (const QByteArray &part : parts)
        out += part;
    return out;
}

// A header with an explicit length field, for damaged files.
inline QByteArray header(const QByteArray &type, quint32 length)
{
    return code(type) + be32(length);
}

// A block whose length field counts its header and payload.
inline QByteArray block(const QByteArray &type, const QByteArray &payload = QByteArray())
{
    return header(type, quint32(payload.size() + 8)) + payload;
}

// The root: "icns" with the length of the whole file.
inline QByteArray root(std::initializer_list<QByteArray> blocks)
{
    const QByteArray body = concat(blocks);
    return header("icns", quint32(body.size() + 8)) + body;
}

inline QByteArray rootWithLength(quint32 length, std::initializer_list<QByteArray> blocks)
{
    return header("icns", length) + concat(blocks);
}

// A table of contents listing the given blocks by their own headers.
inline QByteArray toc(std::initializer_list<QByteArray> blocks)
{
    QByteArray entries;
    for (const QByteArray &b : blocks)
        entries += b.left(8);
    return block("TOC ", entries);
}

// A variant container ("odrp", "tile", ...) holding the given blocks.
inline QByteArray container(const QByteArray &type, std::initializer_list<QByteArray> blocks)
{
    return block(type, concat(blocks));
}

// n bytes of a repeating pattern (0, 1, 2, ...) or of one value.
inline QByteArray bytes(int n)
{
    QByteArray out(n, '\0');
    for (int i = 0; i < n; ++i)
        out[i] = char(i);
    return out;
}

inline QByteArray filled(int n, quint8 value)
{
    return QByteArray(n, char(value));
}

inline QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// A PNG stream of a w x h picture in one colour.
inline QByteArray png(int w, int h, QRgb colour = qRgba(10, 20, 30, 255))
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return out;
}

// The JPEG 2000 signature box followed by some bytes; no decoder here can read it.
inline QByteArray jp2(int extra = 20)
{
    return hex("0000000C6A5020200D0A870A") + bytes(extra);
}

// The start of a bare JPEG 2000 codestream: the start-of-codestream marker and the
// image and tile size marker for a w x h picture of `components` 8-bit components in
// tiles of tileW x tileH (0: one tile). Nothing decodable follows.
inline QByteArray codestreamHeader(
    quint32 w, quint32 h, int components = 3, quint32 tileW = 0, quint32 tileH = 0)
{
    const auto be16 = [](int value) { return be32(quint32(value)).mid(2); };
    QByteArray out = hex("FF4FFF51") + be16(38 + 3 * components) + be16(0);
    out += be32(w) + be32(h) + be32(0) + be32(0);
    out += be32(tileW ? tileW : w) + be32(tileH ? tileH : h) + be32(0) + be32(0);
    out += be16(components);
    for (int i = 0; i < components; ++i)
        out += hex("070101");
    return out;
}

// The CRC-32 of PNG chunks (and of zlib), bit by bit.
inline quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xffffffffu;
    for (char c : data) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = crc & 1 ? (crc >> 1) ^ 0xedb88320u : crc >> 1;
    }
    return ~crc;
}

// A PNG chunk: its length, type, data and CRC.
inline QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    const QByteArray body = type + data;
    return be32(quint32(data.size())) + body + be32(crc32(body));
}

} // namespace Icns

#endif
