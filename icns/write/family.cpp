// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// Writing icon families: every picture of an app icon in one file, each in the
// payload its slot calls for, behind one table of contents.

#include "family.h"

#include "png.h"

#include "runlengthencoder.h"
#include "subtype.h"
#include "typecode.h"
#include "warnings.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>
#include <QtEndian>

#include <cstring>
#include <limits>

namespace {

// Every slot the writer knows, in the order a family is written: the ten slots of an
// app icon, the single PNG pictures of 16 to 64 pixels, then the classic slots for old
// systems, each with its mask block.
QVector<FamilySlot> makeSlots()
{
    struct Row
    {
        const char *type;
        int side;
        FamilySlot::Payload payload;
        const char *name; // in an .iconset folder
        const char *mask; // of a classic slot
    };
    // Finder draws 16 and 32 pixel PNG pictures badly, so those two are ARGB.
    static const Row rows[] = {
        { "ic04", 16, FamilySlot::Argb, "icon_16x16", nullptr },
        { "ic11", 32, FamilySlot::Png, "icon_16x16@2x", nullptr },
        { "ic05", 32, FamilySlot::Argb, "icon_32x32", nullptr },
        { "ic12", 64, FamilySlot::Png, "icon_32x32@2x", nullptr },
        { "ic07", 128, FamilySlot::Png, "icon_128x128", nullptr },
        { "ic13", 256, FamilySlot::Png, "icon_128x128@2x", nullptr },
        { "ic08", 256, FamilySlot::Png, "icon_256x256", nullptr },
        { "ic14", 512, FamilySlot::Png, "icon_256x256@2x", nullptr },
        { "ic09", 512, FamilySlot::Png, "icon_512x512", nullptr },
        { "ic10", 1024, FamilySlot::Png, "icon_512x512@2x", nullptr },
        { "icp4", 16, FamilySlot::Png, nullptr, nullptr },
        { "icp5", 32, FamilySlot::Png, nullptr, nullptr },
        { "icp6", 64, FamilySlot::Png, nullptr, nullptr },
        { "is32", 16, FamilySlot::Classic, nullptr, "s8mk" },
        { "il32", 32, FamilySlot::Classic, nullptr, "l8mk" },
        { "ih32", 48, FamilySlot::Classic, nullptr, "h8mk" },
        { "it32", 128, FamilySlot::Classic, nullptr, "t8mk" },
    };
    QVector<FamilySlot> list;
    for (const Row &row : rows) {
        FamilySlot slot;
        slot.type = osTypeFromBytes(row.type);
        slot.side = row.side;
        slot.payload = row.payload;
        slot.name = QString::fromLatin1(row.name);
        slot.maskType = row.mask ? osTypeFromBytes(row.mask) : 0;
        list.append(slot);
    }
    return list;
}

const QVector<FamilySlot> &allSlots()
{
    static const QVector<FamilySlot> list = makeSlots();
    return list;
}

QVector<FamilySlot> slotsWhere(bool (*wanted)(const FamilySlot &))
{
    QVector<FamilySlot> list;
    for (const FamilySlot &slot : allSlots())
        if (wanted(slot))
            list.append(slot);
    return list;
}

QByteArray blockHeader(quint32 type, qint64 payloadLength)
{
    QByteArray header(8, '\0');
    qToBigEndian(type, header.data());
    qToBigEndian(quint32(payloadLength + 8), header.data() + 4);
    return header;
}

QByteArray block(quint32 type, const QByteArray &payload)
{
    return blockHeader(type, payload.size()) + payload;
}

// One plane per channel, taken from non-premultiplied ARGB32 pixels; the shifts pick
// the channels (24 alpha, 16 red, 8 green, 0 blue).
QVector<QByteArray> planes(const QImage &argb, std::initializer_list<int> shifts)
{
    const int width = argb.width();
    QVector<QByteArray> result;
    for (const int shift : shifts) {
        QByteArray plane(width * argb.height(), '\0');
        char *out = plane.data();
        for (int y = 0; y < argb.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
            for (int x = 0; x < width; ++x)
                *out++ = char(line[x] >> shift);
        }
        result.append(plane);
    }
    return result;
}

// The picture's pixels and the colour space they are meant in (a PNG stream keeps it as
// its profile, so that a picture drawn for a wide-gamut display stays as drawn). The
// source's text and resolution stay out: equal pictures give equal bytes.
QImage withoutMetadata(const QImage &image, QImage::Format format)
{
    const QImage converted = image.convertToFormat(format);
    QImage plain(converted.size(), format);
    if (plain.isNull())
        return plain;
    const int bytes = converted.width() * 4;
    for (int y = 0; y < converted.height(); ++y)
        memcpy(plain.scanLine(y), converted.constScanLine(y), size_t(bytes));
    plain.setColorSpace(image.colorSpace());
    return plain;
}

bool isOpaque(const QImage &argb)
{
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(line[x]) != 255)
                return false;
    }
    return true;
}

