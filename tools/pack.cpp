// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// vorlix pack: an app icon from .iconset folders, pictures and icon files, written
// by the handler library's family writer.

#include "commands.h"

#include "console.h"
#include "pictures.h"
#include "png.h"
#include "slotchoice.h"
#include "slots.h"
#include "svgsource.h"
#include "typecode.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>

#include <cstring>

namespace {

// Turns the given sources into one icon file in two stages. Each source is first read into a
// shared list of candidates, or into an SvgSource for a vector file; one failed source ends the
// run before any slot is filled. Then choose() settles each wanted slot, light ones before dark
// ones, by the lowest rank(), else by drawing the SVG picture, else by scaling down. The results
// go to encodeFamily() as one family, and the listing is printed once the file is saved.
// Candidates keep the order of the sources, because ties go to the earliest.
const char packHelp[]
    = "Usage: vorlix pack [-o OUT.icns] [--force] [--classic] [--small ICON.svg] [--smallest] "
      "SOURCE...\n"
      "\n"
      "Makes one app icon with the pictures Apple's tools write: ARGB at 16 and 32\n"
      "pixels (icon_16x16, icon_32x32), PNG from 32 to 1024 (the @2x slots and\n"
      "icon_128x128 to icon_512x512). A SOURCE is\n"
      "  - an .iconset folder: each file under Apple's name fills its slot, and\n"
      "    NAME~dark.png the same slot of the dark appearance; other files are\n"
      "    ignored with a note, and a file of the wrong size is an error;\n"
      "  - an SVG picture (.svg, or .svgz compressed; where Qt's SVG image plugin\n"
      "    is installed): it is drawn at the exact size of each slot it fills, with\n"
      "    antialiasing on transparency, an oblong drawing centred at its own\n"
      "    proportions; it may hold no text (turn text into paths first);\n"
      "  - a picture Qt reads (PNG, JPEG, ...): it fills the slots of its size, and\n"
      "    the nearest larger picture given is scaled down, never up, to every\n"
      "    slot left; an oblong picture is centred on a transparent square first;\n"
      "  - an .icns file: its best picture for each slot, by type, else one of the\n"
      "    slot's size: in full colour before 8, 4 and 1-bit ones, drawn at the\n"
      "    slot's scale before the others (il32 for icon_32x32, ic11 for\n"
      "    icon_16x16@2x), then ARGB, PNG or JPEG 2000, classic, a PNG stream\n"
      "    before a JPEG 2000 one; its dark pictures fill the dark slots; a picture\n"
      "    cut short is passed over with a warning.\n"
      "A slot takes a picture of its size first, then the SVG picture drawn at its\n"
      "size, then the nearest larger picture scaled down; the dark slots take only\n"
      "pictures of their size. When two sources fill one slot equally well, the\n"
      "first one given wins. A source's PNG stream that already is an 8-bit\n"
      "picture of its slot's size goes in as it is, without the chunks that bear\n"
      "on neither pixels nor colours, unless the tool's own encoding is smaller.\n"
      "Each slot written is listed with where its picture came from and how: as\n"
      "given, rendered, or scaled from the size of its source.\n"
      "\n"
      "Options:\n"
      "  -o, --output OUT.icns  the file to write (default: next to the first\n"
      "                         SOURCE, with its base name and .icns)\n"
      "  -f, --force            replace OUT when it exists\n"
      "  -c, --classic          add the pictures of old systems: is32, il32, ih32\n"
      "                         and it32 (16, 32, 48 and 128 pixels) with masks,\n"
      "                         each from a picture of its size (icon_16x16.png,\n"
      "                         icon_32x32.png, icon_128x128.png of an .iconset),\n"
      "                         else drawn from the SVG picture, else scaled down\n"
      "                         from the nearest larger one\n"
      "  --small ICON.svg       an SVG picture drawn for small sizes: it fills the\n"
      "                         slots of 32 pixels and less in place of the SVG\n"
      "                         SOURCE, where no picture of their size is given\n"
      "  --smallest             spend more time for smaller PNG pictures: every\n"
      "                         encoding tried at the strongest compression\n"
      "\n"
      "Exit status: 0 when OUT was written, 1 when a source could not be used or\n"
      "OUT could not be written (nothing is written then), 2 for wrong usage.";

// A picture that may go into the icon.
struct Candidate
{
    // The kind decides how rank() judges a candidate: by the slot its file name stands for, by its
    // type code in an icon file, or by its size alone.
    enum Kind { IconsetFile, IconPicture, Image };
    Kind kind = Image;
    QImage image; // ARGB32, square
    QString origin; // for the listing: the file, and the picture within it
    quint32 slotType = 0; // IconsetFile: the slot its name stands for
    IconEntry entry; // IconPicture: its block in the icon file (its type code at least)
    QByteArray png; // the PNG stream that image was read from, where there is one
    bool centred = false; // Image: an oblong picture, centred on a square
    // Has to equal the slot's appearance: choose() gives a dark picture no light slot and a light
    // one no dark slot.
    bool dark = false;
};

// What choose() settled for one slot. It serves twice in pack(): its image and PNG data go into
// the family, and its slot and origin into the listing.
struct Choice
{
    // Not owned: points into the tables behind familySlots() and classicSlots().
    const FamilySlot *slot = nullptr;
    bool dark = false;
    QImage image;
    QByteArray png; // the source's stream, for a picture taken as it is
    QByteArray colourChunks; // those of the PNG stream the picture comes from
    QString origin;
};

// The bytes of a file that Qt reads as one PNG picture, for a stream to keep.
QByteArray pngFile(const QString &path, const QByteArray &format)
{
    // The format is tested first, so other files are not even opened. A file that can't be opened
    // gives an empty array, the same as having no stream, and the picture is then encoded from its
    // pixels.
    QFile file(path);
    return format == "png" && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Smooth scaling works on premultiplied pixels, so the colour of transparent pixels
// does not bleed into their neighbours.
QImage scaledDown(const QImage &image, int side)
{
    // Ignoring the aspect ratio distorts nothing here, as candidates are square already. The last
    // conversion restores the plain ARGB32 that candidates hold.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
        .scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32);
}

// Adds one candidate for each usable file of the folder. A bad file clears the result but not the
// loop, so one run reports all of them.
bool readIconset(const QString &folder, QVector<Candidate> *candidates)
{
    const QDir dir(folder);
    bool allGood = true;
    // Sorted by name, so that the order of candidates, which settles ties, does not depend on the
    // file system.
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        const QString path = dir.filePath(name);
        bool dark = false;
        const FamilySlot *slot = slotForIconsetName(name, &dark);
        if (!slot) {
            Console::error(
                QStringLiteral("vorlix: note: %1: not one of Apple's icon names; ignored")
                    .arg(path));
            // A stray file is only noted: allGood stays as it is and the icon can still be made.
            continue;
        }
        const Console::FileScope scope(path);
        QImageReader reader(path);
        // Asked before read() consumes the data that the format is detected from; pngFile() needs
        // the answer below.
        const QByteArray format = reader.format();
        const QImage image = reader.read();
        if (image.isNull()) {
            fileError(path, readError(path, reader.errorString()));
            allGood = false;
            continue;
        }
        if (image.size() != QSize(slot->side, slot->side)) {
            fileError(path,
                QStringLiteral("is %1, but %2 must be %3x%3")
                    .arg(sizeText(image.size()), name)
                    .arg(slot->side));
            allGood = false;
            continue;
        }
        Candidate c;
        c.kind = Candidate::IconsetFile;
        c.image = image.convertToFormat(QImage::Format_ARGB32);
        c.origin = path;
        c.slotType = slot->type;
        c.dark = dark;
        c.png = pngFile(path, format);
        candidates->append(c);
    }
    return allGood;
}

