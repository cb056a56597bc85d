// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#include "picturelimits.h"

#include "runlength.h"

#include <QImageIOHandler>

// Creates the image a decoder fills and, separately, computes the payload minimum that
// checkPicture() holds against the device's bytes to refuse large pictures before decoding.
bool allocatePicture(int width, int height, QImage::Format format, QImage *image)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QImageIOHandler::allocateImage(QSize(width, height), format, image);
#else
    // Qt 5 has no allocation limit for readers.
    *image = QImage(width, height, format);
    return !image->isNull();
#endif
}

qint64 leastPixelBytes(const IconEntry &entry)
{
    // Widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits.
    const qint64 pixels = qint64(entry.width) * entry.height;
    switch (entry.dataFormat) {
    case IconEntry::FormatRle24:
        return minRunLengthBytes(pixels, 3);
    case IconEntry::FormatArgb:
        return 4 + minRunLengthBytes(pixels, 4);
    case IconEntry::FormatRaw:
    case IconEntry::FormatPng:
    case IconEntry::FormatJpeg2000:
    case IconEntry::FormatUnknown:
        break;
    }
    // Rows carry no padding, so only the total rounds up: 1025 x 3 pixels at 1 bit need 385 bytes.
    return entry.depth == 32 ? pixels * 4 : (pixels * entry.depth + 7) / 8;
}