// The chunks of a PNG stream as Qt writes it, but for the resolution (pHYs), which Qt
// always writes while Apple's tools write none: readers take an icon's pictures at
// their size in pixels. With srgb, an sRGB chunk (rendering intent perceptual) follows
// the header.
QByteArray withoutResolution(const QByteArray &png, bool srgb)
{
    static const QByteArray srgbChunk("\0\0\0\x01sRGB\0\xae\xce\x1c\xe9", 13);
    QByteArray out = essentialPngChunks(png);
    if (srgb && out.size() >= 33)
        out.insert(33, srgbChunk);
    return out;
}

// 8-bit RGBA, or RGB when every pixel is opaque, at zlib's strongest compression
// (Qt's quality 0). A picture meant in sRGB says so in the one-byte sRGB chunk, not in
// the 459-byte profile Qt would embed; other colour spaces keep their profile.
QByteArray pngPayload(const QImage &argb)
{
    QImage picture = isOpaque(argb) ? withoutMetadata(argb, QImage::Format_RGB32) : argb;
    const bool srgb = picture.colorSpace() == QColorSpace(QColorSpace::SRgb);
    if (srgb)
        picture.setColorSpace(QColorSpace());
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly))
        return QByteArray();
    QImageWriter writer(&buffer, "png");
    writer.setQuality(0);
    if (!writer.write(picture))
        return QByteArray();
    return withoutResolution(png, srgb);
}

// The red, green and blue planes of a classic picture. Only "it32" has the four-byte
// lead-in, but some readers skip four bytes of any payload whose first byte is zero;
// so that they read these files right too, no other payload begins with a zero
// header, a literal run of one.
QByteArray classicPlanes(const QImage &argb, bool leadIn)
{
    const QVector<QByteArray> colour = planes(argb, { 16, 8, 0 });
    QByteArray out;
    if (leadIn)
        out = QByteArray(4, '\0');
    for (int i = 0; i < colour.size(); ++i) {
        const QByteArray &plane = colour.at(i);
        const auto *values = reinterpret_cast<const uchar *>(plane.constData());
        QByteArray runs;
        appendRuns(&runs, values, plane.size());
        if (i == 0 && !leadIn && runs.startsWith('\0') && plane.size() >= 2) {
            // A literal run of one: make it a literal run of two instead.
            runs = QByteArray("\x01", 1) + plane.left(2);
            appendRuns(&runs, values + 2, plane.size() - 2);
        }
        out += runs;
    }
    return out;
}

} // namespace

const QVector<FamilySlot> &familySlots()
{
    static const QVector<FamilySlot> list
        = slotsWhere([](const FamilySlot &slot) { return !slot.name.isEmpty(); });
    return list;
}

const QVector<FamilySlot> &classicSlots()
{
    static const QVector<FamilySlot> list
        = slotsWhere([](const FamilySlot &slot) { return slot.payload == FamilySlot::Classic; });
    return list;
}

const FamilySlot *slotForSide(int side)
{
    static const quint32 bySide[]
        = { osType("icp4"), osType("icp5"), osType("icp6"), osType("ic07"), osType("ic08"),
              osType("ic09"), osType("ic10") };
    int step = 0;
    while (step < 6 && 32 << step <= side)
        ++step;
    return findSlot(bySide[step]);
}

const FamilySlot *findSlot(quint32 type)
{
    for (const FamilySlot &slot : allSlots())
        if (slot.type == type)
            return &slot;
    return nullptr;
}

QList<QByteArray> writableTypes()
{
    QList<QByteArray> types;
    for (const FamilySlot &slot : allSlots())
        if (slot.payload != FamilySlot::Classic)
            types.append(osTypeBytes(slot.type));
    return types;
}

