// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_PICTURELIMITS_H
#define VORLIX_PICTURELIMITS_H

// What the reader allows a file to make it allocate and compute.

#include "index.h"

#include <QImage>

// No picture whose decoded form would need more than this is made: a file sets its
// pictures' geometry freely through length fields, and real icons stay far below it
// (1024 x 1024 x 4 bytes = 4 MiB).
constexpr qint64 MaxImageBytes = 256 * 1024 * 1024;

// No real icon has a side above this. Larger pictures are made only when the file
// holds enough bytes to fill them, so that a tiny file cannot make the host allocate
// and compute as if it were huge; smaller ones are decoded whatever is missing.
constexpr quint32 MaxUncheckedSide = 1024;

// Whether a picture of this size would take more than MaxImageBytes at 4 bytes a pixel.
// The sizes come from 32-bit fields: their product is compared without being formed.
inline bool exceedsLimit(qint64 width, qint64 height)
{
    return width > 0 && height > MaxImageBytes / 4 / width;
}

// Whether a picture of this size is made only when the file holds enough to fill it.
inline bool needsFilling(quint32 width, quint32 height)
{
    return width > MaxUncheckedSide || height > MaxUncheckedSide;
}

// The fewest bytes that can code a pixel picture of the index: raw data needs all of
// its bits; a run-length plane at least one repeat run (two bytes) for every 130
// pixels, after the "ARGB" tag where there is one.
qint64 leastPixelBytes(const IconEntry &entry);

// Whether a stream's picture of this size cannot be whole, from what it holds: a
// JPEG 2000 stream of bytes needs at least a thousandth of a byte per sample, and
// deflate codes at most 1032 bytes in one, so PNG pixel data (IDAT) of imageData
// bytes cannot fill rawBytes of scan lines beyond that. Smaller pictures are decoded
// whatever is missing, so this holds only where needsFilling() does.
inline bool jpeg2000CutShort(qint64 width, qint64 height, int components, qint64 bytes)
{
    return needsFilling(quint32(width), quint32(height))
        && bytes * 1000 < width * height * components;
}
inline bool pngCutShort(qint64 width, qint64 height, qint64 imageData, qint64 rawBytes)
{
    return needsFilling(quint32(width), quint32(height)) && imageData * 1032 < rawBytes;
}

// Makes the picture that a decoder fills. Under Qt 6 this goes through
// QImageIOHandler::allocateImage, so that a program's QImageReader::setAllocationLimit
// refuses a picture as Qt's own readers do (with Qt's own warning); MaxImageBytes
// stays the upper bound either way. False leaves *image null.
bool allocatePicture(int width, int height, QImage::Format format, QImage *image);

#endif
