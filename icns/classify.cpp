// Classification: one picture block into an IconEntry, from the first bytes of its
// payload, the letters and digits of its type code and its payload length.

#include "jpeg2000.h"
#include "png.h"
#include "subtype.h"
#include "vorlixhandler_p.h"

#include <QIODevice>

#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Constant bytes rather than QByteArray objects: nothing of the plugin needs
// constructing when Qt loads it, on whichever thread first asks for it.
constexpr char PngSignature[12] = { '\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n', 0, 0, 0, 13 };

bool isSignature(const QByteArray &head, const char (&signature)[12])
{
    return head.size() >= 12 && memcmp(head.constData(), signature, 12) == 0;
}

// A side length qualifies when the square root came out whole and is a multiple of
// 16 (every power of two from 16 up is one too).
bool qualifies(double root, int rounded)
{
    return root == rounded && (rounded % 16 == 0 || (root >= 16 && (rounded & (rounded - 1)) == 0));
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

} // namespace

// The type code's text (its bytes up to the first zero, as Latin-1 characters) split
// as the pattern "^(?<junk>[a-z|A-Z]{0,4})(?<group>[a-z|A-Z]{1})(?<depth>[\d]{0,2})
// (?<mask>[#mk]{0,2})$" splits it. The text has at most four characters, so the ways
// to split it are tried one by one, in the order a backtracking matcher tries them:
// the longest junk first, then the longest run of digits; the suffix takes the rest.
TypeCodeParts splitTypeCode(quint32 code)
{
    uchar text[4];
    int length = 0;
    while (length < 4 && uchar(code >> (24 - 8 * length)) != 0) {
        text[length] = uchar(code >> (24 - 8 * length));
        ++length;
    }
    const auto isLetter
        = [](uchar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '|'; };
    const auto isDigit = [](uchar c) { return c >= '0' && c <= '9'; };
    const auto isSuffix = [](uchar c) { return c == '#' || c == 'm' || c == 'k'; };
    TypeCodeParts parts;
    // The first character is a letter in every split, as junk or as the group, and
    // every one is a letter, a digit or a suffix character.
    if (length == 0 || !isLetter(text[0]))
        return parts;
    for (int i = 1; i < length; ++i)
        if (!isLetter(text[i]) && !isDigit(text[i]) && !isSuffix(text[i]))
            return parts;
    for (int junk = qMin(4, length - 1); junk >= 0; --junk) {
        bool letters = isLetter(text[junk]);
        for (int i = 0; i < junk && letters; ++i)
            letters = isLetter(text[i]);
        if (!letters)
            continue;
        for (int digits = 2; digits >= 0; --digits) {
            const int suffix = length - junk - 1 - digits;
            if (suffix < 0 || suffix > 2)
                continue;
            bool fits = true;
            for (int i = junk + 1; i < junk + 1 + digits && fits; ++i)
                fits = isDigit(text[i]);
            for (int i = junk + 1 + digits; i < length && fits; ++i)
                fits = isSuffix(text[i]);
            if (!fits)
                continue;
            parts.matched = true;
            parts.group = text[junk];
            parts.hasDepth = digits > 0;
            for (int i = junk + 1; i < junk + 1 + digits; ++i)
                parts.depth = parts.depth * 10 + (text[i] - '0');
            parts.hasMask = suffix > 0;
            return parts;
        }
    }
    return parts;
}

bool matchesTypeCodePattern(quint32 code)
{
    return splitTypeCode(code).matched;
}

bool acceptsTypeCode(quint32 code)
{
    if (matchesTypeCodePattern(code))
        return true;
    qWarning(
        "parseIconEntryInfo(): Failed, OSType doesn't match: \"%s\"", osTypeText(code).constData());
    return false;
}

bool VorlixHandler::parseIconEntryInfo(
    const BlockHeader &header, qint64 payloadPosition, quint32 variant)
{
    // A code outside the pattern makes no picture, whatever its payload holds, and
    // a hostile file may hold thousands of such blocks: their heads are not looked at.
    if (!acceptsTypeCode(header.ostype))
        return true;
    // The first 12 payload bytes tell PNG and JPEG 2000 streams apart from pixel
    // data; a PNG stream's size follows them. A payload shorter than that lets the
    // following bytes take part.
    QIODevice *dev = device();
    const qint64 startPosition = dev->pos();
    QByteArray head;
    if (startPosition == payloadPosition) {
        head = dev->peek(HeadBytes);
    } else if (payloadPosition < (knownDeviceSize >= 0 ? knownDeviceSize : dev->size())) {
        if (!dev->seek(payloadPosition))
            return false;
        head = dev->peek(HeadBytes);
        if (!dev->seek(startPosition))
            return false;
    }
    classifyEntry(header, payloadPosition, variant, head);
    return true;
}

