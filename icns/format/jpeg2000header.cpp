// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// JPEG 2000 headers, read by hand: a stream's size and layout are known (and refused
// where need be) before any codec allocates anything.

#include "jpeg2000header.h"

#include "buildconfig.h"
#include "typecode.h"

#include <QtEndian>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

constexpr char BoxSignature[12] = { 0, 0, 0, 12, 'j', 'P', ' ', ' ', '\r', '\n', '\x87', '\n' };
constexpr char CodestreamSignature[4] = { '\xff', '\x4f', '\xff', '\x51' };

// Big-endian numbers out of a byte range whose bounds the caller has checked.
quint32 be16(const uchar *p)
{
    return qFromBigEndian<quint16>(p);
}

quint32 be32(const uchar *p)
{
    return qFromBigEndian<quint32>(p);
}

quint64 be64(const uchar *p)
{
    return qFromBigEndian<quint64>(p);
}

// Boxes are named by four-character codes, as blocks are.
constexpr quint32 boxType(const char (&code)[5])
{
    return osType(code);
}

quint64 ceilDiv(quint64 a, quint64 b)
{
    return (a + b - 1) / b;
}

// The coding style markers of the main header, which follow the image and tile size
// marker up to the first tile: COD gives every component its number of wavelet
// decomposition levels, COC one component its own. The fewest of them is kept.
void readCodingStyles(const uchar *cs, qint64 size, qint64 pos, Jpeg2000Header *header)
{
    const qint64 componentBytes = header->components < 257 ? 1 : 2;
    int fewest = -1;
    while (pos + 4 <= size && cs[pos] == 0xff && cs[pos + 1] != 0x90) {
        const qint64 length = be16(cs + pos + 2);
        if (length < 2 || pos + 2 + length > size)
            break;
        // COD: Lcod, Scod, progression order, layers and colour transform, then the
        // levels. COC: Lcoc, the component, Scoc, then the levels.
        qint64 levelsAt = -1;
        if (cs[pos + 1] == 0x52 && length >= 8)
            levelsAt = pos + 9;
        else if (cs[pos + 1] == 0x53 && length >= 3 + componentBytes)
            levelsAt = pos + 5 + componentBytes;
        if (levelsAt >= 0 && (fewest < 0 || cs[levelsAt] < fewest))
            fewest = cs[levelsAt];
        pos += 2 + length;
    }
    header->decompositionLevels = fewest;
}

// The image and tile size marker (SIZ) that follows the start of codestream.
void readSizeMarker(const uchar *cs, qint64 size, Jpeg2000Header *header)
{
    if (size < 6 || memcmp(cs, CodestreamSignature, 4) != 0)
        return;
    const quint32 markerLength = be16(cs + 4);
    if (markerLength < 41 || size < 4 + qint64(markerLength))
        return;
    const quint32 xsiz = be32(cs + 8), ysiz = be32(cs + 12);
    const quint32 xosiz = be32(cs + 16), yosiz = be32(cs + 20);
    const quint32 xtsiz = be32(cs + 24), ytsiz = be32(cs + 28);
    const quint32 xtosiz = be32(cs + 32), ytosiz = be32(cs + 36);
    const quint32 csiz = be16(cs + 40);
    if (csiz == 0 || markerLength != 38 + 3 * csiz)
        return;
    if (xsiz <= xosiz || ysiz <= yosiz || xtsiz == 0 || ytsiz == 0 || xtosiz > xosiz
        || ytosiz > yosiz || quint64(xtosiz) + xtsiz <= xosiz || quint64(ytosiz) + ytsiz <= yosiz)
        return;

    header->width = xsiz - xosiz;
    header->height = ysiz - yosiz;
    header->xOffset = xosiz;
    header->yOffset = yosiz;
    header->components = int(csiz);
    header->tileCount = ceilDiv(xsiz - xtosiz, xtsiz) * ceilDiv(ysiz - ytosiz, ytsiz);
    const uchar *component = cs + 42;
    header->precision = (component[0] & 0x7f) + 1;
    header->isSigned = component[0] & 0x80;
    for (quint32 i = 0; i < csiz; ++i, component += 3) {
        if (component[1] == 0 || component[2] == 0)
            return;
        if (component[1] != 1 || component[2] != 1)
            header->subsampled = true;
        if (component[0] != cs[42] || component[1] != cs[43] || component[2] != cs[44])
            header->uniform = false;
    }
    header->valid = true;
    readCodingStyles(cs, size, 4 + qint64(markerLength), header);
}

