// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_PIXELS_H
#define VORLIX_PIXELS_H

// The classic pixel pictures and ARGB: indexed 1, 4 and 8-bit colour, 24-bit colour
// raw or in run coding, and the four run-coded planes of ARGB, each decoded from the
// device's position in one pass over the scan lines.

#include "index.h"

#include <QIODevice>
#include <QImage>
#include <QVarLengthArray>
#include <QVector>

// The bytes read for a picture or its mask. Those of the small pictures, most of the
// classic ones, stay on the stack: the heap's allocation would cost more than
// decoding them.
using PictureBytes = QVarLengthArray<char, 4096>;

// The fixed colour tables of the 1, 4 and 8-bit classic pictures.
const QVector<QRgb> &palette2();
const QVector<QRgb> &palette16();
const QVector<QRgb> &palette256();

// A mask as read, for the picture it serves: one bit per pixel (most significant
// first; a set bit is opaque) or one byte per pixel (the alpha value), in row-major
// order, holding every pixel of the picture. Bytes beyond the device's end read as 0.
struct MaskBits
{
    PictureBytes bits;
    quint32 depth = 0; // 1 or 8; 0 for no mask

    bool isNull() const { return depth == 0; }
    quint8 alpha(qint64 pixel) const
    {
        const auto *data = reinterpret_cast<const uchar *>(bits.constData());
        if (depth == 8)
            return data[pixel];
        return data[pixel >> 3] & (0x80 >> (pixel & 7)) ? 255 : 0;
    }
    // Sets every one of count pixel words to its alpha, with black as its colour.
    void fillAlpha(quint32 *pixels, qint64 count) const
    {
        const auto *data = reinterpret_cast<const uchar *>(bits.constData());
        if (depth == 8) {
            for (qint64 p = 0; p < count; ++p)
                pixels[p] = quint32(data[p]) << 24;
        } else {
            for (qint64 p = 0; p < count; ++p)
                pixels[p] = alpha(p) == 255 ? 0xff000000u : 0;
        }
    }
};

// Pixel data is not bounded by the block's length: a picture takes as many bytes as
// its geometry needs, running on into whatever follows, and bytes beyond the end of
// the device read as zero. The bytes are fetched in one piece, as many as the picture
// is expected to take; the rest of what the decoder could consume (never more than
// the device still holds) follows in a second piece only if it asks for more. The
// device is left just after the last byte the decoder took.
class PixelData
{
public:
    PixelData(QIODevice *device, qint64 deviceSize, qint64 maxBytes, qint64 expected)
        : m_device(device)
        , m_start(device->pos())
        , m_limit(qBound<qint64>(0, maxBytes, deviceSize - m_start))
    {
        fetch(qMin(expected, m_limit));
    }
    ~PixelData()
    {
        if (m_device->pos() != m_start + m_used)
            m_device->seek(m_start + m_used);
    }
    PixelData(const PixelData &) = delete;
    PixelData &operator=(const PixelData &) = delete;

    bool atEnd() { return m_used >= m_data.size() && !more(); }
    // Whether the device holds nothing from the start on.
    bool isEmpty() { return m_data.isEmpty() && !more(); }
    // The bytes not yet taken, for decoders that work on a whole range at once; they
    // report back with consume() how many they used.
    const uchar *rest() const
    {
        return reinterpret_cast<const uchar *>(m_data.constData()) + m_used;
    }
    qint64 restSize() const { return m_data.size() - m_used; }
    qint64 used() const { return m_used; }
    void consume(qint64 count) { m_used = qMin<qint64>(m_used + count, m_data.size()); }
    quint8 peek() { return atEnd() ? 0 : quint8(m_data.at(int(m_used))); }
    // Up to count bytes from here on, at rest(), the second piece fetched if the first
    // holds fewer; returns how many there are. Bytes beyond them read as zero.
    qint64 available(qint64 count)
    {
        if (restSize() < count)
            more();
        return qMin(count, restSize());
    }
    void skip(qint64 count)
    {
        if (m_used + count > m_data.size())
            more();
        consume(count);
    }
    // Fetches the second piece; false when there is nothing more to fetch.
    bool more()
    {
        if (m_data.size() >= m_limit)
            return false;
        const qint64 before = m_data.size();
        if (m_device->pos() != m_start + before && !m_device->seek(m_start + before))
            return false;
        fetch(m_limit - before);
        m_limit = m_data.size();
        return m_data.size() > before;
    }

private:
    // Up to count bytes more from the device, after those there are.
    void fetch(qint64 count)
    {
        const int before = int(m_data.size());
        m_data.resize(before + int(count));
        const qint64 got = m_device->read(m_data.data() + before, count);
        m_data.resize(before + int(qMax<qint64>(got, 0)));
    }

    QIODevice *m_device;
    qint64 m_start;
    qint64 m_limit; // bytes that the decoder may take in all
    PictureBytes m_data;
    qint64 m_used = 0;
};

// 1, 4 and 8-bit pictures; with a mask, Format_ARGB32 with the mask as alpha.
QImage decodeIndexedImage(PixelData &data, const IconEntry &entry, const MaskBits &mask);

// 24-bit colour, raw or run-length coded; with a mask, Format_ARGB32.
QImage decodeRgbImage(PixelData &data, const IconEntry &entry, const MaskBits &mask);

// "ARGB" and its four planes, from the device's position (the payload's start).
QImage decodeArgbImage(QIODevice *device, const IconEntry &entry, qint64 deviceSize);

#endif
