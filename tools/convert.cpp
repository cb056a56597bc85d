// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// vorlix convert: one picture through Qt's image writer, as the plugin saves it.

#include "commands.h"

#include "console.h"
#include "pictures.h"

#include <QCommandLineParser>
#include <QImageReader>
#include <QImageWriter>

namespace {

// Decodes one picture with QImageReader, encodes it with QImageWriter into the device that
// saveFile() provides, then opens the saved file with a second reader to report what it holds. The
// steps run from harmless to lasting: arguments are checked first, then the picture is decoded,
// and OUT is touched last, so a bad index or an unreadable IN leaves an existing OUT as it was.
// Each failure prints its own message and ends the command with its exit status.
const char convertHelp[]
    = "Usage: vorlix convert [--index N] [--force] IN [-o] OUT.icns\n"
      "\n"
      "Reads a picture of IN (any format Qt reads; the first picture unless --index\n"
      "says otherwise) and saves it as an Apple icon through Qt's image writer. Then\n"
      "reads OUT back and tells the type code and size of the picture it holds.\n"
      "\n"
      "Options:\n"
      "  -i, --index N          which picture of IN to take, counting from 0\n"
      "  -o, --output OUT.icns  the file to write (or OUT after IN)\n"
      "  -f, --force            replace OUT when it exists\n"
      "\n"
      "Exit status: 0 when OUT was written and reads back, 1 otherwise, 2 for wrong\n"
      "usage.";

int convert(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addOption({ { "i", "index" }, "Which picture of IN to take.", "N", "0" });
    parser.addOption(outputOption("The file to write.", "OUT.icns"));
    parser.addOption(forceOption());
    QString in, out;
    const int status
        = parseInAndOut(parser, convertCommand, arguments, QStringLiteral("OUT.icns"), &in, &out);
    if (status >= 0)
        return status;
    bool indexOk = false;
    const int index = parser.value(QStringLiteral("index")).toInt(&indexOk);
    // toInt() gives 0 for text that is no number, so indexOk is what tells "abc" from a real 0.
    if (!indexOk || index < 0) {
        usageError(convertCommand, QStringLiteral("--index wants a number from 0 up"));
        return WrongUsage;
    }

    const Console::FileScope scope(in);
    QImageReader reader(in);
    if (!reader.canRead()) {
        fileError(in, readError(in, reader.errorString()));
        return SomeFileFailed;
    }
    // A new reader already stands at the first picture, so index 0 needs no jump and works for
    // formats that cannot jump.
    if (index > 0 && !reader.jumpToImage(index)) {
        fileError(in,
            QStringLiteral("has no picture %1 (it has %2)").arg(index).arg(reader.imageCount()));
        return SomeFileFailed;
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        fileError(in, reader.errorString());
        return SomeFileFailed;
    }
    if (refuseToOverwrite(out, parser.isSet(forceOption())))
        return SomeFileFailed;

    // The empty text tells saveFile() that the stream is complete and may take its name; the
    // writer's error text keeps OUT from being replaced.
    const bool saved = saveFile(out, [&](QIODevice *device) {
        QImageWriter writer(device, "icns");
        return writer.write(image) ? QString() : writer.errorString();
    });
    if (!saved)
        return SomeFileFailed;

    // Tell what a reader finds in the new file, not what was asked for.
    const Console::FileScope outScope(out);
    QImageReader back(out);
    // Asked before read(), while the reader stands at the picture that is read next.
    const QByteArray type = back.subType();
    const QImage written = back.read();
    // At this point OUT is already in place and stays there, though the command returns 1.
    if (written.isNull() || back.imageCount() != 1) {
        fileError(out,
            QStringLiteral("written, but does not read back as one picture: %1")
                .arg(written.isNull() ? back.errorString()
                                      : QStringLiteral("%1 pictures").arg(back.imageCount())));
        return SomeFileFailed;
    }
    // Both sizes are told, as in "app.icns: ic07 128x128 (from the 128x128 picture of app.png)",
    // so that a difference between the source and the saved picture shows.
    Console::out(
        QStringLiteral("%1: %2 %3 (from the %4 picture of %5)")
            .arg(out, displayType(type), sizeText(written.size()), sizeText(image.size()), in));
    return Success;
}

} // namespace

const Command convertCommand
    = { "convert", "turn a picture into an .icns file", convertHelp, convert };
