// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// vorlix thumbnail: a thumbnail of an icon as the desktops' file managers ask for
// one (vorlix.thumbnailer), read through Qt's image reader and the plugin like every
// other command. The plugin chooses the picture, by the rule that the KDE thumbnailer
// follows too; the tool only keeps it from growing.

#include "commands.h"

#include "console.h"
#include "pictures.h"
#include "subtype.h"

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
      "that follow the thumbnail specification run it (vorlix.thumbnailer).\n"
      "\n"
      "Options:\n"
      "  -s, --size SIZE       the largest side of the thumbnail in pixels (default\n"
      "                        256)\n"
      "  -o, --output OUT.png  the file to write (or OUT after FILE)\n"
      "\n"
      "Exit status: 0 when OUT was written, 1 otherwise, 2 for wrong usage.";

// The size of the picture that serves a thumbnail of limit x limit best: of the
// pictures that Qt reads and that lie outside variant containers and nested families,
// the smallest that reaches the limit on both sides, else the largest. Invalid when
// there is none.
QSize bestPictureSize(QImageReader &reader, int limit)
{
    QSize best;
    bool bestReaches = false;
    for (int i = 0; i < reader.imageCount() && reader.jumpToImage(i); ++i) {
        quint32 container = 0, type = 0;
        const QSize size = reader.size();
        if (!splitSubType(reader.subType(), &container, &type) || container != 0
            || reader.imageFormat() == QImage::Format_Invalid || size.isEmpty())
            continue;
        const bool reaches = size.width() >= limit && size.height() >= limit;
        const qint64 area = qint64(size.width()) * size.height();
        const qint64 bestArea = qint64(best.width()) * best.height();
        if (!best.isValid() || (reaches && !bestReaches)
            || (reaches == bestReaches && (reaches ? area < bestArea : area > bestArea))) {
            best = size;
            bestReaches = reaches;
        }
    }
    return best;
}

// Asked for a picture of the best picture's own size, the plugin gives that picture
// as it is, chosen among pictures of that size as it chooses for any size (the
// deeper first). It is then scaled down to fit, with its colours weighted by their
// alpha, as the plugin scales.
QImage thumbnailOf(const QString &path, int limit, QString *error)
{
    QImageReader probe(path, "icns");
    const QSize best = bestPictureSize(probe, limit);
    if (!best.isValid()) {
        *error = QStringLiteral("has no picture that reads");
        return {};
    }
    QImageReader reader(path, "icns");
    reader.setScaledSize(best);
    QImage picture = reader.read();
    if (picture.isNull()) {
        *error = reader.errorString();
        return {};
    }
    if (picture.width() <= limit && picture.height() <= limit)
        return picture;
    const QSize fitted = picture.size().scaled(limit, limit, Qt::KeepAspectRatio);
    if (picture.hasAlphaChannel())
        picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return picture.scaled(qMax(1, fitted.width()), qMax(1, fitted.height()), Qt::IgnoreAspectRatio,
        Qt::SmoothTransformation);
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
