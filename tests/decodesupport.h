// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_DECODESUPPORT_H
#define VORLIX_DECODESUPPORT_H

// Helpers shared by the decoding tests: one read with everything it left behind, and
// entries of any geometry.

#include "decode.h"
#include "handlersupport.h"
#include "icnsfixture.h"
#include "picture.h"
#include "typecode.h"

#include <initializer_list>

// What one read produced: its result, the picture (or what the caller passed in
// when read left it alone), the warnings logged by the scan and the read, and where
// the device stood afterwards.
struct ReadResult
{
    bool ok = false;
    QImage image;
    QStringList warnings;
    qint64 position = -1;
};

// A 1x1 picture that a read which must not touch its argument leaves in place.
inline QImage untouchedMarker()
{
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(qRgba(1, 2, 3, 4));
    return image;
}

inline ReadResult readPicture(const QByteArray &file, int index = 0)
{
    BufferHandler h(file);
    ReadResult result;
    result.image = untouchedMarker();
    MessageLog log;
    if (index > 0 && !h.handler.jumpToImage(index))
        return result;
    result.ok = h.handler.read(&result.image);
    result.warnings = log.warnings();
    result.position = h.buffer.pos();
    return result;
}

inline IconEntry makeEntry(const QByteArray &type, quint32 width, quint32 height, quint32 depth,
    quint32 flags = IconEntry::HoldsImage, quint32 format = IconEntry::FormatRaw, qint64 offset = 0,
    quint32 variant = 0)
{
    IconEntry e;
    e.ostype = osTypeFromBytes(type);
    e.variant = variant;
    e.group = splitTypeCode(e.ostype).group;
    e.width = width;
    e.height = height;
    e.depth = depth;
    e.flags = flags;
    e.dataFormat = IconEntry::DataFormat(format);
    e.dataOffset = offset;
    return e;
}

// A read of a hand-made index over the bytes of data, from which entry offsets count:
// pictures of any geometry (5x3, 3x2), which the index makes only as squares whose
// side is a multiple of 16 and as the 16x12 minis. The device starts at 0.
inline ReadResult readEntry(
    const QByteArray &data, const IconEntry &picture, const QVector<IconEntry> &masks = {})
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    IconIndex index;
    index.icons = { picture };
    index.masks = masks;
    ReadResult result;
    result.image = untouchedMarker();
    MessageLog log;
    result.ok = readPicture(&buffer, index, 0, &result.image) && !result.image.isNull();
    result.warnings = log.warnings();
    result.position = buffer.pos();
    return result;
}

// A w x h picture given pixel by pixel, rows top to bottom.
inline QImage pixels(int w, int h, std::initializer_list<QRgb> values)
{
    Q_ASSERT(int(values.size()) == w * h);
    QImage image(w, h, QImage::Format_ARGB32);
    auto it = values.begin();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, *it++);
    return image;
}

// A w x h picture whose pixel p (row-major) is f(p).
template <typename F> QImage pixelsOf(int w, int h, F f)
{
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, f(y * w + x));
    return image;
}

// A PNG stream of any declared size whose pixel data is a few bytes of nothing: its
// size can be asked for, its pixels cannot be decoded.
inline QByteArray pngHeaderOnly(quint32 width, quint32 height)
{
    return Icns::hex("89504E470D0A1A0A")
        + Icns::pngChunk("IHDR", Icns::be32(width) + Icns::be32(height) + Icns::hex("0806000000"))
        + Icns::pngChunk("IDAT", Icns::hex("789C030000000001")) + Icns::pngChunk("IEND", {});
}

#endif
