// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// vorlix extract: every picture of each file as a PNG file of its own.

#include "commands.h"

#include "console.h"
#include "pictures.h"
#include "png.h"

#include <QCommandLineParser>
#include <QDir>
#include <QSet>

namespace {

// Goes through the given files one by one and saves each picture under a name built from the
// file's base name, the picture's type and its size. extractFile() does the work in a callback
// that readPictures() runs for a picture: it chooses between the stored bytes and a fresh
// encoding, settles the name, checks for clashes and writes. An ExtractRun carries the options and
// the paths written so far from file to file. A failure marks the run as failed, but the remaining
// pictures and files are still tried.
const char extractHelp[]
    = "Usage: vorlix extract [-o DIR] [--force] [--raw] FILE...\n"
      "\n"
      "Saves every picture of each file as PNG, named BASE-TYPE-WxH.png from the\n"
      "file's base name, the sub-type and the size (app-ic08-256x256.png). Bytes of\n"
      "a sub-type that do not belong in a file name become '_'; a variant and its\n"
      "type are joined by '.' (app-odrp.ICN#-32x32.png). When a name repeats within\n"
      "a file, the later pictures get their index added (app-ic14-1024x1024-3.png).\n"
      "A PNG picture that already is what Qt reads from it (8 bits a sample, in\n"
      "colour or with a palette, not interlaced) is written byte for byte as the\n"
      "file holds it; the others are encoded for speed rather than size. Each\n"
      "written file is listed on stdout.\n"
      "\n"
      "Options:\n"
      "  -o, --output DIR  folder for the pictures (made when missing; default: .)\n"
      "  -f, --force       replace files that exist already\n"
      "  -r, --raw         write PNG and JPEG 2000 pictures byte for byte as the\n"
      "                    file holds them (.png, .jp2 or .j2k by their\n"
      "                    signature), even where Qt cannot decode them\n"
      "\n"
      "Without --force an existing file is left alone and its picture counts as\n"
      "failed. Exit status: 0 when every picture was written, 1 otherwise, 2 for\n"
      "wrong usage.";

// Made once by extract() and handed to extractFile() for each file, so that written covers the
// whole run and not just one file.
struct ExtractRun
{
    QDir folder;
    bool force = false;
    bool raw = false;
    QSet<QString> written; // every path written in this run
};

// With --raw, a PNG or JPEG 2000 picture's payload as the file holds it, with the
// suffix its signature calls for; otherwise nothing.
bool rawStream(const QString &path, const Picture &picture, QByteArray *bytes, QString *suffix)
{
    // Goes by the index entry alone and not by the decoded image, which is why a picture that Qt
    // cannot decode can still be saved with --raw.
    if (!picture.indexed
        || (picture.entry.dataFormat != IconEntry::FormatPng
            && picture.entry.dataFormat != IconEntry::FormatJpeg2000))
        return false;
    *bytes = readPayload(path, picture.entry);
    *suffix = streamSuffix(*bytes);
    return !suffix->isEmpty();
}

// A PNG payload that already is the picture read from it: 8-bit samples in colour or
// with a palette, not interlaced, square (fitsSlotAsIs), a whole chain of chunks.
// Written as it is, it loses none of the file's colour information and needs no
// encoding.
bool plainStream(const QString &path, const Picture &picture, QByteArray *bytes)
{
    // The picture must have been decoded here, and with equal sides its width alone can stand for
    // the slot's side below.
    if (!picture.indexed || picture.entry.dataFormat != IconEntry::FormatPng
        || picture.image.isNull() || picture.image.width() != picture.image.height())
        return false;
    *bytes = readPayload(path, picture.entry);
    return fitsSlotAsIs(*bytes, picture.image.width()) && !essentialPngChunks(*bytes).isEmpty();
}

bool extractFile(const QString &path, ExtractRun *run)
{
    const QString base = outputBaseName(path);
    // The names given out within this file, without their suffix; run->written holds whole paths
    // across files.
    QSet<QString> names;
    bool allGood = true;
    int count = 0;
    const PictureFile file = readPictures(
        path,
        [&](Picture &picture) {
            QByteArray raw;
            QString suffix = QStringLiteral(".png");
            // Without --raw the first half is skipped and suffix stays ".png", which suits both a
            // plain PNG payload and a fresh encoding.
            const bool asStored = (run->raw && rawStream(path, picture, &raw, &suffix))
                || plainStream(path, picture, &raw);
            // A picture that was not decoded is given up only when there are no stored bytes to
            // write in its place.
            if (picture.image.isNull() && !asStored) {
                pictureError(path, picture);
                allGood = false;
                return;
            }
            QString name = base;
            const QString type = fileNameType(picture.subType);
            if (!type.isEmpty())
                name += QLatin1Char('-') + type;
            // An undecoded picture has no size of its own, so its declared size goes into the
            // name; when that is not valid either, the name has no size part.
            const QSize size = picture.image.isNull() ? picture.declaredSize : picture.image.size();
            if (size.isValid())
                name += QLatin1Char('-') + sizeText(size);
            // For example, a second "app-ic08-256x256" at index 4 becomes "app-ic08-256x256-4",
            // while the first keeps its plain name.
            if (names.contains(name))
                name += QLatin1Char('-') + QString::number(picture.index);
            names.insert(name);

            const QString target = run->folder.filePath(name + suffix);
            // Comes before the --force check: with a/app.icns and b/app.icns in one run, --force
            // may replace files from earlier runs, but not the ones just made from a/app.icns.
            if (run->written.contains(target)) {
                fileError(target,
                    QStringLiteral("was written from another file of this run; not overwritten"));
                allGood = false;
                return;
            }
            // The order matters: a refused target must not reach either save. Both saves spare the
            // flush to the disk, since the pictures can be extracted again.
            if (refuseToOverwrite(target, run->force)
                || !(asStored ? saveBytes(target, raw, Sync::NotNeeded)
                              : savePng(picture.image, target, PngEffort::Fast, Sync::NotNeeded))) {
                allGood = false;
                return;
            }
            // Noted only after a successful save, so that a failed write does not block a later
            // picture of the same name.
            run->written.insert(target);
            ++count;
            Console::out(target);
        },
        false, ReadThrough::ToolPlugin);
    // Pictures saved before the error stay in the folder and have been listed; only the closing
    // count is left out.
    if (!file.error.isEmpty()) {
        fileError(path, file.error);
        return false;
    }
    // Reads, for instance, "3 of 5 pictures written", after the messages about the single
    // pictures.
    if (!allGood)
        fileError(path,
            QStringLiteral("%1 of %2 written").arg(count).arg(counted(file.count, "picture")));
    return allGood;
}

int extract(const QStringList &arguments)
{
    QCommandLineParser parser;
    QCommandLineOption output = outputOption("Folder for the pictures.", "DIR");
    output.setDefaultValue(QStringLiteral("."));
    parser.addOption(output);
    parser.addOption(forceOption());
    parser.addOption({ { "r", "raw" }, "Write PNG and JPEG 2000 payloads as they are." });
    const int status = parse(parser, extractCommand, arguments, 1, -1);
    if (status >= 0)
        return status;

    ExtractRun run;
    run.force = parser.isSet(forceOption());
    run.raw = parser.isSet(QStringLiteral("raw"));
    const QString folder = parser.value(QStringLiteral("output"));
    // mkpath() also makes missing parent folders and succeeds when the folder is there already.
    if (!QDir().mkpath(folder)) {
        fileError(folder, QStringLiteral("cannot make this folder"));
        return SomeFileFailed;
    }
    run.folder = QDir(folder);

    const QStringList files = parser.positionalArguments();
    bool allGood = true;
    Console::beginProgress(files.size());
    for (int i = 0; i < files.size(); ++i) {
        Console::progress(i, files.at(i));
        // extractFile() stands left of && so that it runs even after an earlier file has failed.
        allGood = extractFile(files.at(i), &run) && allGood;
    }
    Console::endProgress();
    return allGood ? Success : SomeFileFailed;
}

} // namespace

// The closing false and true are loadsPlugin and withoutApplication; the latter fits the
// ReadThrough::ToolPlugin that extractFile() passes to readPictures().
const Command extractCommand
    = { "extract", "save every picture of each file as PNG", extractHelp, extract, false, true };
