// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// The PNG decoder for icon pictures. It reads and checks one chunk after the other,
// inflates the pixel data (IDAT) as it comes into the memory that becomes the
// picture, and undoes the row filters where each row landed, moving the row down to
// its place, as soon as the inflater is done with it; so one read needs the picture,
// a row's worth of bytes beside it, the inflater (about 28 KiB) and the other chunks
// one at a time.
//
// What Qt's reader gives is set by libpng's checks and Qt's use of them; wherever the
// two could differ from what is done here (a damaged chunk, a chunk libpng reads but
// this decoder does not, an odd combination), the stream is declined and Qt decodes
// it.

#include "pngdecoder.h"

#include "checksums.h"
#include "inflater.h"
#include "pngmetadata.h"
#include "pngunfilter.h"

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
#include <QImageReader>
#endif

#include <QBuffer>
#include <QtEndian>

#include <cstdlib>
#include <cstring>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

constexpr quint32 MaxSide = 4096;
// libpng refuses any chunk but IDAT above this; IDAT chunks as long are left to Qt
// too.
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

    // A row in the stream with its filter byte, and all of them.
    size_t rawRowBytes() const { return rowBytes + 1; }
    size_t rawBytes() const { return height * rawRowBytes(); }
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

struct ChunkHeader
{
    quint32 length = 0;
    char type[4] = {};

    bool is(const char *name) const { return memcmp(type, name, 4) == 0; }
};

// The chunks of one PNG stream, read from the device in order and no further than
// the stream's end. Every chunk's CRC is checked. As the inflater's input it gives
// the bodies of a run of IDAT chunks; the header of the chunk after them is kept for
// the walk.
class ChunkReader : public InflaterInput
{
public:
    ChunkReader(QIODevice *device, qint64 length)
        : m_device(device)
        , m_left(length)
    { }

    bool readBytes(uchar *to, qint64 size)
    {
        if (size > m_left || m_device->read(reinterpret_cast<char *>(to), size) != size)
            return false;
        m_left -= size;
        return true;
    }

    // The next chunk's length (at most MaxChunkBytes) and type: four letters, the third
    // (reserved) upper case, and a body that fits in what is left of the stream.
    bool readHeader(ChunkHeader *header)
    {
        if (m_pending) {
            *header = m_next;
            m_pending = false;
            return true;
        }
        uchar bytes[8];
        if (!readBytes(bytes, 8))
            return false;
        header->length = qFromBigEndian<quint32>(bytes);
        memcpy(header->type, bytes + 4, 4);
        return header->length <= MaxChunkBytes && qint64(header->length) + 4 <= m_left
            && isLetter(bytes[4]) && isLetter(bytes[5]) && bytes[6] >= 'A' && bytes[6] <= 'Z'
            && isLetter(bytes[7]);
    }

    bool readBody(const ChunkHeader &header, QByteArray *body)
    {
        body->resize(int(header.length));
        auto *data = reinterpret_cast<uchar *>(body->data());
        uchar crc[4];
        return readBytes(data, header.length) && readBytes(crc, 4)
            && crc32Of(data, header.length, typeCrc(header)) == qFromBigEndian<quint32>(crc);
    }

    void startImageData(const ChunkHeader &header)
    {
        m_imageLeft = header.length;
        m_crc = typeCrc(header);
    }

    qint64 read(uchar *to, qint64 max) override
    {
        while (m_imageLeft == 0) {
            if (m_pending)
                return 0;
            uchar crc[4];
            ChunkHeader next;
            if (!readBytes(crc, 4) || qFromBigEndian<quint32>(crc) != m_crc || !readHeader(&next))
                return -1;
            if (!next.is("IDAT")) {
                m_next = next;
                m_pending = true;
                return 0;
            }
            startImageData(next);
        }
        const qint64 piece = qMin<qint64>(max, m_imageLeft);
        if (!readBytes(to, piece))
            return -1;
        m_crc = crc32Of(to, size_t(piece), m_crc);
        m_imageLeft -= quint32(piece);
        return piece;
    }

private:
    static quint32 typeCrc(const ChunkHeader &header)
    {
        return crc32Of(reinterpret_cast<const uchar *>(header.type), 4);
    }

    QIODevice *m_device;
    qint64 m_left;
    quint32 m_imageLeft = 0;
    quint32 m_crc = 0;
    ChunkHeader m_next;
    bool m_pending = false;
};

// What the walk over the chunks found.
struct Chunks
{
    QVector<QRgb> colours;
    QByteArray alphas;
    PngMetadata metadata;
};

