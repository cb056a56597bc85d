// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// vorlix thumbnail: a thumbnail of an icon as the desktops' file managers ask for
// one (vorlix.thumbnailer). The picture is chosen and scaled by the format library's
// picker, the same rule as the KDE thumbnailer's, and so decoded by the library
// itself rather than through Qt's image reader.

#include "commands.h"

#include "console.h"
#include "picker.h"
#include "pictures.h"

#include <QCommandLineParser>
#include <QFile>
#include <QSaveFile>

namespace {

const char thumbnailHelp[]
    = "Usage: vorlix thumbnail [--size SIZE] FILE.icns OUT.png\n"
      "\n"
      "Saves a thumbnail of the icon as a PNG picture no larger than SIZE on either\n"
      "side: the smallest picture that reaches SIZE on both sides (else the largest),\n"
      "scaled down to fit, never up. Pictures in variant containers and nested\n"
      "families do not count. OUT is replaced whole or not at all, as file managers\n"
      "that follow the thumbnail specification run it (vorlix.thumbnailer).\n"
      "\n"
      "Options:\n"
      "  -s, --size SIZE  the largest side of the thumbnail in pixels (default 256)\n"
      "\n"
      "Exit status: 0 when OUT was written, 1 otherwise, 2 for wrong usage.";

int thumbnail(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addOption({ { "s", "size" }, "The largest side of the thumbnail.", "SIZE", "256" });
    const int status = parse(parser, thumbnailCommand, arguments, 2, 2);
    if (status >= 0)
        return status;
    bool sizeOk = false;
    const int size = parser.value(QStringLiteral("size")).toInt(&sizeOk);
    if (!sizeOk || size < 1) {
        usageError(thumbnailCommand, QStringLiteral("--size wants a number of pixels from 1 up"));
        return WrongUsage;
    }
    const QString in = parser.positionalArguments().at(0);
    const QString out = parser.positionalArguments().at(1);

    QFile file(in);
    if (!file.open(QIODevice::ReadOnly)) {
        fileError(in, file.errorString());
        return SomeFileFailed;
    }
    if (file.peek(4) != "icns") {
        fileError(in, QStringLiteral("is not an Apple icon file"));
        return SomeFileFailed;
    }
    const QImage image = icnsThumbnail(&file, size);
    if (image.isNull()) {
        fileError(in, QStringLiteral("has no picture that reads"));
        return SomeFileFailed;
    }

    QSaveFile saved(out);
    if (!saved.open(QIODevice::WriteOnly) || !image.save(&saved, "png") || !saved.commit()) {
        fileError(out, saved.errorString());
        return SomeFileFailed;
    }
    Console::out(QStringLiteral("%1: %2 thumbnail of %3").arg(out, sizeText(image.size()), in));
    return Success;
}

} // namespace

const Command thumbnailCommand
    = { "thumbnail", "make a thumbnail for a file manager", thumbnailHelp, thumbnail };
