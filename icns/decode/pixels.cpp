// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// Decoding the pixel pictures: the fixed colour tables, the indexed pictures, 24-bit
// colour and ARGB.

#include "pixels.h"

#include "picture.h"
#include "picturelimits.h"
#include "runlengthdecoder.h"

#include <cstring>

namespace {

// Decodes run-length planes from where the data stands. They are expected to end
// within the first piece, the payload; if they run on past it, they are decoded once
// more over every byte that may take part (the first pass wrote a prefix of what the
// second writes, so nothing of it remains). With alphas, a byte for each pixel, the
// words need hold nothing before (decodeRunLengthPlanes).
void decodePlanes(PixelData &data, quint32 *pixels, quint32 pixelCount, const int *shifts,
    int planeCount, quint32 setBits, const uchar *alphas = nullptr)
{
    bool complete = false;
    qint64 used = decodeRunLengthPlanes(data.rest(), data.restSize(), pixels, pixelCount, shifts,
        planeCount, setBits, &complete, alphas);
    if (!complete && data.more())
        used = decodeRunLengthPlanes(data.rest(), data.restSize(), pixels, pixelCount, shifts,
            planeCount, setBits, nullptr, alphas);
    data.consume(used);
}

QVector<QRgb> makePalette256()
{
    // A 6x6x6 colour cube from white to (but without) black, then ramps of red,
    // green, blue and grey over ten levels, then black.
    static const int cube[6] = { 0xff, 0xcc, 0x99, 0x66, 0x33, 0x00 };
    static const int ramp[10] = { 0xee, 0xdd, 0xbb, 0xaa, 0x88, 0x77, 0x55, 0x44, 0x22, 0x11 };
    QVector<QRgb> table;
    table.reserve(256);
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                if (r != 5 || g != 5 || b != 5)
                    table.append(qRgb(cube[r], cube[g], cube[b]));
    for (int level : ramp)
        table.append(qRgb(level, 0, 0));
    for (int level : ramp)
        table.append(qRgb(0, level, 0));
    for (int level : ramp)
        table.append(qRgb(0, 0, level));
    for (int level : ramp)
        table.append(qRgb(level, level, level));
    table.append(qRgb(0, 0, 0));
    return table;
}

// The colour indices of one row of 4 or 8-bit pixels whose bits start at a byte, a
// byte each.
void rowIndices(const uchar *bytes, int depth, int width, uchar *indices)
{
    if (depth == 8) {
        memcpy(indices, bytes, size_t(width));
    } else {
        for (int x = 0; x < width; ++x)
            indices[x] = (bytes[x >> 1] >> (x & 1 ? 0 : 4)) & 15;
    }
}

// The fixed colour tables twice over, for pictures under a 1-bit mask: each colour
// first transparent, then opaque, so that a pixel's index with its mask bit above it
// picks the pixel's word at once.
struct MaskedTables
{
    QRgb depth1[2 * 2];
    QRgb depth4[2 * 16];
    QRgb depth8[2 * 256];

    MaskedTables()
    {
        fill(palette2(), depth1);
        fill(palette16(), depth4);
        fill(palette256(), depth8);
    }
    static void fill(const QVector<QRgb> &colours, QRgb *table)
    {
        const int count = colours.size();
        for (int i = 0; i < count; ++i) {
            table[i] = colours.at(i) & 0x00ffffffu;
            table[count + i] = colours.at(i) | 0xff000000u;
        }
    }
};

const MaskedTables &maskedTables()
{
    static const MaskedTables tables;
    return tables;
}

// The first rows of a masked picture, of a width that is a multiple of 8, whose
// colour bits and mask bits are all there: one pass per row. Eight pixels take whole
// bytes of both, so each row goes eight pixels at a time, the positions within the
// bytes known to the compiler. Under a 1-bit mask each pixel is one lookup in the
// table above; under an 8-bit mask it takes its colour without the table's alpha,
// and the mask's byte as its alpha.
template <int Depth, int MaskDepth>
void maskedRows(const uchar *bits, const uchar *maskBits, int width, int rows, const QRgb *table,
    uchar *lines, qsizetype bytesPerLine)
{
    constexpr uint values = (1u << Depth) - 1;
    for (int y = 0; y < rows; ++y) {
        auto *out = reinterpret_cast<QRgb *>(lines + y * bytesPerLine);
        for (int x = 0; x < width; x += 8, bits += Depth, maskBits += MaskDepth, out += 8) {
            for (int i = 0; i < 8; ++i) {
                const uint index = (bits[i * Depth / 8] >> (8 - Depth - i * Depth % 8)) & values;
                if (MaskDepth == 1)
                    out[i] = table[index | (maskBits[0] >> (7 - i) & 1) << Depth];
                else
                    out[i] = (table[index] & 0x00ffffffu) | uint(maskBits[i]) << 24;
            }
        }
    }
}

using MaskedRows
    = void (*)(const uchar *, const uchar *, int, int, const QRgb *, uchar *, qsizetype);

// The loop for a picture's depth and its mask's, with the table it looks in.
MaskedRows maskedRowsFor(int depth, quint32 maskDepth, const QRgb *colours, const QRgb **table)
{
    if (maskDepth == 8) {
        *table = colours;
        return depth == 1 ? maskedRows<1, 8> : depth == 4 ? maskedRows<4, 8> : maskedRows<8, 8>;
    }
    const MaskedTables &tables = maskedTables();
    *table = depth == 1 ? tables.depth1 : depth == 4 ? tables.depth4 : tables.depth8;
    return depth == 1 ? maskedRows<1, 1> : depth == 4 ? maskedRows<4, 1> : maskedRows<8, 1>;
}

} // namespace