namespace {

// The picture's block, and for a classic slot its mask block after it. Warnings
// name the function that was called.
QVector<QByteArray> pictureBlocks(const FamilyPicture &picture, const char *caller)
{
    const FamilySlot *slot = findSlot(picture.type);
    if (!slot) {
        qCWarning(lcIcns, IcnsWarning::NoSlot, caller, osTypeText(picture.type).constData());
        return {};
    }
    if (picture.image.width() != slot->side || picture.image.height() != slot->side) {
        qCWarning(lcIcns, IcnsWarning::DoesNotFit, caller, picture.image.width(),
            picture.image.height(), osTypeText(picture.type).constData(), slot->side, slot->side);
        return {};
    }

    const QImage argb = withoutMetadata(picture.image, QImage::Format_ARGB32);
    switch (slot->payload) {
    case FamilySlot::Argb:
        return { block(slot->type, "ARGB" + encodePlanes(planes(argb, { 24, 16, 8, 0 }))) };
    case FamilySlot::Classic: {
        const bool leadIn = slot->type == osType("it32");
        return { block(slot->type, classicPlanes(argb, leadIn)),
            block(slot->maskType, planes(argb, { 24 }).first()) };
    }
    case FamilySlot::Png:
        break;
    }
    QByteArray png = pngPayload(argb);
    // A stream offered for the slot goes in as it is where it is no larger: equal
    // pictures still give equal bytes, as its inessential chunks are left out.
    const QByteArray offered
        = fitsSlotAsIs(picture.png, slot->side) ? essentialPngChunks(picture.png) : QByteArray();
    if (!offered.isEmpty() && (png.isEmpty() || offered.size() <= png.size()))
        png = offered;
    if (png.isEmpty()) {
        qCWarning(lcIcns, IcnsWarning::NoPngStream, caller, osTypeText(picture.type).constData());
        return {};
    }
    return { block(slot->type, png) };
}

} // namespace

QByteArray encodeFamilyPicture(const FamilyPicture &picture)
{
    QByteArray out;
    for (const QByteArray &b : pictureBlocks(picture, "encodeFamilyPicture()"))
        out += b;
    return out;
}

namespace {

// The blocks of the given pictures, in slot order: the app-icon slots, "icp4" to
// "icp6", then the classic slots.
bool encodePictures(const QVector<FamilyPicture> &pictures, QVector<QByteArray> *blocks)
{
    for (const FamilyPicture &picture : pictures) {
        if (!findSlot(picture.type)) {
            qCWarning(lcIcns, IcnsWarning::NoSlot, "encodeFamily()",
                osTypeText(picture.type).constData());
            return false;
        }
    }
    QVector<QPair<QImage, QByteArray>> pngBlocks;
    for (const FamilySlot &slot : allSlots()) {
        const quint32 type = slot.type;
        const FamilyPicture *found = nullptr;
        for (const FamilyPicture &picture : pictures) {
            if (picture.type != type)
                continue;
            if (found) {
                qCWarning(lcIcns, IcnsWarning::TwoPictures, "encodeFamily()",
                    osTypeText(type).constData());
                return false;
            }
            found = &picture;
        }
        if (!found)
            continue;
        // Slots of one size often get the same picture ("ic13" and "ic08", say); its
        // PNG stream, the slow part at the strongest compression, is made once.
        const bool png = slot.payload == FamilySlot::Png;
        const QByteArray *same = nullptr;
        for (const auto &done : pngBlocks)
            if (png && done.first == found->image)
                same = &done.second;
        if (same) {
            blocks->append(osTypeBytes(type) + same->mid(4));
            continue;
        }
        // A classic slot gives two blocks, picture and mask; each has its own entry
        // in the table of contents.
        const QVector<QByteArray> made = pictureBlocks(*found, "encodeFamily()");
        if (made.isEmpty())
            return false;
        if (png)
            pngBlocks.append({ found->image, made.first() });
        *blocks += made;
    }
    return true;
}

} // namespace

QByteArray encodeFamily(const IconFamily &family)
{
    QVector<QByteArray> blocks;
    if (!encodePictures(family.pictures, &blocks))
        return QByteArray();
    if (!family.dark.isEmpty()) {
        QVector<QByteArray> dark;
        if (!encodePictures(family.dark, &dark))
            return QByteArray();
        QByteArray payload;
        for (const QByteArray &b : dark)
            payload += b;
        blocks.append(block(DarkFamilyType, payload));
    }

    QByteArray toc;
    qint64 total = 16 + 8 * qint64(blocks.size());
    for (const QByteArray &b : blocks) {
        toc += b.left(8);
        total += b.size();
    }
    // Every length field is 32 bits; icons stay far below that.
    if (total > std::numeric_limits<qint32>::max()) {
        qCWarning(lcIcns, IcnsWarning::FamilyTooLong, "encodeFamily()", total);
        return QByteArray();
    }
    QByteArray out = blockHeader(osType("icns"), total - 8);
    out += block(osType("TOC "), toc);
    for (const QByteArray &b : blocks)
        out += b;
    return out;
}

bool writeFamily(QIODevice *device, const IconFamily &family)
{
    if (!device || !device->isWritable()) {
        qCWarning(lcIcns, "%s", IcnsWarning::FamilyNoDevice);
        return false;
    }
    const QByteArray bytes = encodeFamily(family);
    if (bytes.isEmpty())
        return false;
    // A file takes what it can and returns that count without a reason; the write of
    // the rest then fails with the system's.
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 written = device->write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0) {
            qCWarning(lcIcns, IcnsWarning::ShortWrite, qPrintable(device->errorString()));
            return false;
        }
        done += written;
    }
    return true;
}
