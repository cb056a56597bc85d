// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// The PNG decoder for icon pictures. It walks and checks every chunk, inflates the
// pixel data (IDAT) in one go into the memory that becomes the picture, undoes the row
// filters where each row landed and moves the row down to its place, so that one read
// needs the picture, a few hundred bytes beside it and the stream's own bytes.
//
// What Qt's reader gives is set by libpng's checks and Qt's use of them; wherever the
// two could differ from what is done here (a damaged chunk, a chunk libpng reads but
// this decoder does not, an odd combination), the stream is declined and Qt decodes
// it.

#include "pngdecoder.h"

#include "inflater.h"
#include "pngmetadata.h"
#include "pngunfilter.h"

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
#include <QImageReader>
#endif

#include <QtEndian>

#include <cstdlib>
#include <cstring>

namespace {

constexpr quint32 MaxSide = 4096;
// The stream is read whole: at most the rows of the largest picture stored without
// compression (64 MiB) and room for its other chunks.
constexpr qint64 MaxStreamBytes = 96 * 1024 * 1024;
// libpng refuses any chunk but IDAT above this.
constexpr quint32 MaxChunkBytes = 8000000;

enum ColourType { Rgb = 2, Palette = 3, Rgba = 6 };

struct Geometry
{
    quint32 width = 0;
    quint32 height = 0;
    int colourType = 0;
    int pixelBytes = 0; // in the stream
    size_t rowBytes = 0; // in the stream, without the filter byte
    size_t lineBytes = 0; // in the picture
};

// The signature, then IHDR: its length 13, the type, width and height, depth 8, a
// colour type with 1, 3 or 4 bytes a pixel, compression and filter method 0, and no
// interlacing. The header's CRC is checked with the other chunks.
bool readGeometry(const uchar *start, Geometry *geometry)
{
    static const uchar header[]
        = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R' };
    if (memcmp(start, header, sizeof header) != 0)
        return false;
    const quint32 width = qFromBigEndian<quint32>(start + 16);
    const quint32 height = qFromBigEndian<quint32>(start + 20);
    const int colourType = start[25];
    if (width < 1 || width > MaxSide || height < 1 || height > MaxSide || start[24] != 8
        || (colourType != Rgb && colourType != Palette && colourType != Rgba) || start[26] != 0
        || start[27] != 0 || start[28] != 0)
        return false;
    geometry->width = width;
    geometry->height = height;
    geometry->colourType = colourType;
    geometry->pixelBytes = colourType == Rgba ? 4 : colourType == Rgb ? 3 : 1;
    geometry->rowBytes = size_t(width) * geometry->pixelBytes;
    // Qt's rows: 4 bytes a pixel, or 1 rounded up to a multiple of 4.
    geometry->lineBytes = colourType == Palette ? (size_t(width) + 3) / 4 * 4 : size_t(width) * 4;
    return true;
}

bool isLetter(uchar c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// What the walk over the chunks found.
struct Chunks
{
    QVector<QPair<int, quint32>> imageData; // IDAT bodies: offset and length
    size_t imageDataBytes = 0;
    QVector<QRgb> colours;
    const uchar *alphas = nullptr;
    int alphaCount = 0;
    PngMetadata metadata;
};

// Walks every chunk from IHDR to IEND and checks it. Bytes after IEND are ignored,
// as by libpng.
bool walkChunks(const uchar *data, qint64 size, const Geometry &geometry, Chunks *chunks)
{
    qint64 at = 8;
    bool palette = false;
    bool transparency = false;
    bool imageDataEnded = false;
    for (bool first = true;; first = false) {
        if (size - at < 12)
            return false;
        const uchar *chunk = data + at;
        const quint32 length = qFromBigEndian<quint32>(chunk);
        const char *type = reinterpret_cast<const char *>(chunk + 4);
        if (length > 0x7fffffffu || length > size - at - 12)
            return false;
        // Four letters, the third (reserved) upper case.
        if (!isLetter(chunk[4]) || !isLetter(chunk[5]) || !(chunk[6] >= 'A' && chunk[6] <= 'Z')
            || !isLetter(chunk[7]))
            return false;
        if (crc32Of(chunk + 4, length + 4) != qFromBigEndian<quint32>(chunk + 8 + length))
            return false;
        const uchar *body = chunk + 8;
        at += 12 + qint64(length);
        const bool isImageData = memcmp(type, "IDAT", 4) == 0;
        if (first != (memcmp(type, "IHDR", 4) == 0))
            return false;
        if (!isImageData && length > MaxChunkBytes)
            return false;
        if (!chunks->imageData.isEmpty() && !isImageData)
            imageDataEnded = true;
        if (first)
            continue;
        if (isImageData) {
            // libpng reads IDAT chunks only in one run; a palette picture needs its
            // palette before.
            if (imageDataEnded || length > MaxChunkBytes
                || (geometry.colourType == Palette && !palette))
                return false;
            chunks->imageData.append({ int(body - data), length });
            chunks->imageDataBytes += length;
        } else if (memcmp(type, "IEND", 4) == 0) {
            return length == 0 && !chunks->imageData.isEmpty();
        } else if (memcmp(type, "PLTE", 4) == 0) {
            // Only palette pictures: a suggested palette in a colour picture is Qt's.
            if (geometry.colourType != Palette || palette || !chunks->imageData.isEmpty()
                || length < 3 || length > 768 || length % 3 != 0)
                return false;
            palette = true;
            for (quint32 i = 0; i < length; i += 3)
                chunks->colours.append(qRgb(body[i], body[i + 1], body[i + 2]));
        } else if (memcmp(type, "tRNS", 4) == 0) {
            // The alphas of the first palette entries; in RGB and RGBA pictures
            // libpng handles it otherwise.
            if (geometry.colourType != Palette || !palette || transparency
                || !chunks->imageData.isEmpty() || length < 1
                || int(length) > chunks->colours.size())
                return false;
            transparency = true;
            chunks->alphas = body;
            chunks->alphaCount = int(length);
        } else if (!(chunk[4] & 0x20)) {
            return false; // a critical chunk libpng does not know: Qt fails
        } else {
            PngChunkPlace place;
            place.afterPalette = palette;
            place.afterImageData = !chunks->imageData.isEmpty();
            if (!chunks->metadata.read(type, body, length, place))
                return false;
        }
    }
}

// Moves the IDAT bodies together, so that the zlib stream lies in one piece after
// the first body's start. The pieces only move down, over chunk headers already
// read.
const uchar *joinImageData(uchar *data, const Chunks &chunks)
{
    uchar *joined = data + chunks.imageData.first().first;
    size_t at = 0;
    for (const auto &piece : chunks.imageData) {
        memmove(joined + at, data + piece.first, piece.second);
        at += piece.second;
    }
    return joined;
}

// Under Qt 6 a program can set a lower allocation limit than the picture needs; Qt's
// reader then refuses with its own warning. Pictures that come near the limit are
// left to Qt, which decides.
bool withinAllocationLimit(size_t pictureBytes)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    const int megabytes = QImageReader::allocationLimit();
    return megabytes <= 0 || pictureBytes + (size_t(1) << 20) <= size_t(megabytes) << 20;
#else
    Q_UNUSED(pictureBytes);
    return true;
#endif
}

// Undoes the filters of all rows. The raw rows lie at `raw` (each a filter byte and
// rowBytes); the picture's lines start at `lines`, at or before the raw data, and
// each line is written only once its raw row is read.
bool unfilterInPlace(uchar *raw, uchar *lines, const Geometry &g)
{
    const size_t rawRow = g.rowBytes + 1;
    // The row above the first, for pairs of rows (at most 4096 pixels of 4 bytes).
    static const uchar zeros[4 * MaxSide] = {};
    for (quint32 y = 0; y < g.height;) {
        uchar *in = raw + y * rawRow;
        uchar *line = lines + y * g.lineBytes;
        const uchar *above = y ? line - g.lineBytes : nullptr;
        // None and Up are fastest a row at a time; any other filter in two rows
        // together.
        uchar *next = in + rawRow;
        const bool paired = g.colourType == Rgba && y + 1 < g.height
            && !(in[0] <= 2 && next[0] <= 2 && in[0] != 1 && next[0] != 1);
        if (paired) {
            // The lower line covers the end of the upper raw row: that row moves down
            // to its line first and is unfiltered where it lies.
            const int upper = in[0];
            memmove(line, in + 1, g.rowBytes);
            if (!unfilterRowPair(upper, next[0], line, line, above ? above : zeros, next + 1,
                    line + g.lineBytes, g.rowBytes))
                return false;
            y += 2;
        } else {
            const bool done = g.colourType == Rgba
                ? unfilterSwappedRow(in[0], in + 1, line, above, g.rowBytes)
                : unfilterRow(in[0], in + 1, line, above, g.rowBytes, g.pixelBytes);
            if (!done)
                return false;
            y += 1;
        }
    }
    return true;
}

// RGB rows widen to four bytes a pixel: each is unfiltered into one of two rows
// of its own (the row above must stay as the stream has it) and written out as
// B, G, R, 0xff.
bool unfilterRgb(uchar *raw, uchar *lines, const Geometry &g)
{
    QByteArray rows(int(2 * g.rowBytes), '\0');
    uchar *current = reinterpret_cast<uchar *>(rows.data());
    uchar *above = current + g.rowBytes;
    const size_t rawRow = g.rowBytes + 1;
    for (quint32 y = 0; y < g.height; ++y) {
        const uchar *in = raw + y * rawRow;
        if (!unfilterRow(in[0], in + 1, current, y ? above : nullptr, g.rowBytes, 3))
            return false;
        uchar *line = lines + y * g.lineBytes;
        for (quint32 x = 0; x < g.width; ++x) {
            line[4 * x] = current[3 * x + 2];
            line[4 * x + 1] = current[3 * x + 1];
            line[4 * x + 2] = current[3 * x];
            line[4 * x + 3] = 0xff;
        }
        qSwap(current, above);
    }
    return true;
}

} // namespace