// 1, 4 and 8-bit pictures. The packed bits run on from row to row: rows are not
// aligned to bytes. Pixels whose bits lie beyond the data have index 0. Unmasked, the
// colour indices are kept with the colour table; with a mask, each pixel gets its
// colour and its alpha at once.
QImage decodeIndexedImage(PixelData &data, const IconEntry &entry, const MaskBits &mask)
{
    const QImage::Format format = classicFormat(entry.depth, !mask.isNull());
    QImage image;
    if (!allocatePicture(int(entry.width), int(entry.height), format, &image))
        return image;
    const QVector<QRgb> &table = entry.depth == 1 ? palette2()
        : entry.depth == 4                        ? palette16()
                                                  : palette256();
    if (format != QImage::Format_ARGB32)
        image.setColorTable(table);

    const int depth = int(entry.depth);
    const int width = image.width();
    const int height = image.height();
    const qint64 present = data.available((qint64(width) * height * depth + 7) / 8);
    const uchar *bytes = data.rest();
    // A byte holds whole pixels, so these are the pixels whose bits are all there.
    const qint64 known = present * 8 / depth;
    const uint valueMask = (1u << depth) - 1;
    const auto indexAt = [&](qint64 pixel) {
        const qint64 bit = pixel * depth;
        return (bytes[bit >> 3] >> (8 - depth - int(bit & 7))) & valueMask;
    };
    const QRgb *colours = table.constData();
    uchar *const lines = image.bits();
    const qsizetype bytesPerLine = image.bytesPerLine();
    int y = 0;
    // A masked picture of a width that is a multiple of 8 (all of them, in the sizes
    // of the classic types) makes the rows whose bits are all there in one go.
    if (format == QImage::Format_ARGB32 && width % 8 == 0) {
        const QRgb *rowTable = nullptr;
        const MaskedRows rows = maskedRowsFor(depth, mask.depth, colours, &rowTable);
        y = int(qMin<qint64>(known / width, height));
        rows(bytes, reinterpret_cast<const uchar *>(mask.bits.constData()), width, y, rowTable,
            lines, bytesPerLine);
    }
    // Any other row whose bits are all there and start at a byte is made in one pass
    // too; the rest pixel by pixel.
    for (; y < height; ++y) {
        const qint64 first = qint64(y) * width;
        const int inData = int(qBound(qint64(0), known - first, qint64(width)));
        uchar *line = lines + y * bytesPerLine;
        const qint64 firstBit = first * depth;
        if (inData == width && firstBit % 8 == 0 && format != QImage::Format_ARGB32) {
            const uchar *row = bytes + firstBit / 8;
            if (format == QImage::Format_Mono) {
                // The bits as they are, those after the last pixel cleared.
                const int rowBytes = (width + 7) / 8;
                memcpy(line, row, size_t(rowBytes));
                if (width % 8)
                    line[rowBytes - 1] &= uchar(0xff00 >> (width % 8));
                memset(line + rowBytes, 0, size_t(bytesPerLine - rowBytes));
            } else {
                rowIndices(row, depth, width, line);
            }
            continue;
        }
        if (format == QImage::Format_Mono) {
            memset(line, 0, size_t(bytesPerLine));
            for (int x = 0; x < inData; ++x)
                if (indexAt(first + x))
                    line[x >> 3] |= 0x80 >> (x & 7);
        } else if (format == QImage::Format_ARGB32) {
            auto *argb = reinterpret_cast<QRgb *>(line);
            for (int x = 0; x < width; ++x) {
                const uint index = x < inData ? indexAt(first + x) : 0;
                argb[x] = (colours[index] & 0x00ffffffu) | quint32(mask.alpha(first + x)) << 24;
            }
        } else {
            for (int x = 0; x < inData; ++x)
                line[x] = uchar(indexAt(first + x));
            memset(line + inData, 0, size_t(width - inData));
        }
    }
    data.consume(present);
    return image;
}

