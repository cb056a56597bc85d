// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// vorlix thumbnail: a thumbnail of an icon as the desktops' file managers ask for
// one (vorlix.thumbnailer). A file manager starts it once per file, so it starts as
// little as it needs: it runs without a QCoreApplication, loads the plugin itself,
// from where the tool finds it, and reads the picture through the handler the plugin
// makes, without Qt's image reader loading every plugin of Qt's image formats folder
// to list their formats, and writes the thumbnail in the quick PNG form of
// thumbnailPng(), not through Qt's writer. The picture is chosen by the format
// library's rule, which the plugin and the KDE thumbnailer follow too; the tool only
// keeps it from growing.

#include "commands.h"

#include "console.h"
#include "picker.h"
#include "pictures.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageIOPlugin>

#include <memory>

namespace {

const char thumbnailHelp[]
    = "Usage: vorlix thumbnail [--size SIZE] [--force] FILE.icns [-o] OUT.png\n"
      "\n"
      "Saves a thumbnail of the icon as a PNG picture no larger than SIZE on either\n"
      "side: the smallest picture that reaches SIZE on both sides (else the largest),\n"
      "scaled down to fit, never up. Pictures in variant containers and nested\n"
      "families do not count. Unlike the other commands it writes into OUT itself\n"
      "(emptied, then the whole picture written at once; left empty when that\n"
      "fails), as file managers that read .thumbnailer files need: they make OUT,\n"
      "hold it open and read the thumbnail back through it (vorlix.thumbnailer\n"
      "passes --force). The picture is not compressed: file managers compress\n"
      "thumbnails into their caches themselves.\n"
      "\n"
      "Options:\n"
      "  -s, --size SIZE       the largest side of the thumbnail in pixels (default\n"
      "                        256)\n"
      "  -o, --output OUT.png  the file to write (or OUT after FILE)\n"
      "  -f, --force           write into OUT when it exists\n"
      "\n"
      "Exit status: 0 when OUT was written, 1 otherwise, 2 for wrong usage.";

// The picture that serves a thumbnail of limit x limit best, by the format library's
// rule, read by the plugin's handler, and scaled down to fit as the plugin scales.
QImage thumbnailOf(QImageIOPlugin *plugin, QFile *file, int limit, QString *error)
{
    ThumbnailSource source;
    {
        // The plugin says what its own scan of the same bytes finds.
        const Console::Silence silence;
        source = thumbnailSource(file, limit);
    }
    if (source.picture < 0 || !file->seek(0)) {
        *error = QStringLiteral("has no picture that reads");
        return {};
    }
    const std::unique_ptr<QImageIOHandler> handler(plugin->create(file, "icns"));
    QImage picture;
    if (!handler->jumpToImage(source.picture)) {
        *error = QStringLiteral("unable to read image data");
        return {};
    }
    // Told the size, the plugin decodes a large JPEG 2000 picture at a lower
    // resolution; every other picture it scales as below.
    if (source.size.isValid() && handler->supportsOption(QImageIOHandler::ScaledSize))
        handler->setOption(QImageIOHandler::ScaledSize, source.size);
    if (!handler->read(&picture) || picture.isNull()) {
        *error = QStringLiteral("unable to read image data");
        return {};
    }
    return scaledPicture(picture, thumbnailSize(picture.size(), limit));
}

int thumbnail(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addOption({ { "s", "size" }, "The largest side of the thumbnail.", "SIZE", "256" });
    parser.addOption(outputOption("The file to write.", "OUT.png"));
    parser.addOption(forceOption());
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

    QImageIOPlugin *plugin = toolPlugin();
    if (!plugin) {
        Console::error(QStringLiteral("vorlix: Qt has no plugin for icns files here (searched: %1)")
                           .arg(toolPluginPaths().join(QStringLiteral(", "))));
        return SomeFileFailed;
    }

    const Console::FileScope scope(in);
    // In the words of every other command: a file that is no icon is of a format this
    // command does not read.
    QFile file(in);
    if (QFileInfo(in).isDir() || !file.open(QIODevice::ReadOnly)) {
        fileError(in, readError(in, file.errorString()));
        return SomeFileFailed;
    }
    if (file.peek(4) != "icns") {
        fileError(in, QStringLiteral("unsupported image format"));
        return SomeFileFailed;
    }
    QString error;
    const QImage image = thumbnailOf(plugin, &file, size, &error);
    if (image.isNull()) {
        fileError(in, error);
        return SomeFileFailed;
    }

    if (refuseToOverwrite(out, parser.isSet(forceOption())) || !savePngInPlace(image, out))
        return SomeFileFailed;
    Console::out(QStringLiteral("%1: %2 thumbnail of %3").arg(out, sizeText(image.size()), in));
    return Success;
}

} // namespace

const Command thumbnailCommand
    = { "thumbnail", "make a thumbnail for a file manager", thumbnailHelp, thumbnail, true, true };