bool isPlainPngHeader(const QByteArray &start)
{
    Geometry geometry;
    return Q_BYTE_ORDER == Q_LITTLE_ENDIAN && start.size() >= 33
        && readGeometry(reinterpret_cast<const uchar *>(start.constData()), &geometry);
}

bool decodePlainPng(QByteArray stream, QImage *image)
{
    if (!isPlainPngHeader(stream))
        return false;
    auto *data = reinterpret_cast<uchar *>(stream.data());
    Geometry g;
    readGeometry(data, &g);
    Chunks chunks;
    if (!walkChunks(data, stream.size(), g, &chunks))
        return false;

    // One block holds the raw rows and then the picture: as large as the larger of
    // the two, the raw rows at its end.
    const size_t rawBytes = g.height * (g.rowBytes + 1);
    const size_t pictureBytes = g.height * g.lineBytes;
    const size_t blockBytes = qMax(rawBytes, pictureBytes);
    if (!withinAllocationLimit(pictureBytes))
        return false;
    auto *block = static_cast<uchar *>(malloc(blockBytes));
    if (!block)
        return false;
    uchar *raw = block + (blockBytes - rawBytes);
    const uchar *compressed = joinImageData(data, chunks);
    const bool unfiltered = inflateExactly(compressed, chunks.imageDataBytes, raw, rawBytes)
        && (g.colourType == Rgb ? unfilterRgb(raw, block, g) : unfilterInPlace(raw, block, g));
    QVector<QRgb> colours = chunks.colours;
    if (unfiltered && g.colourType == Palette) {
        // Qt gives the first entries the alphas of tRNS, and sets indices beyond the
        // palette to 0.
        for (int i = 0; i < chunks.alphaCount; ++i)
            colours[i]
                = qRgba(qRed(colours[i]), qGreen(colours[i]), qBlue(colours[i]), chunks.alphas[i]);
        const int count = colours.size();
        for (quint32 y = 0; y < g.height && count < 256; ++y) {
            uchar *line = block + y * g.lineBytes;
            for (quint32 x = 0; x < g.width; ++x)
                if (line[x] >= count)
                    line[x] = 0;
        }
    }
    const QImage::Format format = g.colourType == Rgba ? QImage::Format_ARGB32
        : g.colourType == Rgb                          ? QImage::Format_RGB32
                                                       : QImage::Format_Indexed8;
    QImage result;
    if (unfiltered)
        result = QImage(block, int(g.width), int(g.height), int(g.lineBytes), format, free, block);
    if (result.isNull()) {
        free(block);
        return false;
    }
    if (g.colourType == Palette)
        result.setColorTable(colours);
    if (!chunks.metadata.apply(&result))
        return false;
    *image = result;
    return true;
}

bool readPlainPng(QIODevice *device, qint64 offset, qint64 length, QImage *image)
{
    if (length > MaxStreamBytes || (device->pos() != offset && !device->seek(offset)))
        return false;
    if (!isPlainPngHeader(device->peek(33)))
        return false;
    // Read into an array of the stream's size: QIODevice::read(qint64) may hold more
    // while it reads.
    QByteArray stream(int(length), Qt::Uninitialized);
    const qint64 got = device->read(stream.data(), length);
    stream.resize(int(qMax<qint64>(got, 0)));
    if (decodePlainPng(std::move(stream), image))
        return true;
    device->seek(offset);
    return false;
}