// 24-bit colour, either four bytes per pixel (red, green, blue, unused) or three
// run-length coded planes (red, then green, then blue). With a mask, the alpha of
// each pixel is set before its colour is decoded.
QImage decodeRgbImage(PixelData &data, const IconEntry &entry, const MaskBits &mask)
{
    const bool masked = !mask.isNull();
    QImage image;
    if (!allocatePicture(int(entry.width), int(entry.height), classicFormat(32, masked), &image))
        return image;
    // 32-bit scan lines are exactly width words long, so the pixels are one array.
    auto *pixels = reinterpret_cast<QRgb *>(image.bits());
    const quint32 pixelCount = entry.width * entry.height;

    if (entry.dataFormat != IconEntry::FormatRle24) {
        const qint64 present = data.available(qint64(pixelCount) * 4);
        const uchar *bytes = data.rest();
        const quint32 whole = quint32(present / 4);
        for (quint32 p = 0; p < whole; ++p, bytes += 4)
            pixels[p] = qRgba(bytes[0], bytes[1], bytes[2], masked ? mask.alpha(p) : 255);
        // A pixel cut off by the data's end keeps the bytes it has; the rest are black.
        if (whole < pixelCount) {
            uchar cut[4] = {};
            memcpy(cut, bytes, size_t(present % 4));
            pixels[whole] = qRgba(cut[0], cut[1], cut[2], masked ? mask.alpha(whole) : 255);
        }
        for (quint32 p = whole + 1; p < pixelCount; ++p)
            pixels[p] = qRgba(0, 0, 0, masked ? mask.alpha(p) : 255);
        data.consume(present);
        return image;
    }

    // Pixels that the runs never reach, because the file ends early, stay black. An
    // 8-bit mask (the one that 24-bit pictures take) goes into the words as they are
    // made.
    const uchar *alphas = nullptr;
    if (mask.depth == 8) {
        alphas = reinterpret_cast<const uchar *>(mask.bits.constData());
    } else if (masked) {
        mask.fillAlpha(pixels, pixelCount);
    } else {
        image.fill(qRgb(0, 0, 0));
    }
    // The red, green and blue planes follow one another. The 128-pixel pictures
    // ("it32") may open with a four-byte lead-in, there when the first byte is 0;
    // in every other group a first byte of 0 heads a literal run of one value.
    if (entry.group == 't' && data.peek() == 0)
        data.skip(4);
    static const int shifts[3] = { 16, 8, 0 };
    // The alpha is in place already, opaque or the mask's, or comes with the mask's bytes.
    decodePlanes(data, pixels, pixelCount, shifts, 3, 0, alphas);
    return image;
}

// "ARGB" and four run-length coded planes: alpha, red, green, blue. Pixels that the
// runs never reach stay transparent. Such pictures carry their own alpha and no mask.
QImage decodeArgbImage(QIODevice *device, const IconEntry &entry, qint64 deviceSize)
{
    QImage image;
    if (!allocatePicture(int(entry.width), int(entry.height), QImage::Format_ARGB32, &image))
        return image;
    image.fill(0);
    auto *pixels = reinterpret_cast<QRgb *>(image.bits());
    const quint32 pixelCount = entry.width * entry.height;
    // In a well-formed file the planes end with the payload.
    PixelData data(
        device, deviceSize, 4 + maxRunLengthBytes(pixelCount, 4), qint64(entry.dataLength));
    data.skip(4);
    static const int shifts[4] = { 24, 16, 8, 0 };
    decodePlanes(data, pixels, pixelCount, shifts, 4, 0);
    return image;
}

const QVector<QRgb> &palette2()
{
    static const QVector<QRgb> table { qRgb(0xff, 0xff, 0xff), qRgb(0, 0, 0) };
    return table;
}

const QVector<QRgb> &palette16()
{
    static const QVector<QRgb> table {
        0xffffffff,
        0xfffcf305,
        0xffff6402,
        0xffdd0806,
        0xfff20884,
        0xff4600a5,
        0xff0000d4,
        0xff02abea,
        0xff1fb714,
        0xff006411,
        0xff562c05,
        0xff90713a,
        0xffc0c0c0,
        0xff808080,
        0xff404040,
        0xff000000,
    };
    return table;
}

const QVector<QRgb> &palette256()
{
    static const QVector<QRgb> table = makePalette256();
    return table;
}