// Walks every chunk after IHDR up to IEND and checks it; the IDAT chunks are inflated
// into `raw` as they come, `progress` hearing of it. Bytes after IEND are ignored, as
// by libpng.
bool walkChunks(ChunkReader *reader, const Geometry &geometry, uchar *raw, size_t rawBytes,
    InflaterProgress *progress, Chunks *chunks)
{
    bool palette = false;
    bool transparency = false;
    bool imageData = false;
    QByteArray body;
    for (;;) {
        ChunkHeader header;
        if (!reader->readHeader(&header))
            return false;
        if (header.is("IDAT")) {
            // libpng reads IDAT chunks only in one run; a palette picture needs its
            // palette before.
            if (imageData || (geometry.colourType == Palette && !palette))
                return false;
            imageData = true;
            reader->startImageData(header);
            if (!inflateStream(reader, raw, rawBytes, progress))
                return false;
            continue;
        }
        if (!reader->readBody(header, &body))
            return false;
        const auto *data = reinterpret_cast<const uchar *>(body.constData());
        const quint32 length = header.length;
        if (header.is("IEND")) {
            return length == 0 && imageData;
        } else if (header.is("IHDR")) {
            return false;
        } else if (header.is("PLTE")) {
            // Only palette pictures: a suggested palette in a colour picture is Qt's.
            if (geometry.colourType != Palette || palette || imageData || length < 3 || length > 768
                || length % 3 != 0)
                return false;
            palette = true;
            for (quint32 i = 0; i < length; i += 3)
                chunks->colours.append(qRgb(data[i], data[i + 1], data[i + 2]));
        } else if (header.is("tRNS")) {
            // The alphas of the first palette entries; in RGB and RGBA pictures
            // libpng handles it otherwise.
            if (geometry.colourType != Palette || !palette || transparency || imageData
                || length < 1 || int(length) > chunks->colours.size())
                return false;
            transparency = true;
            chunks->alphas = body;
        } else if (!(header.type[0] & 0x20)) {
            return false; // a critical chunk libpng does not know: Qt fails
        } else {
            PngChunkPlace place;
            place.afterPalette = palette;
            place.afterImageData = imageData;
            if (!chunks->metadata.read(header.type, data, length, place))
                return false;
        }
    }
}

