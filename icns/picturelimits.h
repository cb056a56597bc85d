// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_PICTURELIMITS_H
#define VORLIX_PICTURELIMITS_H

// What the reader allows a file to make it allocate and compute.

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
inline bool exceedsLimit(qint64 width, qint64 height)
{
    return width * height * 4 > MaxImageBytes;
}

// Whether a picture of this size is made only when the file holds enough to fill it.
inline bool needsFilling(quint32 width, quint32 height)
{
    return width > MaxUncheckedSide || height > MaxUncheckedSide;
}

// Makes the picture that a decoder fills. Under Qt 6 this goes through
// QImageIOHandler::allocateImage, so that a program's QImageReader::setAllocationLimit
// refuses a picture as Qt's own readers do (with Qt's own warning); MaxImageBytes
// stays the upper bound either way. False leaves *image null.
bool allocatePicture(int width, int height, QImage::Format format, QImage *image);

#endif
