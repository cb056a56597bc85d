// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// vorlix iconset: the slots of an icon file as an .iconset folder under Apple's
// names, the reverse of pack.

#include "commands.h"

#include "console.h"
#include "pictures.h"
#include "slotchoice.h"
#include "slots.h"

#include <QCommandLineParser>
#include <QDir>

namespace {

// Picks the best picture of one icon file for each app-icon slot, light and dark, and writes the
// picks as PNG files into a folder. It works in two passes: the callback given to readPictures()
// ranks each picture against the slots and keeps the winners in a list of Found, and only when the
// whole file has been read does a second loop write them. Nothing is created on disk, not even the
// folder, until at least one slot has a picture. A slot that cannot be written is reported and the
// others are still tried.
const char iconsetHelp[]
    = "Usage: vorlix iconset [-o OUT.iconset] [--force] FILE.icns\n"
      "\n"
      "Writes every slot of an app icon that FILE can fill as a PNG file under\n"
      "Apple's name (icon_16x16.png, icon_16x16@2x.png, ... icon_512x512@2x.png):\n"
      "from the picture of the slot's type, else from a picture of the slot's size\n"
      "as pack chooses it (drawn at the slot's scale first: il32 for icon_32x32,\n"
      "ic11 for icon_16x16@2x), a PNG stream before a JPEG 2000 one; the 16x12\n"
      "pictures are centred on 16x16. A picture cut short is passed over with a\n"
      "warning. Dark pictures go to the same names with ~dark\n"
      "(icon_512x512~dark.png). Pictures are never scaled; a PNG picture is\n"
      "written byte for byte as FILE holds it. Each file written is listed with\n"
      "the picture it came from; `vorlix pack` reads the folder back into an\n"
      "icon.\n"
      "\n"
      "Options:\n"
      "  -o, --output OUT.iconset  the folder to write into (made when missing;\n"
      "                            default: next to FILE, with its base name and\n"
      "                            .iconset)\n"
      "  -f, --force               replace files that exist already\n"
      "\n"
      "Exit status: 0 when every slot that FILE can fill was written and every\n"
      "picture was read, 1 otherwise, 2 for wrong usage.";

// The best candidate so far for one slot. A lower rank is better and -1 means that no picture fits
// yet; the other fields count only once rank is 0 or more.
struct Found
{
    QImage image;
    int rank = -1;
    QString origin;
    bool stream = false; // a PNG payload, written byte for byte
    IconEntry entry;
};

// The slot's file: a PNG payload as the icon file holds it, anything else as Qt
// encodes its picture.
bool writeSlot(const QString &in, const Found &f, const QString &target)
{
    const QByteArray payload = f.stream ? readPayload(in, f.entry) : QByteArray();
    // The bytes are checked once more for a PNG signature before they are copied; when stream is
    // false, payload is empty and the picture is encoded here.
    if (streamSuffix(payload) != QLatin1String(".png"))
        return savePng(f.image.convertToFormat(QImage::Format_ARGB32), target);
    return saveBytes(target, payload);
}

int iconset(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addOption(outputOption("The folder to write into.", "OUT.iconset"));
    parser.addOption(forceOption());
    const int status = parse(parser, iconsetCommand, arguments, 1, 1);
    if (status >= 0)
        return status;
    const QString in = parser.positionalArguments().first();
    const QString folder = parser.isSet(QStringLiteral("output"))
        ? parser.value(QStringLiteral("output"))
        : defaultOutput(in, QStringLiteral(".iconset"));

    // The best picture for each slot, light and dark.
    const int slotCount = int(familySlots().size());
    // The first slotCount places are the light slots, the rest the dark ones in the same order:
    // with 10 slots, place 12 would be the dark form of slot 2.
    QVector<Found> found(slotCount * 2);
    bool allGood = true;
    const PictureFile file = readPictures(in, [&](Picture &picture) {
        if (picture.image.isNull()) {
            // Left of && so that the warning is printed even after an earlier failure. A cut-short
            // picture gives true and does not spoil the exit status; other trouble does.
            allGood = passOverCutShort(in, picture) && allGood;
            return;
        }
        quint32 family = 0, type = 0;
        pictureSlot(picture.subType, &family, &type);
        const bool dark = picture.appearance == Appearance::Dark;
        // Top-level pictures have family 0 and go to the light slots; of the nested ones only the
        // dark appearance is used, so a selected or template picture never lands in a light slot.
        if (family != 0 && !dark)
            return;
        // A picture without an index entry is ranked from an empty entry that holds just its type,
        // together with its size.
        IconEntry entry = picture.indexed ? picture.entry : IconEntry();
        entry.ostype = type;
        // Taken as pack takes it: the 16x12 minis centred on a square.
        const QImage square = argbSquare(picture.image);
        // There is no early exit: one picture may win several slots, such as a 32x32 one for both
        // icon_32x32 and icon_16x16@2x.
        for (int i = 0; i < slotCount; ++i) {
            Found &f = found[dark ? slotCount + i : i];
            const FamilySlot &slot = familySlots().at(i);
            const int rank = slotRank(entry, square.size(), slot.type, slot.side);
            // The strict comparison keeps the earlier picture on a tie: with ranks 2, 1, 1 in file
            // order, the second picture stays.
            if (rank >= 0 && (f.rank < 0 || rank < f.rank)) {
                f.image = square;
                f.rank = rank;
                // Stored bytes can be copied only when squaring changed nothing; a 16x12 picture
                // grew to 16x16, so its payload would have the wrong size for the slot.
                f.stream = picture.indexed && picture.entry.dataFormat == IconEntry::FormatPng
                    && square.size() == picture.image.size();
                f.entry = picture.entry;
                f.origin = QStringLiteral("picture %1 (%2)")
                               .arg(picture.index)
                               .arg(displayType(picture.subType));
            }
        }
    });
    if (!file.error.isEmpty()) {
        fileError(in, file.error);
        return SomeFileFailed;
    }
    int filled = 0;
    // Each comparison adds 1 for a filled slot and 0 for an empty one.
    for (const Found &f : found)
        filled += f.rank >= 0;
    if (filled == 0) {
        fileError(in, QStringLiteral("no picture fits a slot of an .iconset"));
        return SomeFileFailed;
    }
    if (!QDir().mkpath(folder)) {
        fileError(folder, QStringLiteral("cannot make this folder"));
        return SomeFileFailed;
    }

    const bool force = parser.isSet(forceOption());
    for (int i = 0; i < found.size(); ++i) {
        const Found &f = found.at(i);
        if (f.rank < 0)
            continue;
        // Undoes the layout of found: the remainder gives the slot, and a place from slotCount on
        // asks for the dark name.
        const FamilySlot &slot = familySlots().at(i % slotCount);
        const QString target = QDir(folder).filePath(iconsetFileName(slot, i >= slotCount));
        // A refused slot is never written, and either failure moves on to the next slot.
        if (refuseToOverwrite(target, force) || !writeSlot(in, f, target)) {
            allGood = false;
            continue;
        }
        Console::out(QStringLiteral("%1  %2").arg(target, f.origin));
    }
    return allGood ? Success : SomeFileFailed;
}

} // namespace

const Command iconsetCommand
    = { "iconset", "write the slots of an icon as an .iconset folder", iconsetHelp, iconset };