// Memory the C library has just mapped for a large block is backed by the kernel one
// page at a time, as each page is first written: for the thousand pages of a 1024 px
// picture that can cost as much as decoding it. Where the block's first whole page is
// not backed yet, the kernel is asked to back the whole block in one call. A block in
// memory already in use (a warm heap) is left alone, as asking again would walk every
// page for nothing, and so are blocks under 256 KiB. Only blocks of up to 16 MiB that
// the stream can fill (deflate makes at most 1032 bytes of a byte) are backed ahead:
// what a damaged stream makes the process commit stays within what a sound stream of
// its length would.
void backFreshBlock(uchar *block, size_t bytes, size_t rawBytes, qint64 streamBytes)
{
#if defined(Q_OS_LINUX) && defined(MADV_POPULATE_WRITE)
    constexpr size_t Smallest = 256 * 1024;
    constexpr size_t Largest = 16 * 1024 * 1024;
    if (bytes < Smallest || bytes > Largest || rawBytes / 1032 > size_t(streamBytes))
        return;
    static const quintptr page = quintptr(sysconf(_SC_PAGESIZE));
    const quintptr first = (quintptr(block) + page - 1) & ~(page - 1);
    const quintptr last = (quintptr(block) + bytes) & ~(page - 1);
    unsigned char backed = 1;
    if (last > first && mincore(reinterpret_cast<void *>(first), page, &backed) == 0
        && !(backed & 1))
        madvise(reinterpret_cast<void *>(first), last - first, MADV_POPULATE_WRITE);
#else
    Q_UNUSED(block);
    Q_UNUSED(bytes);
    Q_UNUSED(rawBytes);
    Q_UNUSED(streamBytes);
#endif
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

// Undoes the row filters while the pixel data is still being inflated. The raw rows
// lie at `raw` (each a filter byte and rowBytes); the picture's lines start at
// `lines`, at or before the raw data. As the inflater settles the start of its
// output, every row that lies wholly within the settled part is unfiltered and
// written to its line while it is still in the cache. A line never ends after its
// raw row, so the lines written stay within the settled part too.
class RowUnfilter : public InflaterProgress
{
public:
    RowUnfilter(uchar *raw, uchar *lines, const Geometry &g)
        : m_raw(raw)
        , m_lines(lines)
        , m_g(g)
    {
        if (g.colourType == Rgb)
            m_rgbRows = QByteArray(int(2 * g.rowBytes), '\0');
    }

    void settled(size_t bytes) override
    {
        const size_t rawRow = m_g.rawRowBytes();
        while (m_ok && m_y < m_g.height && (m_y + 1) * rawRow <= bytes) {
            uchar *in = m_raw + m_y * rawRow;
            // None, Up and Sub are fastest a row at a time; a row of Average or
            // Paeth, whose every pixel waits for the one before it, goes together with
            // the row below.
            const bool paired = m_g.colourType == Rgba && m_y + 1 < m_g.height && in[0] > 2;
            if (paired && (m_y + 2) * rawRow > bytes)
                return;
            m_ok = m_g.colourType == Rgb ? rgbRow(in) : paired ? pair(in) : row(in);
            m_y += paired ? 2 : 1;
        }
    }

    // After the whole stream: the rows still left.
    bool finish()
    {
        settled(m_g.rawBytes());
        return m_ok && m_y == m_g.height;
    }

private:
    bool row(uchar *in)
    {
        uchar *line = m_lines + m_y * m_g.lineBytes;
        const uchar *above = m_y ? line - m_g.lineBytes : nullptr;
        return m_g.colourType == Rgba
            ? unfilterSwappedRow(in[0], in + 1, line, above, m_g.rowBytes)
            : unfilterRow(in[0], in + 1, line, above, m_g.rowBytes, m_g.pixelBytes);
    }

    bool pair(uchar *in)
    {
        // The row above the first (at most 4096 pixels of 4 bytes).
        static const uchar zeros[4 * MaxSide] = {};
        uchar *line = m_lines + m_y * m_g.lineBytes;
        const uchar *above = m_y ? line - m_g.lineBytes : zeros;
        uchar *next = in + m_g.rawRowBytes();
        // The lower line covers the end of the upper raw row: that row moves down
        // to its line first and is unfiltered where it lies.
        const int upper = in[0];
        memmove(line, in + 1, m_g.rowBytes);
        return unfilterRowPair(
            upper, next[0], line, line, above, next + 1, line + m_g.lineBytes, m_g.rowBytes);
    }

    // RGB rows widen to four bytes a pixel: each is unfiltered into one of two rows
    // of its own (the row above must stay as the stream has it) and written out as
    // B, G, R, 0xff.
    bool rgbRow(const uchar *in)
    {
        uchar *current = reinterpret_cast<uchar *>(m_rgbRows.data()) + (m_y % 2) * m_g.rowBytes;
        uchar *above = reinterpret_cast<uchar *>(m_rgbRows.data()) + (1 - m_y % 2) * m_g.rowBytes;
        if (!unfilterRow(in[0], in + 1, current, m_y ? above : nullptr, m_g.rowBytes, 3))
            return false;
        uchar *line = m_lines + m_y * m_g.lineBytes;
        for (quint32 x = 0; x < m_g.width; ++x) {
            line[4 * x] = current[3 * x + 2];
            line[4 * x + 1] = current[3 * x + 1];
            line[4 * x + 2] = current[3 * x];
            line[4 * x + 3] = 0xff;
        }
        return true;
    }

    uchar *m_raw;
    uchar *m_lines;
    const Geometry &m_g;
    QByteArray m_rgbRows;
    quint32 m_y = 0;
    bool m_ok = true;
};

// Decodes the stream of `length` bytes that starts at the device's position.
bool decodePngStream(QIODevice *device, qint64 length, QImage *image)
{
    ChunkReader reader(device, length);
    uchar start[33];
    Geometry g;
    if (!reader.readBytes(start, sizeof start) || !readGeometry(start, &g)
        || crc32Of(start + 12, 17) != qFromBigEndian<quint32>(start + 29))
        return false;

    // One block holds the raw rows and then the picture: as large as the larger of
    // the two, the raw rows at its end.
    const size_t rawBytes = g.rawBytes();
    const size_t pictureBytes = g.height * g.lineBytes;
    const size_t blockBytes = qMax(rawBytes, pictureBytes);
    if (!withinAllocationLimit(pictureBytes))
        return false;
    auto *block = static_cast<uchar *>(malloc(blockBytes));
    if (!block)
        return false;
    backFreshBlock(block, blockBytes, rawBytes, length);
    uchar *raw = block + (blockBytes - rawBytes);
    Chunks chunks;
    RowUnfilter rows(raw, block, g);
    const bool unfiltered = walkChunks(&reader, g, raw, rawBytes, &rows, &chunks) && rows.finish();
    QVector<QRgb> colours = chunks.colours;
    if (unfiltered && g.colourType == Palette) {
        // Qt gives the first entries the alphas of tRNS, and sets indices beyond the
        // palette to 0.
        for (int i = 0; i < chunks.alphas.size(); ++i)
            colours[i] = qRgba(
                qRed(colours[i]), qGreen(colours[i]), qBlue(colours[i]), uchar(chunks.alphas[i]));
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

} // namespace

bool decodeIconPng(const QByteArray &stream, QImage *image)
{
    QBuffer buffer;
    buffer.setData(stream);
    buffer.open(QIODevice::ReadOnly);
    return readIconPng(&buffer, 0, stream.size(), image);
}

bool readIconPng(QIODevice *device, qint64 offset, qint64 length, QImage *image)
{
    // The rows are written as ARGB32 words' bytes in little-endian order.
    if (Q_BYTE_ORDER != Q_LITTLE_ENDIAN || (device->pos() != offset && !device->seek(offset)))
        return false;
    if (decodePngStream(device, length, image)) {
        // The device ends up where it would after reading the whole stream: bytes
        // after IEND belong to it.
        device->seek(offset + length);
        return true;
    }
    device->seek(offset);
    return false;
}