// The boxes of the JP2 header box: the colour box ("colr") and an optional palette.
void readHeaderBoxes(const uchar *data, qint64 size, Jpeg2000Header *header)
{
    bool colourSeen = false;
    qint64 pos = 0;
    while (pos + 8 <= size) {
        const quint64 length = be32(data + pos);
        const quint32 type = be32(data + pos + 4);
        if (length < 8 || qint64(length) > size - pos)
            return;
        // The colour box: method, precedence and approximation, then for method 1 an
        // enumerated colour space, for methods 2 (a restricted ICC profile) and 3
        // (any ICC profile) the profile. Only the first colour box counts.
        if (type == boxType("colr") && !colourSeen && length >= 11) {
            colourSeen = true;
            const uchar method = data[pos + 8];
            const quint32 space = method == 1 && length >= 15 ? be32(data + pos + 11) : 0;
            if (method == 2 || method == 3) {
                header->colourSpace = Jpeg2000Header::IccProfile;
                header->iccProfile
                    = QByteArray(reinterpret_cast<const char *>(data + pos + 11), int(length - 11));
            } else {
                header->colourSpace = space == 16 ? Jpeg2000Header::Srgb
                    : space == 17                 ? Jpeg2000Header::Grey
                                                  : Jpeg2000Header::Other;
            }
        } else if (type == boxType("pclr")) {
            header->hasPalette = true;
        } else if (type == boxType("cdef") && length >= 10) {
            // A count, then that many channels of three 16-bit numbers each.
            const qint64 count = be16(data + pos + 8);
            if (qint64(length) == 10 + 6 * count)
                header->channelDefinitions
                    = QByteArray(reinterpret_cast<const char *>(data + pos + 10), int(6 * count));
        }
        pos += qint64(length);
    }
}

} // namespace

Jpeg2000Channels jpeg2000Channels(const Jpeg2000Header &header)
{
    Jpeg2000Channels channels;
    const int count = header.components;
    const QByteArray &definitions = header.channelDefinitions;
    if (count != 2 && count != 4)
        return channels;
    const auto *d = reinterpret_cast<const uchar *>(definitions.constData());
    int alpha = -1;
    bool premultiplied = false;
    // Each component's association; components that no channel names come last.
    int association[4] = { 0x10000, 0x10000, 0x10000, 0x10000 };
    for (int i = 0; i + 6 <= definitions.size(); i += 6) {
        const quint32 component = be16(d + i), type = be16(d + i + 2);
        if (component >= quint32(count))
            continue;
        if (type == 1 || type == 2) {
            // Two opacity components name no layout of these pictures.
            if (alpha >= 0 && alpha != int(component))
                return channels;
            alpha = int(component);
            premultiplied = type == 2;
        } else {
            association[component] = int(be16(d + i + 4));
        }
    }
    if (alpha < 0)
        return channels;
    int colours[3];
    int found = 0;
    for (int c = 0; c < count; ++c)
        if (c != alpha)
            colours[found++] = c;
    std::stable_sort(
        colours, colours + found, [&](int a, int b) { return association[a] < association[b]; });
    for (int k = 0; k < found; ++k)
        channels.component[k] = colours[k];
    channels.component[found] = alpha;
    channels.premultiplied = premultiplied;
    return channels;
}

