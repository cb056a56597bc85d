// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// Classification: one picture block into an IconEntry, from the first bytes of its
// payload, the letters and digits of its type code and its payload length.

#include "classify.h"

#include "jpeg2000header.h"
#include "png.h"
#include "subtype.h"
#include "typecode.h"
#include "warnings.h"

#include <QIODevice>

#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Constant bytes rather than QByteArray objects: nothing of the plugin needs
// constructing when Qt loads it, on whichever thread first asks for it.
// A PNG stream whatever its first chunk: Qt's reader passes over ancillary chunks
// before the header.
constexpr char PngSignature[8] = { '\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n' };

bool isSignature(const char *head, qint64 size, const char (&signature)[8])
{
    return size >= 8 && memcmp(head, signature, 8) == 0;
}

// A side length qualifies when the square root came out whole and is a multiple of
// 16.
bool qualifies(double root, int rounded)
{
    return root == rounded && rounded % 16 == 0;
}

// ARGB pictures carry no geometry of their own: the type code names the side.
quint32 argbSide(quint32 ostype)
{
    switch (ostype) {
    case osType("ic04"):
        return 16;
    case osType("ic05"):
        return 32;
    case osType("icsb"):
        return 18;
    case osType("icsB"):
        return 36;
    case osType("sb24"):
        return 24;
    case osType("SB24"):
        return 48;
    }
    return 0;
}

quint32 rle24Side(quint32 group)
{
    switch (group) {
    case 'h':
        return 48;
    case 'l':
        return 32;
    case 's':
        return 16;
    case 't':
        return 128;
    }
    return 0;
}

// A payload of raw or run-length coded pixels, which says nothing of itself: its
// depth comes from the type code, its side and layout from its length (or, for
// 24-bit colour, from the group letter).
void classifyPixelData(IconEntry *entry, const TypeCodeParts &parts)
{
    if (parts.hasDepth)
        entry->depth = parts.depth;
    if (entry->depth == 0)
        entry->depth = 1;

    // Uncompressed pixel data is recognised by its length: a whole square of
    // pixels is one picture, two such squares a picture followed by its mask.
    const double bytesPerPixel = entry->depth * 0.125;
    const double pixels = double(entry->dataLength) / bytesPerPixel;
    const double side1 = std::sqrt(pixels);
    const double side2 = std::sqrt(pixels * 0.5);
    const int rounded1 = qRound(side1);
    const int rounded2 = qRound(side2);

    // A 32-bit picture of a known group has its side fixed: it is uncompressed only
    // when the payload holds exactly that square at four bytes a pixel, and run-length
    // coded at that side otherwise, whatever square its length happens to make.
    const quint32 fixedSide = entry->depth == 32 && !parts.hasMask ? rle24Side(entry->group) : 0;
    if (fixedSide != 0) {
        entry->width = entry->height = fixedSide;
        entry->dataFormat = entry->dataLength == fixedSide * fixedSide * 4 ? IconEntry::FormatRaw
                                                                           : IconEntry::FormatRle24;
        entry->flags = IconEntry::HoldsImage;
    } else if (qualifies(side1, rounded1)) {
        entry->width = entry->height = quint32(rounded1);
        entry->dataFormat = IconEntry::FormatRaw;
        entry->flags = parts.hasMask ? IconEntry::HoldsMask : IconEntry::HoldsImage;
    } else if (qualifies(side2, rounded2)) {
        entry->width = entry->height = quint32(rounded2);
        entry->dataFormat = IconEntry::FormatRaw;
        entry->flags = IconEntry::HoldsImage | IconEntry::HoldsMask;
    } else if (entry->group == 'm') {
        // The mini icons are 16 x 12, alone or followed by their mask.
        entry->width = 16;
        entry->height = 12;
        entry->dataFormat = IconEntry::FormatRaw;
        entry->flags = entry->dataLength == 48 * entry->depth
            ? IconEntry::HoldsImage | IconEntry::HoldsMask
            : IconEntry::HoldsImage;
    } else if (entry->depth == 32) {
        // Run-length coded 24-bit colour: the side follows from the group letter.
        entry->width = entry->height = rle24Side(entry->group);
        if (entry->width == 0)
            qCWarning(lcIcns, IcnsWarning::UnknownGroup32, osTypeText(entry->ostype).constData());
        entry->dataFormat = IconEntry::FormatRle24;
        entry->flags = parts.hasMask ? IconEntry::HoldsMask : IconEntry::HoldsImage;
    }
}

} // namespace

