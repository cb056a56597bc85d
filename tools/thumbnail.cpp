// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// vorlix thumbnail: a thumbnail of an icon as the desktops' file managers ask for
// one (vorlix.thumbnailer), read through Qt's image reader and the plugin like every
// other command. The picture is chosen by the format library's rule, which the plugin
// and the KDE thumbnailer follow too; the tool only keeps it from growing.

#include "commands.h"

#include "console.h"
#include "picker.h"
#include "pictures.h"

#include <QCommandLineParser>
#include <QFile>
#include <QImageReader>

namespace {

const char thumbnailHelp[]
    = "Usage: vorlix thumbnail [--size SIZE] FILE.icns [-o] OUT.png\n"
      "\n"
      "Saves a thumbnail of the icon as a PNG picture no larger than SIZE on either\n"
      "side: the smallest picture that reaches SIZE on both sides (else the largest),\n"
      "scaled down to fit, never up. Pictures in variant containers and nested\n"
      "families do not count. OUT is replaced whole or not at all, as file managers\n"
      "that read .thumbnailer files run it (vorlix.thumbnailer).\n"
      "\n"
      "Options:\n"
      "  -s, --size SIZE       the largest side of the thumbnail in pixels (default\n"
      "                        256)\n"
      "  -o, --output OUT.png  the file to write (or OUT after FILE)\n"
      "\n"
      "Exit status: 0 when OUT was written, 1 otherwise, 2 for wrong usage.";

// The picture that serves a thumbnail of limit x limit best, by the format library's
// rule, read through Qt's reader like every other picture of the tool, and scaled down
// to fit as the plugin scales.
QImage thumbnailOf(const QString &path, int limit, QString *error)
{
    QFile file(path);
    IconIndex index;
    int best = -1;
    if (file.open(QIODevice::ReadOnly)) {
        // The plugin says what its own scan of the same bytes finds.
        const Console::Silence silence;
        if (scanIcns(&file, &index))
            best = bestPicture(&file, index, QSize(limit, limit));
    }
    if (best < 0) {
        *error = QStringLiteral("has no picture that reads");
        return {};
    }
    QImageReader reader(path, "icns");
    QImage picture;
    if (reader.jumpToImage(best)) {
        // Told the size, the plugin decodes a large JPEG 2000 picture at a lower
        // resolution; every other picture it scales as below.
        if (reader.size().isValid())
            reader.setScaledSize(thumbnailSize(reader.size(), limit));
        picture = reader.read();
    }
    if (picture.isNull()) {
        *error = reader.errorString();
        return {};
    }
    return scaledPicture(picture, thumbnailSize(picture.size(), limit));
}

int thumbnail(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addOption({ { "s", "size" }, "The largest side of the thumbnail.", "SIZE", "256" });
    parser.addOption(outputOption("The file to write.", "OUT.png"));
    QString in, out;
    const int status
        = parseInAndOut(parser, thumbnailCommand, arguments, QStringLiteral("OUT.png"), &in, &out);
    if (status >= 0)
        return status;
    bool sizeOk = false;
    const int size = parser.value(QStringLiteral("size")).toInt(&sizeOk);
    if (!sizeOk || size < 1) {
        usageError(thumbnailCommand, QStringLiteral("--size wants a number of pixels from 1 up"));
        return WrongUsage;
    }

    const Console::FileScope scope(in);
    QFile file(in);
    if (!file.open(QIODevice::ReadOnly)) {
        fileError(in, file.errorString());
        return SomeFileFailed;
    }
    if (file.peek(4) != "icns") {
        fileError(in, QStringLiteral("is not an Apple icon file"));
        return SomeFileFailed;
    }
    file.close();
    QString error;
    const QImage image = thumbnailOf(in, size, &error);
    if (image.isNull()) {
        fileError(in, error);
        return SomeFileFailed;
    }

    if (!savePng(image, out))
        return SomeFileFailed;
    Console::out(QStringLiteral("%1: %2 thumbnail of %3").arg(out, sizeText(image.size()), in));
    return Success;
}

} // namespace

const Command thumbnailCommand
    = { "thumbnail", "make a thumbnail for a file manager", thumbnailHelp, thumbnail };
