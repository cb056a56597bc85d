// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_FAMILY_H
#define VORLIX_FAMILY_H

#include "pngencoder.h"

#include <QByteArray>
#include <QImage>
#include <QVector>

class QIODevice;

// The pictures an icon family is made of, as Apple's tools write an app icon.
struct FamilySlot
{
    enum Payload {
        Argb, // "ARGB", then the alpha, red, green and blue planes in run coding
        Png, // a PNG stream
        Classic, // 24-bit colour planes in run coding, with an 8-bit mask block
    };

    quint32 type = 0;
    int side = 0;
    Payload payload = Png;
    // The slot's file in an .iconset folder, without ".png" ("icon_16x16@2x"); empty
    // for the classic slots, which have no file there.
    QString name;
    quint32 maskType = 0; // the mask block of a classic slot
    // libicns reads this PNG slot, and decodes only truecolour streams (no grey, no
    // palette) right.
    bool truecolourOnly = false;
};

// The ten slots of an app icon, in the order they are written: "ic04", "ic11",
// "ic05", "ic12", "ic07", "ic13", "ic08", "ic14", "ic09", "ic10".
const QVector<FamilySlot> &familySlots();

// The classic slots for old systems, written after the others: "is32", "il32",
// "ih32" and "it32", each with its mask.
const QVector<FamilySlot> &classicSlots();

// The slot of a type code: one of the above, or one of the single PNG pictures
// "icp4", "icp5" and "icp6" (16, 32 and 64 pixels). Null for any other type.
const FamilySlot *findSlot(quint32 type);

// The slot of a picture written alone, under no type asked for: the PNG slot of the
// largest power of two from 16 to 1024 not above `side` ("icp4" to "icp6" up to 64
// pixels, "ic07" to "ic10" above); 16 for smaller pictures, which are scaled up.
const FamilySlot *slotForSide(int side);

// The type codes a picture can be written under by name: the ten app-icon slots and
// "icp4" to "icp6".
QList<QByteArray> writableTypes();

struct FamilyPicture
{
    FamilyPicture() = default;
    FamilyPicture(quint32 slotType, const QImage &picture, const QByteArray &stream = QByteArray(),
        const QByteArray &colours = QByteArray())
        : type(slotType)
        , image(picture)
        , png(stream)
        , colourChunks(colours)
    { }

    quint32 type = 0;
    QImage image; // exactly the slot's side in both directions
    // For a PNG slot, a stream that decodes to image, as a source file held it: it goes
    // in as it is, but for chunks that bear neither on the pixels nor on their
    // colours, where it is an 8-bit truecolour or palette stream of the slot's size and
    // no larger than what the writer makes of image.
    QByteArray png;
    // For a PNG slot made anew, the colour chunks of the PNG stream the picture comes
    // from (colourChunksOf()), which it keeps in their form: a source that said gAMA
    // and cHRM gets no profile made up for them. Empty: the picture's colour space
    // says what its colours mean.
    QByteArray colourChunks;
};

struct IconFamily
{
    QVector<FamilyPicture> pictures; // in any order, at most one per type
    QVector<FamilyPicture> dark; // the same slots in their dark appearance
};

// The blocks of one picture: its header and payload, and the mask block after it for
// a classic slot. Empty, with a warning, when the picture does not fit the slot.
QByteArray encodeFamilyPicture(
    const FamilyPicture &picture, const PngEncoderOptions &png = PngEncoderOptions());

// The whole file: "icns", a table of contents of every block, then the blocks in
// slot order (the classic ones last), then the dark family, if any. Empty, with a
// warning, when a picture cannot be written or two are given for one slot. The PNG
// slots are encoded side by side on the threads the options allow.
QByteArray encodeFamily(
    const IconFamily &family, const PngEncoderOptions &png = PngEncoderOptions());

// Hands all of bytes to the device. A file takes what it can and returns the count
// without a reason; the write of the rest then fails with the system's, which
// device->errorString() gives.
bool writeAll(QIODevice *device, const QByteArray &bytes);

// Writes encodeFamily() at the device's position; false, with a warning, when it
// cannot be made or the device fails.
bool writeFamily(QIODevice *device, const IconFamily &family);

#endif