// Adds the pictures of a folder, an icon file or a plain picture file. The callback runs once for
// each picture that readPictures() hands over; the result is false if one of them, or the file as
// a whole, could not be used.
bool readSource(const QString &path, QVector<Candidate> *candidates)
{
    if (QFileInfo(path).isDir())
        return readIconset(path, candidates);
    bool allGood = true;
    // Where this source's candidates begin, so that the loop at the end leaves those of earlier
    // sources alone.
    const int first = candidates->size();
    const PictureFile file = readPictures(path, [&](Picture &picture) {
        if (picture.image.isNull()) {
            // The call stands left of && so that it runs for each such picture, even after an
            // earlier one has failed.
            allGood = passOverCutShort(path, picture) && allGood;
            return;
        }
        Candidate c;
        c.image = argbSquare(picture.image);
        c.origin = path;
        quint32 family = 0, type = 0;
        if (pictureSlot(picture.subType, &family, &type)) {
            c.dark = picture.appearance == Appearance::Dark;
            if (picture.indexed)
                c.entry = picture.entry;
            // Set even for a picture without an index entry, because slotRank() judges by this
            // type code.
            c.entry.ostype = type;
            // Variants and other nested families are not part of an app icon.
            if (family != 0 && !c.dark)
                return;
            // Tells apart the pictures of one icon file in the listing.
            c.origin
                += QStringLiteral(" #%1 (%2)").arg(picture.index).arg(displayType(picture.subType));
        }
        // A picture without a slot type counts as an ordinary image: it ranks by size alone and
        // may be scaled down for any larger-to-smaller light slot.
        c.kind = type == 0 ? Candidate::Image : Candidate::IconPicture;
        // Measured on the picture as read, since c.image has been made square by now. A 300x200
        // picture counts as centred, a 300x300 one does not.
        c.centred = c.kind == Candidate::Image && picture.image.width() != picture.image.height();
        if (c.centred)
            c.origin += QStringLiteral(" (%1, centred)").arg(sizeText(picture.image.size()));
        // Only a PNG block has a stream that could go into the new icon unchanged.
        if (picture.indexed && picture.entry.dataFormat == IconEntry::FormatPng)
            c.png = readPayload(path, picture.entry);
        candidates->append(c);
    });
    // Candidates added before the error stay in the list, but pack() stops on the false result and
    // never uses them.
    if (!file.error.isEmpty()) {
        fileError(path, file.error);
        return false;
    }
    // A picture given by name keeps its stream where Qt read it as one PNG picture.
    if (file.format == "png" && file.count == 1)
        for (int i = first; i < candidates->size(); ++i)
            if (candidates->at(i).kind == Candidate::Image && !candidates->at(i).centred)
                (*candidates)[i].png = pngFile(path, file.format);
    return allGood;
}

