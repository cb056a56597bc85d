// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// A 128 px thumbnail of every corpus file, as a program makes it through Qt's image
// reader and the plugin: with setScaledSize(128 x 128), which decodes the picture that
// serves the size best, against read() of picture 0 and QImage's smooth scaling, side
// by side in one run. The files are read from memory, so that the disk takes no part.
//
//   ./bench/bench_thumbnail [rounds]
//
// For each file: the median times of both, and the picture each one scaled from. The
// last line sums the medians over the files.

#include "benchsupport.h"
#include "picker.h"
#include "picture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>

#include <cstdio>

namespace {

QImage scaledRead(const QByteArray &bytes, QSize *source)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "icns");
    reader.setScaledSize(QSize(128, 128));
    const QImage image = reader.read();
    if (source)
        *source = image.size();
    return image;
}

QImage firstPictureScaled(const QByteArray &bytes, QSize *source)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "icns");
    const QImage picture = reader.read();
    if (source)
        *source = picture.size();
    if (picture.isNull())
        return picture;
    return picture.scaled(128, 128, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The size of the picture the handler chooses for 128 x 128, unscaled.
QSize chosenPicture(const QByteArray &bytes)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    IconIndex index;
    if (!scanIcns(&buffer, &index))
        return {};
    return pictureSize(&buffer, index, bestPicture(&buffer, index, QSize(128, 128))).toSize();
}

QString sizeText(const QSize &size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::addLibraryPath(QStringLiteral(VORLIX_PLUGIN_ROOT));
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 15;
    const QDir corpus(QStringLiteral(VORLIX_CORPUS_DIR));
    const QStringList names = corpus.entryList({ "*.icns" }, QDir::Files, QDir::Name);
    if (names.isEmpty()) {
        std::printf("%s: no corpus files, skipped\n", VORLIX_CORPUS_DIR);
        return 0;
    }

    std::printf(
        "128 px thumbnail of each corpus file, median of %d rounds (microseconds)\n", rounds);
    std::printf("  %-44s %10s %10s  %-9s %-9s\n", "file", "scaled", "read+scale", "from", "first");
    double scaledTotal = 0, firstTotal = 0;
    int files = 0;
    QSize sink;
    for (const QString &name : names) {
        QFile file(corpus.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        QSize first;
        if (scaledRead(bytes, nullptr).isNull() || firstPictureScaled(bytes, &first).isNull())
            continue; // nothing to thumbnail
        QVector<Contender> contenders {
            { "setScaledSize(128x128)", {}, [&] { sink += scaledRead(bytes, nullptr).size(); } },
            { "read() + QImage::scaled", {},
                [&] { sink += firstPictureScaled(bytes, nullptr).size(); } },
        };
        runSideBySide(contenders, rounds, 2);
        const double scaled = medianMicroseconds(contenders.at(0));
        const double plain = medianMicroseconds(contenders.at(1));
        scaledTotal += scaled;
        firstTotal += plain;
        ++files;
        std::printf("  %-44s %10.1f %10.1f  %-9s %-9s\n", qPrintable(name), scaled, plain,
            qPrintable(sizeText(chosenPicture(bytes))), qPrintable(sizeText(first)));
    }
    std::printf("  %-44s %10.1f %10.1f  (%d files)\n", "all files", scaledTotal, firstTotal, files);
    return sink.isEmpty() ? 1 : 0;
}