bool indexPictureBlock(QIODevice *dev, qint64 deviceSize, const BlockHeader &header,
    qint64 payloadPosition, quint32 variant, IconIndex *index, qint64 end)
{
    return indexPictureBlock(dev, deviceSize, header, splitTypeCode(header.ostype), payloadPosition,
        variant, index, end);
}

bool indexPictureBlock(QIODevice *dev, qint64 deviceSize, const BlockHeader &header,
    const TypeCodeParts &parts, qint64 payloadPosition, quint32 variant, IconIndex *index,
    qint64 end)
{
    // A code outside the pattern makes no picture, whatever its payload holds, and
    // a hostile file may hold thousands of such blocks: their heads are not looked at.
    if (!parts.matched) {
        warnTypeCodeMismatch(header.ostype);
        return true;
    }
    // The first 12 payload bytes tell PNG and JPEG 2000 streams apart from pixel
    // data; a PNG stream's size follows them. A payload shorter than that lets the
    // following bytes take part.
    const qint64 startPosition = dev->pos();
    char head[HeadBytes];
    qint64 headSize = 0;
    if (startPosition == payloadPosition) {
        headSize = dev->peek(head, HeadBytes);
    } else if (payloadPosition < deviceSize) {
        if (!dev->seek(payloadPosition))
            return false;
        headSize = dev->peek(head, HeadBytes);
        if (!dev->seek(startPosition))
            return false;
    }
    classifyEntry(header, parts, payloadPosition, variant, head, qMax<qint64>(headSize, 0),
        qMin(end, deviceSize), index);
    return true;
}

bool classifyEntry(const BlockHeader &header, const TypeCodeParts &parts, qint64 payloadPosition,
    quint32 variant, const char *head, qint64 headSize, qint64 end, IconIndex *index)
{
    IconEntry entry;
    entry.ostype = header.ostype;
    entry.variant = variant;
    entry.dataLength = header.length - 8;
    entry.dataOffset = payloadPosition;
    entry.cutShort = payloadPosition + qint64(entry.dataLength) > end;

    if (isSignature(head, headSize, PngSignature)) {
        entry.dataFormat = IconEntry::FormatPng;
        entry.flags = IconEntry::HoldsImage;
    } else if (isJpeg2000Stream(head, headSize)) {
        // The JP2 box format, or a bare codestream.
        entry.dataFormat = IconEntry::FormatJpeg2000;
        entry.flags = IconEntry::HoldsImage;
    } else if (headSize >= 4 && memcmp(head, "ARGB", 4) == 0) {
        entry.dataFormat = IconEntry::FormatArgb;
        entry.flags = IconEntry::HoldsImage;
    }

    // The type code names a group letter, a depth and an optional mask suffix:
    // "ICN#", "icl8", "il32", "l8mk". Leading letters before the group are ignored.
    entry.group = parts.group;

    if (entry.dataFormat == IconEntry::FormatArgb) {
        entry.depth = 32;
        entry.width = entry.height = argbSide(entry.ostype);
        if (entry.width == 0) {
            qCWarning(lcIcns, IcnsWarning::ArgbUnknownSize, osTypeText(header.ostype).constData());
            return false;
        }
    } else if (entry.dataFormat == IconEntry::FormatUnknown) {
        classifyPixelData(&entry, parts);
    }

    if (entry.flags & IconEntry::HoldsMask)
        index->masks.append(entry);
    if (entry.flags & IconEntry::HoldsImage)
        index->icons.append(entry);
    // A PNG stream declares its size in its header, which the head holds whole.
    if (entry.dataFormat == IconEntry::FormatPng && entry.dataLength >= 29) {
        const PngHeader png = parsePngHeader(head, headSize);
        const bool fits = png.width <= INT_MAX && png.height <= INT_MAX;
        if (png.isValid())
            index->declaredSizes.insert(
                entry.dataOffset, fits ? QSize(int(png.width), int(png.height)) : QSize());
    }
    return entry.flags != 0;
}
