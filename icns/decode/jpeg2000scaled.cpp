// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// JPEG 2000 pictures for a size smaller than the stream's: the wavelet transform
// holds the picture at every halving of its resolution, and decoding one of the
// lower ones costs a fraction of the whole. What it gives is not a smaller picture on
// the same grid, though: each sample of the low-pass band at r halvings lies on the
// reference grid point k * 2^r, a little to the top left of the middle of the 2^r
// pixels it stands for, and a straight scaling would shift the picture by up to half
// a pixel, which shows on every sharp edge. So the scaling here takes each output
// pixel from the span of the whole picture it covers, found on the lower resolution
// where its samples truly lie.

#include "jpeg2000.h"
#include "picturelimits.h"

#include <QVector>

#if QT_VERSION >= QT_VERSION_CHECK(5, 14, 0)
#include <QColorSpace>
#endif

#include <climits>
#include <cmath>

namespace {

// Weights in fixed point: those of one output pixel add up to WeightOne, so that a sum
// of 8-bit samples weighted down stays within 16 bits, and weighted across too within
// 32 bits.
constexpr int WeightBits = 8;
constexpr int WeightOne = 1 << WeightBits;

// The smallest side decoded at a lower resolution.
constexpr int LeastSide = 256;

// The pixels of the lower resolution that each output pixel takes along one axis:
// for output pixel j, count[j] samples from first[j] on, weighted by the next
// count[j] weights, those of the pixels before j first.
struct Taps
{
    QVector<int> first;
    QVector<int> count;
    QVector<quint16> weights;
};

// For each of `wanted` output pixels along an axis of `length` pixels from `offset`
// on the reference grid, decoded at `reduction` halvings into `reduced` samples: the
// samples whose pixels (a unit wide around each sample) overlap the output pixel's
// span, each weighted by the overlap. Spans are cut at the picture's edges.
Taps axisTaps(quint32 offset, quint32 length, int reduction, int reduced, int wanted)
{
    const double step = std::ldexp(1.0, reduction);
    // The lower resolution's first sample lies at this multiple of the step.
    const double origin = std::ceil(offset / step);
    const double span = double(length) / wanted; // pixels of the whole picture
    Taps taps;
    taps.first.resize(wanted);
    taps.count.resize(wanted);
    for (int j = 0; j < wanted; ++j) {
        // The middle of output pixel j on the reference grid, then on the samples.
        const double middle = ((j + 0.5) * span - 0.5 + offset) / step - origin;
        const double from = qMax(middle - span / step / 2, -0.5);
        const double to = qMin(middle + span / step / 2, reduced - 0.5);
        if (to <= from) {
            taps.first[j] = qBound(0, int(std::floor(middle + 0.5)), reduced - 1);
            taps.count[j] = 1;
            taps.weights.append(WeightOne);
            continue;
        }
        const int first = qBound(0, int(std::floor(from + 0.5)), reduced - 1);
        const int last = qBound(first, int(std::ceil(to + 0.5)) - 1, reduced - 1);
        taps.first[j] = first;
        taps.count[j] = last - first + 1;
        // Rounded as running sums, so that the weights add up to WeightOne exactly.
        double covered = 0;
        int given = 0;
        for (int k = first; k <= last; ++k) {
            covered += qMax(0.0, qMin(to, k + 0.5) - qMax(from, k - 0.5));
            const int upTo = int(std::lround(covered / (to - from) * WeightOne));
            taps.weights.append(quint16(upTo - given));
            given = upTo;
        }
    }
    return taps;
}

// The picture decoded at `reduction` halvings (32-bit pixels, premultiplied where
// it has alpha), scaled to `wanted`: pixels mixed by the weights above, first down
// into one row of sums, then across.
QImage scaledFromReduced(
    const QImage &source, const Jpeg2000Header &header, int reduction, const QSize &wanted)
{
    QImage result;
    if (!allocatePicture(wanted.width(), wanted.height(), source.format(), &result))
        return QImage();
    const Taps down
        = axisTaps(header.yOffset, header.height, reduction, source.height(), wanted.height());
    const Taps across
        = axisTaps(header.xOffset, header.width, reduction, source.width(), wanted.width());
    const int values = source.width() * 4;
    QVector<quint16> sums(values);
    quint16 *mixed = sums.data();
    // Plain pointers to the taps: the result is stored through uchar, which may alias
    // anything, and the vectors' data would be loaded again after every store.
    const int *firstDown = down.first.constData(), *countDown = down.count.constData();
    const int *firstAcross = across.first.constData(), *countAcross = across.count.constData();
    const quint16 *weightDown = down.weights.constData();
    const quint16 *weightAcross = across.weights.constData();
    constexpr quint32 Half = 1u << (2 * WeightBits - 1);
    for (int y = 0; y < wanted.height(); ++y) {
        const uchar *line = source.constScanLine(firstDown[y]);
        for (int i = 0; i < values; ++i)
            mixed[i] = quint16(weightDown[0] * line[i]);
        for (int k = 1; k < countDown[y]; ++k) {
            line = source.constScanLine(firstDown[y] + k);
            const quint16 weight = weightDown[k];
            for (int i = 0; i < values; ++i)
                mixed[i] = quint16(mixed[i] + weight * line[i]);
        }
        weightDown += countDown[y];
        uchar *out = result.scanLine(y);
        const quint16 *weight = weightAcross;
        for (int x = 0; x < wanted.width(); ++x) {
            const quint16 *pixel = mixed + firstAcross[x] * 4;
            quint32 sum[4] = { Half, Half, Half, Half };
            for (int k = 0; k < countAcross[x]; ++k, pixel += 4) {
                for (int c = 0; c < 4; ++c)
                    sum[c] += quint32(weight[k]) * pixel[c];
            }
            weight += countAcross[x];
            for (int c = 0; c < 4; ++c)
                out[x * 4 + c] = uchar(sum[c] >> (2 * WeightBits));
        }
    }
    return result;
}

} // namespace