void VorlixHandler::classifyEntry(
    const BlockHeader &header, qint64 payloadPosition, quint32 variant, const QByteArray &head)
{
    IconEntry entry;
    entry.ostype = header.ostype;
    entry.variant = variant;
    entry.dataLength = header.length - 8;
    entry.dataOffset = payloadPosition;

    if (isSignature(head, PngSignature)) {
        entry.dataFormat = IconEntry::FormatPng;
        entry.flags = IconEntry::HoldsImage;
    } else if (isJpeg2000Stream(head)) {
        // The JP2 box format, or a bare codestream.
        entry.dataFormat = IconEntry::FormatJpeg2000;
        entry.flags = IconEntry::HoldsImage;
    } else if (head.startsWith("ARGB")) {
        entry.dataFormat = IconEntry::FormatArgb;
        entry.flags = IconEntry::HoldsImage;
    }

    // The type code names a group letter, a depth and an optional mask suffix:
    // "ICN#", "icl8", "il32", "l8mk". Leading letters before the group are ignored.
    const TypeCodeParts parts = splitTypeCode(header.ostype);
    if (!parts.matched)
        return; // refused, with its warning, by acceptsTypeCode() before
    const bool hasMaskSuffix = parts.hasMask;
    entry.group = parts.group;

    if (entry.dataFormat == IconEntry::FormatArgb) {
        entry.depth = 32;
        entry.width = entry.height = argbSide(entry.ostype);
        if (entry.width == 0) {
            qWarning("parseIconEntryInfo(): Failed, ARGB icon of unknown size. OSType: \"%s\"",
                osTypeText(header.ostype).constData());
            return;
        }
    } else if (entry.dataFormat == IconEntry::FormatUnknown) {
        if (parts.hasDepth)
            entry.depth = parts.depth;
        if (entry.depth == 0)
            entry.depth = 1;

        // Uncompressed pixel data is recognised by its length: a whole square of
        // pixels is one picture, two such squares a picture followed by its mask.
        const double bytesPerPixel = entry.depth * 0.125;
        const double pixels = double(entry.dataLength) / bytesPerPixel;
        const double side1 = std::sqrt(pixels);
        const double side2 = std::sqrt(pixels * 0.5);
        const int rounded1 = qRound(side1);
        const int rounded2 = qRound(side2);

        // A 32-bit picture of a known group has its side fixed: it is uncompressed only
        // when the payload holds exactly that square at four bytes a pixel, and run-length
        // coded at that side otherwise, whatever square its length happens to make.
        const quint32 fixedSide = entry.depth == 32 && !hasMaskSuffix ? rle24Side(entry.group) : 0;
        if (fixedSide != 0) {
            entry.width = entry.height = fixedSide;
            entry.dataFormat = entry.dataLength == fixedSide * fixedSide * 4
                ? IconEntry::FormatRaw
                : IconEntry::FormatRle24;
            entry.flags = IconEntry::HoldsImage;
        } else if (qualifies(side1, rounded1)) {
            entry.width = entry.height = quint32(rounded1);
            entry.dataFormat = IconEntry::FormatRaw;
            entry.flags = hasMaskSuffix ? IconEntry::HoldsMask : IconEntry::HoldsImage;
        } else if (qualifies(side2, rounded2)) {
            entry.width = entry.height = quint32(rounded2);
            entry.dataFormat = IconEntry::FormatRaw;
            entry.flags = IconEntry::HoldsImage | IconEntry::HoldsMask;
        } else if (entry.group == 'm') {
            // The mini icons are 16 x 12, alone or followed by their mask.
            entry.width = 16;
            entry.height = 12;
            entry.dataFormat = IconEntry::FormatRaw;
            entry.flags = entry.dataLength == 48 * entry.depth
                ? IconEntry::HoldsImage | IconEntry::HoldsMask
                : IconEntry::HoldsImage;
        } else if (entry.depth == 32) {
            // Run-length coded 24-bit colour: the side follows from the group letter.
            entry.width = entry.height = rle24Side(entry.group);
            if (entry.width == 0)
                qWarning("parseIconEntryInfo(): Failed, 32bit icon from an unknown group. "
                         "OSType: \"%s\"",
                    osTypeText(header.ostype).constData());
            entry.dataFormat = IconEntry::FormatRle24;
            entry.flags = hasMaskSuffix ? IconEntry::HoldsMask : IconEntry::HoldsImage;
        }
    }

    if (entry.flags & IconEntry::HoldsMask)
        masks.append(entry);
    if (entry.flags & IconEntry::HoldsImage)
        icons.append(entry);
    if (entry.flags != 0)
        indexedOffsets.insert(entry.dataOffset);
    // A PNG stream declares its size in its header, which the head holds whole.
    if (entry.dataFormat == IconEntry::FormatPng && entry.dataLength >= 29) {
        const PngHeader png = parsePngHeader(head);
        const bool fits = png.width <= INT_MAX && png.height <= INT_MAX;
        if (png.isValid())
            declaredSizes.insert(
                entry.dataOffset, fits ? QSize(int(png.width), int(png.height)) : QSize());
    }
}