// Reads a vector picture; the first one given is kept in vector.
bool readVector(const QString &path, SvgSource *vector)
{
    // Each vector file is read in full, even when an earlier one is already kept, so a broken
    // second SVG picture still fails the run.
    SvgSource source;
    QString why;
    if (!readSvgSource(path, &source, &why)) {
        fileError(path, why);
        return false;
    }
    if (!vector->isValid())
        *vector = source;
    return true;
}

// How well a candidate fits a slot without scaling: 0 is best, higher is worse, and -1 means that
// it does not fit. Appearance is not looked at here; choose() compares it first.
int rank(const Candidate &c, const FamilySlot &slot)
{
    switch (c.kind) {
    case Candidate::IconsetFile:
        if (c.slotType == slot.type)
            return 0;
        // The classic slots have no file of their own: the folder's picture of their
        // size fills them, the one for 1x screens before the one for 2x.
        if (slot.payload == FamilySlot::Classic && c.image.width() == slot.side)
            return findSlot(c.slotType)->name.endsWith(QLatin1String("@2x")) ? 4 : 2;
        return -1;
    case Candidate::IconPicture:
        return slotRank(c.entry, c.image.size(), slot.type, slot.side);
    case Candidate::Image:
        // As a picture of another type in ARGB would rank.
        return c.image.width() == slot.side ? 2 : -1;
    }
    return -1;
}