bool jpeg2000ExceedsLimit(const Jpeg2000Header &header, qint64 maxBytes)
{
    // The sides are below 2^32, so their product fits 64 bits without sign, but the
    // bytes need not: the pixels are compared with what the limit allows.
    const quint64 pixels = quint64(header.width) * header.height;
    const quint64 bytesPerPixel = 4 * quint64(qMax(1, header.components));
    return pixels > quint64(maxBytes) / bytesPerPixel;
}

bool isJpeg2000Stream(const char *head, qint64 size)
{
    return (size >= 12 && memcmp(head, BoxSignature, 12) == 0)
        || (size >= 4 && memcmp(head, CodestreamSignature, 4) == 0);
}

Jpeg2000Header readJpeg2000Header(const QByteArray &bytes)
{
    Jpeg2000Header header;
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qint64 size = bytes.size();
    if (size >= 4 && memcmp(data, CodestreamSignature, 4) == 0) {
        readSizeMarker(data, size, &header);
        return header;
    }
    if (size < 12 || memcmp(data, BoxSignature, 12) != 0)
        return header;

    // Boxes: a 32-bit length (1: a 64-bit length follows the type; 0: up to the end)
    // and a type. The codestream box comes after the header box.
    header.boxFormat = true;
    qint64 pos = 0;
    while (pos + 8 <= size) {
        quint64 length = be32(data + pos);
        const quint32 type = be32(data + pos + 4);
        qint64 headerLength = 8;
        if (length == 1) {
            if (pos + 16 > size)
                break;
            length = be64(data + pos + 8);
            headerLength = 16;
        } else if (length == 0) {
            length = quint64(size - pos);
        }
        if (length < quint64(headerLength))
            break;
        const qint64 contentLength
            = qint64(qMin<quint64>(length, quint64(size - pos))) - headerLength;
        if (type == boxType("jp2h")) {
            readHeaderBoxes(data + pos + headerLength, contentLength, &header);
        } else if (type == boxType("jp2c")) {
            readSizeMarker(data + pos + headerLength, contentLength, &header);
            break;
        }
        if (length > quint64(size - pos))
            break;
        pos += qint64(length);
    }
    return header;
}

QSize jpeg2000ReducedSize(const Jpeg2000Header &header, int reduction)
{
    const quint64 step = quint64(1) << reduction;
    const auto side = [&](quint32 offset, quint32 length) {
        const quint64 reduced = ceilDiv(quint64(offset) + length, step) - ceilDiv(offset, step);
        return int(qMin<quint64>(reduced, INT_MAX));
    };
    return QSize(side(header.xOffset, header.width), side(header.yOffset, header.height));
}

int jpeg2000Reduction(const Jpeg2000Header &header, const QSize &wanted)
{
    if (!header.valid || !wanted.isValid() || wanted.isEmpty())
        return 0;
    // The levels are stored in a byte; the codec decodes up to 32 of them.
    const int most = qMin(header.decompositionLevels, 32);
    int reduction = 0;
    while (reduction < most) {
        const QSize next = jpeg2000ReducedSize(header, reduction + 1);
        if (next.width() < wanted.width() || next.height() < wanted.height())
            break;
        ++reduction;
    }
    return reduction;
}

bool decodableLayout(const Jpeg2000Header &header)
{
    return header.valid && header.components >= 1 && header.components <= 4 && header.uniform
        && !header.subsampled && !header.isSigned && header.precision <= 31 && !header.hasPalette
        && header.colourSpace != Jpeg2000Header::Other;
}

QImage::Format jpeg2000Format(const Jpeg2000Header &header)
{
    if (!DecodesJpeg2000 || !decodableLayout(header))
        return QImage::Format_Invalid;
    return header.components == 1 ? QImage::Format_Grayscale8
        : header.components == 3  ? QImage::Format_RGB32
                                  : QImage::Format_ARGB32;
}
