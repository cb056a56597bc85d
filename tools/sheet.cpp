// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// vorlix sheet: all pictures of a file side by side on one PNG.

#include "commands.h"

#include "console.h"
#include "contactsheet.h"
#include "pictures.h"

#include <QCommandLineParser>

namespace {

// Turns the pictures of one file into a single labelled PNG and reports the outcome as an exit
// status. The command parses its arguments, then readPictures calls a lambda that adds one cell
// for each picture and counts the unreadable ones. Only when reading is over are errors of the
// whole file checked, the output path guarded, and the sheet drawn and saved. The Command record
// at the end ties the help text and the function to the command's name.
const char sheetHelp[]
    = "Usage: vorlix sheet [--force] FILE [-o] OUT.png\n"
      "\n"
      "Draws all pictures of FILE side by side at their natural size, each on a\n"
      "checkerboard so that transparency shows and labelled with its sub-type and\n"
      "size, and saves that as one PNG picture. Pictures that cannot be read get a\n"
      "red label and make the exit status 1.\n"
      "\n"
      "Options:\n"
      "  -o, --output OUT.png  the file to write (or OUT after FILE)\n"
      "  -f, --force           replace OUT when it exists\n"
      "\n"
      "Exit status: 0 when the sheet holds every picture, 1 when some picture or\n"
      "the sheet failed, 2 for wrong usage.";

int sheet(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addOption(outputOption("The file to write.", "OUT.png"));
    parser.addOption(forceOption());
    QString in, out;
    const int status
        = parseInAndOut(parser, sheetCommand, arguments, QStringLiteral("OUT.png"), &in, &out);
    // A negative status means carry on; any other is the exit status.
    if (status >= 0)
        return status;

    QVector<SheetCell> cells;
    int unreadable = 0;
    const PictureFile file = readPictures(in, [&](Picture &picture) {
        const QString type = displayType(picture.subType);
        if (picture.image.isNull()) {
            ++unreadable;
            pictureError(in, picture);
            // The empty image keeps the picture's place in the sheet.
            cells.append({ QImage(), { type, QStringLiteral("unreadable") } });
            return;
        }
        cells.append({ picture.image, { type, sizeText(picture.image.size()) } });
    });
    // Tested before the count below: a file without pictures has 0 unreadable of 0, which would
    // pass for "no picture could be read".
    if (!file.error.isEmpty()) {
        fileError(in, file.error);
        return SomeFileFailed;
    }
    if (unreadable == file.count) {
        fileError(in, QStringLiteral("no picture could be read; no sheet made"));
        return SomeFileFailed;
    }
    if (refuseToOverwrite(out, parser.isSet(forceOption())))
        return SomeFileFailed;
    const QImage picture = makeSheet(cells);
    if (picture.isNull()) {
        fileError(out, QStringLiteral("the sheet is too large to make"));
        return SomeFileFailed;
    }
    if (!savePng(picture, out))
        return SomeFileFailed;
    Console::out(QStringLiteral("%1: sheet of %2 %3, %4")
                     .arg(out)
                     .arg(file.count)
                     .arg(file.count == 1 ? "picture" : "pictures")
                     .arg(sizeText(picture.size())));
    // The sheet is saved even when pictures are missing: with 1 of 5 unreadable it has five cells,
    // yet the status is SomeFileFailed.
    return unreadable == 0 ? Success : SomeFileFailed;
}

} // namespace

const Command sheetCommand
    = { "sheet", "draw all pictures of a file onto one PNG", sheetHelp, sheet };
