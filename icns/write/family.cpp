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

#include <QColorSpace>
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
        bool truecolourOnly; // libicns reads it
    };
    // Finder draws 16 and 32 pixel PNG pictures badly, so those two are ARGB.
    static const Row rows[] = {
        { "ic04", 16, FamilySlot::Argb, "icon_16x16", nullptr, false },
        { "ic11", 32, FamilySlot::Png, "icon_16x16@2x", nullptr, false },
        { "ic05", 32, FamilySlot::Argb, "icon_32x32", nullptr, false },
        { "ic12", 64, FamilySlot::Png, "icon_32x32@2x", nullptr, false },
        { "ic07", 128, FamilySlot::Png, "icon_128x128", nullptr, false },
        { "ic13", 256, FamilySlot::Png, "icon_128x128@2x", nullptr, false },
        { "ic08", 256, FamilySlot::Png, "icon_256x256", nullptr, true },
        { "ic14", 512, FamilySlot::Png, "icon_256x256@2x", nullptr, false },
        { "ic09", 512, FamilySlot::Png, "icon_512x512", nullptr, true },
        { "ic10", 1024, FamilySlot::Png, "icon_512x512@2x", nullptr, true },
        { "icp4", 16, FamilySlot::Png, nullptr, nullptr, false },
        { "icp5", 32, FamilySlot::Png, nullptr, nullptr, false },
        { "icp6", 64, FamilySlot::Png, nullptr, nullptr, false },
        { "is32", 16, FamilySlot::Classic, nullptr, "s8mk", false },
        { "il32", 32, FamilySlot::Classic, nullptr, "l8mk", false },
        { "ih32", 48, FamilySlot::Classic, nullptr, "h8mk", false },
        { "it32", 128, FamilySlot::Classic, nullptr, "t8mk", false },
    };
    QVector<FamilySlot> list;
    for (const Row &row : rows) {
        FamilySlot slot;
        slot.type = osTypeFromBytes(row.type);
        slot.side = row.side;
        slot.payload = row.payload;
        slot.name = QString::fromLatin1(row.name);
        slot.maskType = row.mask ? osTypeFromBytes(row.mask) : 0;
        slot.truecolourOnly = row.truecolourOnly;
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
    static const quint32 bySide[] = { osType("icp4"), osType("icp5"), osType("icp6"),
        osType("ic07"), osType("ic08"), osType("ic09"), osType("ic10") };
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

// The slot of a picture that fits it; null, with a warning, for any other. Warnings
// name the function that was called.
const FamilySlot *slotFor(const FamilyPicture &picture, const char *caller)
{
    const FamilySlot *slot = findSlot(picture.type);
    if (!slot) {
        qCWarning(lcIcns, IcnsWarning::NoSlot, caller, osTypeText(picture.type).constData());
        return nullptr;
    }
    if (picture.image.width() != slot->side || picture.image.height() != slot->side) {
        qCWarning(lcIcns, IcnsWarning::DoesNotFit, caller, picture.image.width(),
            picture.image.height(), osTypeText(picture.type).constData(), slot->side, slot->side);
        return nullptr;
    }
    return slot;
}

// The blocks of an ARGB or classic slot: the picture's, and for a classic slot its
// mask block after it.
QVector<QByteArray> planeBlocks(const FamilySlot &slot, const QImage &argb)
{
    if (slot.payload == FamilySlot::Argb)
        return { block(slot.type, "ARGB" + encodePlanes(planes(argb, { 24, 16, 8, 0 }))) };
    const bool leadIn = slot.type == osType("it32");
    return { block(slot.type, classicPlanes(argb, leadIn)),
        block(slot.maskType, planes(argb, { 24 }).first()) };
}

// What the PNG encoder gets for a PNG slot: the pixels, and the colour space they are
// meant in (a picture drawn for a wide-gamut display stays as drawn).
PngPicture pngPicture(const FamilySlot &slot, const FamilyPicture &picture)
{
    PngPicture png;
    png.image = withoutMetadata(picture.image, QImage::Format_ARGB32);
    png.colourChunks = picture.colourChunks.isEmpty() ? pngColourChunks(png.image.colorSpace())
                                                      : picture.colourChunks;
    png.truecolourOnly = slot.truecolourOnly;
    return png;
}

// The block of a PNG slot around our stream, or around the stream offered for the
// slot where that is no larger: equal pictures still give equal bytes, as its
// inessential chunks are left out.
QByteArray pngBlock(
    const FamilySlot &slot, const FamilyPicture &picture, QByteArray png, const char *caller)
{
    const QByteArray offered
        = fitsSlotAsIs(picture.png, slot.side) ? essentialPngChunks(picture.png) : QByteArray();
    if (!offered.isEmpty() && (png.isEmpty() || offered.size() <= png.size()))
        png = offered;
    if (png.isEmpty()) {
        qCWarning(lcIcns, IcnsWarning::NoPngStream, caller, osTypeText(picture.type).constData());
        return QByteArray();
    }
    return block(slot.type, png);
}

} // namespace

