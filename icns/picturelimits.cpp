// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#include "picturelimits.h"

#include <QImageIOHandler>

// Creates the image that a decoder fills, and works out the fewest bytes in which a picture of
// given size and coding can be held.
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
