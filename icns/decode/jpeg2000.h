// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_JPEG2000_H
#define VORLIX_JPEG2000_H

// Decoding JPEG 2000 streams (jpeg2000header.h describes them) through OpenJPEG.

#include "jpeg2000header.h"

#include <QByteArray>
#include <QImage>

// Decodes a whole stream through OpenJPEG: 4 components (or 2, grey and alpha) as
// ARGB32, 3 as RGB32, 1 as Grayscale8, samples scaled to 8 bits. An ICC profile that
// Qt reads becomes the picture's colour space; one it cannot read leaves the picture
// without. Layouts outside those, enumerated colour spaces other than sRGB or grey,
// and streams whose decoding would need
// more than maxBytes of pixels and working memory give a null image; tooLarge tells
// that last case apart. Null as well in a build without OpenJPEG. threads is the
// number of the codec's decoding threads; the default picks by the picture's size.
QImage decodeJpeg2000(
    const QByteArray &data, qint64 maxBytes, bool *tooLarge = nullptr, int threads = 0);

#endif