QByteArray encodeFamilyPicture(const FamilyPicture &picture, const PngEncoderOptions &options)
{
    const char *caller = "encodeFamilyPicture()";
    const FamilySlot *slot = slotFor(picture, caller);
    if (!slot)
        return QByteArray();
    QByteArray out;
    if (slot->payload != FamilySlot::Png) {
        for (const QByteArray &b :
            planeBlocks(*slot, withoutMetadata(picture.image, QImage::Format_ARGB32)))
            out += b;
        return out;
    }
    const QVector<QByteArray> png = encodePngs({ pngPicture(*slot, picture) }, options);
    return pngBlock(*slot, picture, png.first(), caller);
}

namespace {

// The blocks of the given pictures, in slot order: the app-icon slots, "icp4" to
// "icp6", then the classic slots. The PNG streams, the slow part, are made together
// at the end, so that they share the threads.
bool encodePictures(const QVector<FamilyPicture> &pictures, const PngEncoderOptions &options,
    QVector<QByteArray> *blocks)
{
    const char *caller = "encodeFamily()";
    for (const FamilyPicture &picture : pictures) {
        if (!findSlot(picture.type)) {
            qCWarning(lcIcns, IcnsWarning::NoSlot, caller, osTypeText(picture.type).constData());
            return false;
        }
    }
    struct Entry
    {
        const FamilySlot *slot = nullptr;
        const FamilyPicture *picture = nullptr;
        QVector<QByteArray> made; // the blocks of an ARGB or classic slot
        int png = -1; // the PNG stream's index
    };
    QVector<Entry> entries;
    QVector<PngPicture> png;
    for (const FamilySlot &slot : allSlots()) {
        const FamilyPicture *found = nullptr;
        for (const FamilyPicture &picture : pictures) {
            if (picture.type != slot.type)
                continue;
            if (found) {
                qCWarning(
                    lcIcns, IcnsWarning::TwoPictures, caller, osTypeText(slot.type).constData());
                return false;
            }
            found = &picture;
        }
        if (!found)
            continue;
        if (!slotFor(*found, caller))
            return false;
        Entry entry;
        entry.slot = &slot;
        entry.picture = found;
        if (slot.payload != FamilySlot::Png) {
            entry.made = planeBlocks(slot, withoutMetadata(found->image, QImage::Format_ARGB32));
            entries.append(entry);
            continue;
        }
        // Slots of one size often get the same picture ("ic13" and "ic08", say); the
        // encoder makes its stream once where both slots may hold the same layouts.
        entry.png = png.size();
        png.append(pngPicture(slot, *found));
        entries.append(entry);
    }

    const QVector<QByteArray> streams = encodePngs(png, options);
    for (const Entry &entry : entries) {
        if (entry.slot->payload != FamilySlot::Png) {
            *blocks += entry.made;
            continue;
        }
        const QByteArray made
            = pngBlock(*entry.slot, *entry.picture, streams.at(entry.png), caller);
        if (made.isEmpty())
            return false;
        blocks->append(made);
    }
    return true;
}

} // namespace

QByteArray encodeFamily(const IconFamily &family, const PngEncoderOptions &options)
{
    QVector<QByteArray> blocks;
    if (!encodePictures(family.pictures, options, &blocks))
        return QByteArray();
    if (!family.dark.isEmpty()) {
        QVector<QByteArray> dark;
        if (!encodePictures(family.dark, options, &dark))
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

bool writeAll(QIODevice *device, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 written = device->write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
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
    if (!writeAll(device, bytes)) {
        qCWarning(lcIcns, IcnsWarning::ShortWrite, qPrintable(device->errorString()));
        return false;
    }
    return true;
}