int jpeg2000ReductionFor(const Jpeg2000Header &header, const QSize &wanted)
{
    if (!wanted.isValid() || wanted.isEmpty())
        return 0;
    // The lowest resolution that reaches the size has lost what shows on sharp edges:
    // its samples mix more than the pixels they stand for, and the codec clamps their
    // overshoot. One of twice the size keeps to a smooth downscale of the whole, and
    // in a small picture, where every pixel holds much of the detail, one of 256
    // pixels at least: one of 128 for a picture of 64 px, three halvings below a 1024
    // px stream, already lies a mean of 2.1 and up to 55 apart on a real icon. 256
    // pixels still decode in a few milliseconds.
    const QSize reach(qMax(2 * qMin(wanted.width(), INT_MAX / 2), LeastSide),
        qMax(2 * qMin(wanted.height(), INT_MAX / 2), LeastSide));
    return jpeg2000Reduction(header, reach);
}

QImage decodeJpeg2000Scaled(const QByteArray &data, const Jpeg2000Header &header, qint64 maxBytes,
    const QSize &wanted, int reduction, bool *tooLarge)
{
    Jpeg2000Decoding how;
    how.reduction = reduction;
    how.forScaling = true;
    const QImage reduced = decodeJpeg2000(data, header, maxBytes, how, tooLarge);
    if (reduced.isNull() || !wanted.isValid() || wanted.isEmpty())
        return QImage();
    QImage result = scaledFromReduced(reduced, header, reduction, wanted);
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Qt 6's smooth scaling keeps a grey picture grey; Qt 5's gives RGB32.
    if (header.components == 1)
        result = result.convertToFormat(QImage::Format_Grayscale8);
#endif
#if QT_VERSION >= QT_VERSION_CHECK(5, 14, 0)
    result.setColorSpace(reduced.colorSpace());
#endif
    return result;
}

QImage decodeJpeg2000ForSize(
    const QByteArray &data, qint64 maxBytes, const QSize &wanted, bool *tooLarge)
{
    const Jpeg2000Header header = readJpeg2000Header(data);
    const int reduction = jpeg2000ReductionFor(header, wanted);
    if (reduction > 0) {
        const QImage scaled
            = decodeJpeg2000Scaled(data, header, maxBytes, wanted, reduction, tooLarge);
        if (!scaled.isNull())
            return scaled;
        if (tooLarge && *tooLarge)
            return QImage();
        // A tile may code fewer levels than the main header names: the whole picture.
    }
    return decodeJpeg2000(data, header, maxBytes, Jpeg2000Decoding(), tooLarge);
}
