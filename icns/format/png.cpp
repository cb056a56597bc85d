// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// Facts about PNG streams, read from their chunk headers.

#include "png.h"

#include <QPair>
#include <QVector>
#include <QtEndian>

#include <zlib.h>

#include <cstring>
#include <limits>

PngHeader parsePngHeader(const QByteArray &start)
{
    return parsePngHeader(start.constData(), start.size());
}

PngHeader parsePngHeader(const char *start, qint64 size)
{
    PngHeader result;
    if (size < 29 || memcmp(start + 12, "IHDR", 4) != 0)
        return result;
    const auto *header = reinterpret_cast<const uchar *>(start);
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

namespace {

// The bytes of a stream, read a kilobyte or more at a time: the chunks before the
// pixel data of an icon's stream come in one read.
class StreamBytes
{
public:
    StreamBytes(QIODevice *device, qint64 offset, qint64 length)
        : m_device(device)
        , m_offset(offset)
        , m_length(length)
    { }

    qint64 size() const { return m_length; }

    // count bytes from position on; null where the stream holds fewer.
    const uchar *at(qint64 position, qint64 count)
    {
        if (position < m_start || position + count > m_start + m_bytes.size()) {
            m_start = position;
            m_bytes.clear();
            const qint64 from = m_offset + position;
            const qint64 size = qMin(qMax<qint64>(count, 1024), m_length - position);
            if (size > 0 && (m_device->pos() == from || m_device->seek(from)))
                m_bytes = m_device->read(size);
        }
        if (position + count > m_start + m_bytes.size())
            return nullptr;
        return reinterpret_cast<const uchar *>(m_bytes.constData()) + (position - m_start);
    }

private:
    QIODevice *m_device;
    qint64 m_offset;
    qint64 m_length;
    qint64 m_start = 0;
    QByteArray m_bytes;
};

bool isLetter(uchar c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

constexpr quint32 chunkType(const char (&name)[5])
{
    return quint32(uchar(name[0])) << 24 | quint32(uchar(name[1])) << 16
        | quint32(uchar(name[2])) << 8 | uchar(name[3]);
}

constexpr quint32 ChunkIHDR = chunkType("IHDR");
constexpr quint32 ChunkPLTE = chunkType("PLTE");
constexpr quint32 ChunktRNS = chunkType("tRNS");
constexpr quint32 ChunkIDAT = chunkType("IDAT");
constexpr quint32 ChunkIEND = chunkType("IEND");

// Whether a chunk is ancillary (a lower-case first letter) and of no kind libpng reads.
bool unknownAncillary(const uchar *type)
{
    static const char *const known[] = { "IHDR", "PLTE", "IDAT", "IEND", "tRNS", "gAMA", "cHRM",
        "sRGB", "iCCP", "sBIT", "bKGD", "hIST", "pHYs", "oFFs", "pCAL", "sCAL", "sPLT", "tIME",
        "tEXt", "zTXt", "iTXt", "eXIf" };
    if (!(type[0] & 0x20))
        return false;
    for (const char *name : known)
        if (memcmp(type, name, 4) == 0)
            return false;
    return true;
}

// What libpng keeps of the chunks before the pixel data, as far as the format goes.
struct PngLayout
{
    quint32 width = 0;
    quint32 height = 0;
    int depth = 0;
    int colourType = 0;
    bool paletteSeen = false;
    bool palette = false; // a PLTE libpng took
    bool transparency = false; // a tRNS libpng took for a grey or truecolour picture
};

// libpng's checks of IHDR's fields (its user limits: a million pixels a side).
bool readImageHeader(const uchar *body, PngLayout *layout)
{
    layout->width = qFromBigEndian<quint32>(body);
    layout->height = qFromBigEndian<quint32>(body + 4);
    layout->depth = body[8];
    layout->colourType = body[9];
    const int depth = layout->depth, type = layout->colourType;
    const bool depthValid = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    const bool typeValid = type == 0 || type == 2 || type == 3 || type == 4 || type == 6;
    return layout->width >= 1 && layout->width <= 1000000 && layout->height >= 1
        && layout->height <= 1000000 && depthValid && typeValid && !(type == 3 && depth > 8)
        && !((type == 2 || type == 4 || type == 6) && depth < 8) && body[10] == 0 && body[11] == 0
        && body[12] <= 1;
}

// Qt's choice of format for what libpng read.
QImage::Format qtPngFormat(const PngLayout &layout)
{
    const int depth = layout.depth;
    switch (layout.colourType) {
    case 0:
        if (depth == 1)
            return QImage::Format_Mono;
        if (depth == 16)
            return layout.transparency ? QImage::Format_RGBA64 : QImage::Format_Grayscale16;
        return depth == 8 && !layout.transparency ? QImage::Format_Grayscale8
                                                  : QImage::Format_Indexed8;
    case 3:
        return depth == 1 ? QImage::Format_Mono : QImage::Format_Indexed8;
    case 2:
        if (depth == 16)
            return layout.transparency ? QImage::Format_RGBA64 : QImage::Format_RGBX64;
        return layout.transparency ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    default:
        return depth == 16 ? QImage::Format_RGBA64 : QImage::Format_ARGB32;
    }
}

} // namespace

QImage::Format pngImageFormat(QIODevice *device, qint64 offset, qint64 length)
{
    constexpr quint32 MaxChunkBytes = 8000000; // libpng's limit for chunks but IDAT
    StreamBytes bytes(device, offset, qBound<qint64>(0, device->size() - offset, length));
    const uchar *signature = bytes.at(0, 8);
    if (!signature || memcmp(signature, "\x89PNG\r\n\x1a\n", 8) != 0)
        return QImage::Format_Invalid;
    PngLayout layout;
    for (qint64 at = 8;;) {
        const uchar *header = bytes.at(at, 8);
        if (!header)
            return QImage::Format_Invalid;
        const quint32 length = qFromBigEndian<quint32>(header);
        const quint32 type = qFromBigEndian<quint32>(header + 4);
        if (length > 0x7fffffffu || !isLetter(header[4]) || !isLetter(header[5])
            || !isLetter(header[6]) || !isLetter(header[7]))
            return QImage::Format_Invalid;
        // IHDR first, and only once. Before it libpng passes over only the ancillary
        // chunks it does not know; any other stops it.
        if (type == ChunkIHDR ? layout.width != 0
                              : layout.width == 0 && !unknownAncillary(header + 4))
            return QImage::Format_Invalid;
        if (type == ChunkIDAT) {
            // Its length is checked only as it is read.
            if (layout.colourType == 3 && !layout.palette)
                return QImage::Format_Invalid;
            return qtPngFormat(layout);
        }
        // The stream ends before a chunk that claims more than it holds.
        if (length > MaxChunkBytes || at + 12 + qint64(length) > bytes.size())
            return QImage::Format_Invalid;
        // tRNS changes the format of grey and truecolour pictures alone.
        const bool transparency = type == ChunktRNS && !layout.transparency
            && ((layout.colourType == 0 && length == 2) || (layout.colourType == 2 && length == 6));
        if (type == ChunkIHDR || type == ChunkPLTE || transparency) {
            const uchar *chunk = bytes.at(at + 4, qint64(length) + 8);
            if (!chunk)
                return QImage::Format_Invalid;
            const uchar *body = chunk + 4;
            const bool intact
                = crc32(0, chunk, length + 4) == qFromBigEndian<quint32>(body + length);
            const bool colour = layout.colourType & 2;
            if (type == ChunkIHDR) {
                if (length != 13 || !intact || !readImageHeader(body, &layout))
                    return QImage::Format_Invalid;
            } else if (type == ChunkPLTE) {
                // A critical chunk: a damaged one, a second one, an empty one or one of
                // no whole number of entries in a palette picture stops libpng; in a
                // grey picture it is passed over.
                if (!intact || layout.paletteSeen)
                    return QImage::Format_Invalid;
                layout.paletteSeen = true;
                if (colour && (length > 768 || length % 3 != 0)) {
                    if (layout.colourType == 3)
                        return QImage::Format_Invalid;
                } else if (colour) {
                    if (length == 0)
                        return QImage::Format_Invalid;
                    layout.palette = true;
                }
            } else {
                layout.transparency = intact;
            }
        } else if (type == ChunkIEND || !(header[4] & 0x20)) {
            // IEND before the pixel data, or a critical chunk libpng does not know.
            return QImage::Format_Invalid;
        }
        at += 12 + qint64(length);
    }
}

PngHeader findPngHeader(QIODevice *stream)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    qint64 position = 8;
    for (int chunk = 0; chunk < 32 && position + 8 <= stream->size(); ++chunk) {
        if (!stream->seek(position))
            break;
        const QByteArray header = stream->read(8);
        if (header.size() != 8 || header.endsWith("IDAT") || header.endsWith("IEND"))
            break;
        if (header.endsWith("IHDR"))
            return parsePngHeader(signature + header + stream->read(13));
        position += 12 + qint64(qFromBigEndian<quint32>(header.constData()));
    }
    return PngHeader();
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

namespace {

// Where each chunk of a PNG stream that bears on its pixels or their colours lies (its
// start and its length, header and CRC included), up to and with IEND; false where the
// stream is cut short, lacks IEND or holds a critical chunk that is not one of them.
bool essentialChunkSpans(const QByteArray &png, QVector<QPair<qint64, qint64>> *spans)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    static const char *const kept[]
        = { "IHDR", "PLTE", "tRNS", "IDAT", "IEND", "iCCP", "sRGB", "gAMA", "cHRM" };
    if (!png.startsWith(signature))
        return false;
    for (qint64 at = signature.size(); at < png.size();) {
        if (png.size() - at < 12)
            return false;
        const qint64 length = qFromBigEndian<quint32>(png.constData() + at);
        if (length > png.size() - at - 12)
            return false;
        const char *type = png.constData() + at + 4;
        bool keep = false;
        for (const char *k : kept)
            keep = keep || memcmp(type, k, 4) == 0;
        // A critical chunk (upper-case first letter) that is not kept changes what
        // the stream means.
        if (!keep && (type[0] & 0x20) == 0)
            return false;
        if (keep)
            spans->append({ at, length + 12 });
        at += length + 12;
        if (memcmp(type, "IEND", 4) == 0)
            return true;
    }
    return false;
}

} // namespace

QByteArray essentialPngChunks(const QByteArray &png)
{
    QVector<QPair<qint64, qint64>> spans;
    if (!essentialChunkSpans(png, &spans))
        return QByteArray();
    qint64 total = 8;
    for (const auto &span : spans)
        total += span.second;
    QByteArray out;
    out.reserve(int(total));
    out.append(png.constData(), 8);
    for (const auto &span : spans)
        out.append(png.constData() + span.first, int(span.second));
    return out;
}

// The stream is checked as essentialPngChunks() checks it, but nothing is copied but
// the colour chunks: the stream may be a large picture's, and each slot made from it
// asks.
QByteArray colourChunksOf(const QByteArray &png)
{
    static const char *const colourTypes[] = { "iCCP", "sRGB", "gAMA", "cHRM" };
    QVector<QPair<qint64, qint64>> spans;
    if (!essentialChunkSpans(png, &spans))
        return QByteArray();
    QByteArray out;
    for (const auto &span : spans) {
        const char *type = png.constData() + span.first + 4;
        if (memcmp(type, "IDAT", 4) == 0)
            break;
        for (const char *colourType : colourTypes)
            if (memcmp(type, colourType, 4) == 0)
                out.append(png.constData() + span.first, int(span.second));
    }
    return out;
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
