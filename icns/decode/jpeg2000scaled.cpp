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

// Weights in fixed point: those of one output pixel add up to WeightOne, and a sum of
// 8-bit samples weighted down and across stays within 32 bits.
constexpr int WeightBits = 10;
constexpr int WeightOne = 1 << WeightBits;

// The smallest side decoded at a lower resolution.
constexpr int LeastSide = 128;

// The pixels of the lower resolution that one output pixel takes along one axis.
struct Taps
{
    int first = 0;
    QVector<int> weights;
};

// For each of `wanted` output pixels along an axis of `length` pixels from `offset`
// on the reference grid, decoded at `reduction` halvings into `reduced` samples: the
// samples whose pixels (a unit wide around each sample) overlap the output pixel's
// span, each weighted by the overlap. Spans are cut at the picture's edges.
QVector<Taps> axisTaps(quint32 offset, quint32 length, int reduction, int reduced, int wanted)
{
    const double step = std::ldexp(1.0, reduction);
    // The lower resolution's first sample lies at this multiple of the step.
    const double origin = std::ceil(offset / step);
    const double span = double(length) / wanted; // pixels of the whole picture
    QVector<Taps> taps(wanted);
    for (int j = 0; j < wanted; ++j) {
        // The middle of output pixel j on the reference grid, then on the samples.
        const double middle = ((j + 0.5) * span - 0.5 + offset) / step - origin;
        const double from = qMax(middle - span / step / 2, -0.5);
        const double to = qMin(middle + span / step / 2, reduced - 0.5);
        Taps &t = taps[j];
        if (to <= from) {
            t.first = qBound(0, int(std::floor(middle + 0.5)), reduced - 1);
            t.weights = { WeightOne };
            continue;
        }
        t.first = qBound(0, int(std::floor(from + 0.5)), reduced - 1);
        const int last = qBound(t.first, int(std::ceil(to + 0.5)) - 1, reduced - 1);
        // Rounded as running sums, so that the weights add up to WeightOne exactly.
        double covered = 0;
        int given = 0;
        for (int k = t.first; k <= last; ++k) {
            covered += qMax(0.0, qMin(to, k + 0.5) - qMax(from, k - 0.5));
            const int upTo = int(std::lround(covered / (to - from) * WeightOne));
            t.weights.append(upTo - given);
            given = upTo;
        }
    }
    return taps;
}

// The picture decoded at `reduction` halvings, scaled to `wanted`: premultiplied (or
// opaque) pixels mixed by the weights above, first down, then across.
QImage scaledFromReduced(
    const QImage &reduced, const Jpeg2000Header &header, int reduction, const QSize &wanted)
{
    const QImage source = reduced.convertToFormat(
        reduced.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    QImage result;
    if (source.isNull()
        || !allocatePicture(wanted.width(), wanted.height(), source.format(), &result))
        return QImage();
    const QVector<Taps> down
        = axisTaps(header.yOffset, header.height, reduction, source.height(), wanted.height());
    const QVector<Taps> across
        = axisTaps(header.xOffset, header.width, reduction, source.width(), wanted.width());
    const int values = source.width() * 4;
    QVector<quint32> mixed(values);
    for (int y = 0; y < wanted.height(); ++y) {
        const Taps &rows = down.at(y);
        mixed.fill(0);
        for (int k = 0; k < rows.weights.size(); ++k) {
            const uchar *line = source.constScanLine(rows.first + k);
            const quint32 weight = quint32(rows.weights.at(k));
            for (int i = 0; i < values; ++i)
                mixed[i] += weight * line[i];
        }
        uchar *out = result.scanLine(y);
        for (int x = 0; x < wanted.width(); ++x) {
            const Taps &columns = across.at(x);
            for (int c = 0; c < 4; ++c) {
                quint32 sum = 0;
                for (int k = 0; k < columns.weights.size(); ++k)
                    sum += quint32(columns.weights.at(k)) * mixed.at((columns.first + k) * 4 + c);
                out[x * 4 + c] = uchar((sum + (1u << (2 * WeightBits - 1))) >> (2 * WeightBits));
            }
        }
    }
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Qt 6's smooth scaling keeps a grey picture grey; Qt 5's gives RGB32.
    if (reduced.format() == QImage::Format_Grayscale8)
        result = result.convertToFormat(QImage::Format_Grayscale8);
#endif
#if QT_VERSION >= QT_VERSION_CHECK(5, 14, 0)
    result.setColorSpace(reduced.colorSpace());
#endif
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
    // in a small picture, where every pixel holds much of the detail, one of 128
    // pixels at least, which still decodes in a few milliseconds.
    const QSize reach(qMax(2 * qMin(wanted.width(), INT_MAX / 2), LeastSide),
        qMax(2 * qMin(wanted.height(), INT_MAX / 2), LeastSide));
    return jpeg2000Reduction(header, reach);
}

QImage decodeJpeg2000ForSize(
    const QByteArray &data, qint64 maxBytes, const QSize &wanted, bool *tooLarge)
{
    const Jpeg2000Header header = readJpeg2000Header(data);
    const int reduction = jpeg2000ReductionFor(header, wanted);
    if (reduction > 0) {
        const QImage reduced = decodeJpeg2000(data, maxBytes, tooLarge, 0, reduction);
        if (!reduced.isNull())
            return scaledFromReduced(reduced, header, reduction, wanted);
        if (tooLarge && *tooLarge)
            return QImage();
        // A tile may code fewer levels than the main header names: the whole picture.
    }
    return decodeJpeg2000(data, maxBytes, tooLarge);
}