// The best picture for the slot; failing that, the vector picture drawn at its size;
// failing that, one that may be scaled down to it: the nearest larger image for the
// slots of an app icon, and for the classic slots the nearest larger picture of any
// kind, so that a small slot comes from the artwork drawn for small sizes.
bool choose(const QVector<Candidate> &candidates, const SvgSource &vector, const FamilySlot &slot,
    bool dark, Choice *choice)
{
    const Candidate *best = nullptr;
    int bestRank = -1;
    for (const Candidate &c : candidates) {
        const int r = c.dark == dark ? rank(c, slot) : -1;
        // The strict comparison keeps the earliest of equals: with ranks 2, 0 and 0 the second
        // candidate wins.
        if (r >= 0 && (!best || r < bestRank)) {
            best = &c;
            bestRank = r;
        }
    }
    choice->slot = &slot;
    choice->dark = dark;
    if (best) {
        choice->image = best->image;
        choice->png = best->png;
        // Taken along beside the stream, so that the colour information is there even if the
        // picture is encoded anew.
        choice->colourChunks = colourChunksOf(best->png);
        choice->origin = best->origin + QStringLiteral(", as given");
        return true;
    }
    // Dark slots end here: they are neither drawn from the SVG picture nor scaled.
    if (dark)
        return false;
    // A valid SVG picture rules out scaling for this slot: if drawing it gives a null image, the
    // slot stays empty. The PNG fields stay empty too, as there is no source stream.
    if (vector.isValid()) {
        choice->image = renderSvg(vector, slot.side);
        choice->origin = vector.path + QStringLiteral(", rendered");
        return !choice->image.isNull();
    }
    const bool classic = slot.payload == FamilySlot::Classic;
    const Candidate *source = nullptr;
    for (const Candidate &c : candidates) {
        if ((c.kind != Candidate::Image && !classic) || c.dark || c.image.width() <= slot.side)
            continue;
        const int width = c.image.width();
        // The smallest of the larger pictures wins: for a slot of 128 pixels, 256 is taken before
        // 1024. Among equal widths the first one given stays.
        if (!source || width < source->image.width())
            source = &c;
    }
    if (!source)
        return false;
    // choice->png is left empty, because the source's stream shows the picture at its old size.
    // Its colour chunks still apply, as scaling does not change the colour space.
    choice->image = scaledDown(source->image, slot.side);
    choice->colourChunks = colourChunksOf(source->png);
    choice->origin
        = QStringLiteral("%1, scaled from %2").arg(source->origin, sizeText(source->image.size()));
    return true;
}

