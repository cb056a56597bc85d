// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_JPEG2000_H
#define VORLIX_JPEG2000_H

// Decoding JPEG 2000 streams (jpeg2000header.h describes them) through OpenJPEG.

#include "jpeg2000header.h"

#include <QByteArray>
#include <QImage>

// The number of decoding threads decodeJpeg2000 takes for a picture decoded at this
// size: more than one only from the size on where they save wall time on an idle
// machine (bench_jpeg2000_scaled measures CPU and wall time per size: from 128 x 128
// four threads take 0.5-0.9 of one thread's wall time; below, they take longer).
int jpeg2000Threads(const QSize &decoded);

// Decodes a whole stream through OpenJPEG: 4 components (or 2, grey and alpha) as
// ARGB32, 3 as RGB32, 1 as Grayscale8, samples scaled to 8 bits. An ICC profile that
// Qt reads becomes the picture's colour space; one it cannot read leaves the picture
// without. Layouts outside those, enumerated colour spaces other than sRGB or grey,
// and streams whose decoding would need
// more than maxBytes of pixels and working memory give a null image; tooLarge tells
// that last case apart. Null as well in a build without OpenJPEG. threads is the
// number of the codec's decoding threads; the default picks by the size decoded.
// reduction is the number of halvings of resolution to decode at (up to the stream's
// decompositionLevels): the picture then comes at jpeg2000ReducedSize, for a fraction
// of the cost of the whole.
QImage decodeJpeg2000(const QByteArray &data, qint64 maxBytes, bool *tooLarge = nullptr,
    int threads = 0, int reduction = 0);

// How decodeJpeg2000 decodes a stream whose header is read already: threads and
// reduction as above; forScaling gives 32-bit pixels as a smooth scaling mixes them,
// ARGB32_Premultiplied where the picture has alpha and RGB32 otherwise (grey too).
struct Jpeg2000Decoding
{
    int threads = 0;
    int reduction = 0;
    bool forScaling = false;
};
QImage decodeJpeg2000(const QByteArray &data, const Jpeg2000Header &header, qint64 maxBytes,
    const Jpeg2000Decoding &how, bool *tooLarge = nullptr);

// The halvings of resolution at which a stream is decoded for a picture scaled to
// `wanted`: the most whose picture still reaches twice that size, and 256 pixels, on
// both sides (jpeg2000Reduction); 0 for an invalid `wanted`.
int jpeg2000ReductionFor(const Jpeg2000Header &header, const QSize &wanted);

// The stream decoded at `reduction` halvings of its resolution (0 < reduction <=
// decompositionLevels) and scaled smoothly to exactly `wanted`; null where it does
// not decode there.
QImage decodeJpeg2000Scaled(const QByteArray &data, const Jpeg2000Header &header, qint64 maxBytes,
    const QSize &wanted, int reduction, bool *tooLarge = nullptr);

// The picture of a stream for a caller that scales it to `wanted`. Where
// jpeg2000ReductionFor finds a lower resolution, the stream is decoded there and
// scaled smoothly to exactly `wanted`, premultiplied where it has alpha, as the
// smooth scaling of the whole picture gives it; otherwise the whole picture comes as
// decodeJpeg2000 gives it, for the caller to scale.
QImage decodeJpeg2000ForSize(
    const QByteArray &data, qint64 maxBytes, const QSize &wanted, bool *tooLarge = nullptr);

#endif