int pack(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addOption(outputOption("The file to write.", "OUT.icns"));
    parser.addOption(forceOption());
    parser.addOption({ { "c", "classic" }, "Add the pictures of old systems." });
    parser.addOption(
        { "small", "A vector picture for the slots of 32 pixels and less.", "ICON.svg" });
    parser.addOption({ "smallest", "Smaller PNG pictures, slower." });
    // A status of 0 or more ends the command at once with that exit status; a negative one means
    // go on.
    const int status = parse(parser, packCommand, arguments, 1, -1);
    if (status >= 0)
        return status;
    const QStringList sources = parser.positionalArguments();
    const QString out = parser.isSet(QStringLiteral("output"))
        ? parser.value(QStringLiteral("output"))
        : defaultOutput(sources.first(), QStringLiteral(".icns"));

    // values() returns each use of the option, so giving --small twice is seen here and refused.
    const QStringList smallFiles = parser.values(QStringLiteral("small"));
    if (smallFiles.size() > 1 || (!smallFiles.isEmpty() && !isSvgFile(smallFiles.first()))) {
        usageError(packCommand, QStringLiteral("--small takes one SVG picture (.svg or .svgz)"));
        return WrongUsage;
    }

    QVector<Candidate> candidates;
    SvgSource vector;
    SvgSource small;
    bool allGood = true;
    // The reading call stands left of &&, so every source is read and reports its own errors even
    // after one has failed.
    for (const QString &source : sources)
        allGood
            = (isSvgFile(source) ? readVector(source, &vector) : readSource(source, &candidates))
            && allGood;
    for (const QString &source : smallFiles)
        allGood = readVector(source, &small) && allGood;
    if (!allGood) {
        fileError(out, QStringLiteral("not written"));
        return SomeFileFailed;
    }

    // These pointers are copied into the choices and used until the listing, so both slot tables
    // must outlive this function; a list returned by value would leave them dangling.
    QVector<const FamilySlot *> wanted;
    for (const FamilySlot &slot : familySlots())
        wanted.append(&slot);
    if (parser.isSet(QStringLiteral("classic"))) {
        for (const FamilySlot &slot : classicSlots())
            wanted.append(&slot);
    }
    QVector<Choice> choices;
    IconFamily family;
    for (const bool dark : { false, true }) {
        for (const FamilySlot *slot : wanted) {
            Choice choice;
            // With --small, slots of 16 and 32 pixels are drawn from it and those from 48 up from
            // the SVG source. This changes only what is drawn: a picture of the slot's own size
            // still comes first in choose().
            const SvgSource &drawn = small.isValid() && slot->side <= 32 ? small : vector;
            // A slot that nothing fits is simply left out of the icon; that alone is no error.
            if (!choose(candidates, drawn, *slot, dark, &choice))
                continue;
            choices.append(choice);
            (dark ? family.dark : family.pictures)
                .append({ slot->type, choice.image, choice.png, choice.colourChunks });
        }
    }
    // Dark pictures alone are not enough: without at least one light picture nothing is written.
    if (family.pictures.isEmpty()) {
        fileError(out,
            QStringLiteral("not written: no picture fits a slot (16 to 1024 pixels square; "
                           "pictures are never scaled up)"));
        return SomeFileFailed;
    }

    // Settled before the encoding, which --smallest makes slower still.
    if (refuseToOverwrite(out, parser.isSet(forceOption())))
        return SomeFileFailed;
    PngEncoderOptions png;
    png.smallest = parser.isSet(QStringLiteral("smallest"));
    const QByteArray bytes = encodeFamily(family, png);
    if (bytes.isEmpty()) {
        fileError(out, QStringLiteral("not written: the icon could not be made"));
        return SomeFileFailed;
    }
    const bool saved = saveBytes(out, bytes);
    if (!saved)
        return SomeFileFailed;

    // Printed only after saving, so the listing never describes a file that was not written. The
    // order is that of the choices: light slots first, then dark ones.
    for (const Choice &choice : choices) {
        const QString name = choice.slot->name.isEmpty()
            ? QStringLiteral("(classic)")
            : iconsetFileName(*choice.slot, choice.dark);
        Console::out(QStringLiteral("%1  %2  %3  %4")
                         .arg(QString::fromLatin1(osTypeBytes(choice.slot->type)),
                             sizeText(choice.image.size()).leftJustified(9), name.leftJustified(22),
                             choice.origin));
    }
    // The dark part appears only when there is one: two dark pictures add " and 2 dark" before the
    // comma.
    Console::out(
        QStringLiteral("%1: %2%3, %4 bytes")
            .arg(out, counted(family.pictures.size(), "picture"))
            .arg(family.dark.isEmpty() ? QString()
                                       : QStringLiteral(" and %1 dark").arg(family.dark.size()))
            .arg(bytes.size()));
    return Success;
}

} // namespace

// Only the name, summary, help and function are given, so the flags that main.cpp reads,
// loadsPlugin and withoutApplication, keep their defaults.
const Command packCommand
    = { "pack", "make an app icon from pictures or an .iconset", packHelp, pack };
