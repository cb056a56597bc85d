// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// A 128 px thumbnail of every corpus file, as a program makes it through Qt's image
// reader and the plugin: with setScaledSize(128 x 128), which chooses the picture
// that serves the size best and decodes it, against reading that same picture
// (jumpToImage, read) and scaling it smoothly, side by side in one run. The
// difference is what choosing costs (and, for a JPEG 2000 picture of twice the size
// or more, what decoding it at a lower resolution saves). The files are read from
// memory, so that the disk takes no part.
//
//   ./bench/bench_thumbnail [rounds]
//
// For each file: the median times of both, their ratio, and the picture chosen. The
// last lines sum the medians over the files and give the largest ratio.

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

QImage chosenPictureScaled(const QByteArray &bytes, int picture)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "icns");
    reader.jumpToImage(picture);
    return scaledPicture(reader.read(), QSize(128, 128));
}

// The picture the handler chooses for 128 x 128, and its size.
int chosenPicture(const QByteArray &bytes, QSize *size)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    IconIndex index;
    if (!scanIcns(&buffer, &index))
        return -1;
    const int n = bestPicture(&buffer, index, QSize(128, 128));
    *size = pictureSize(&buffer, index, n).toSize();
    return n;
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
    std::printf(
        "  %-44s %10s %10s %6s  %-9s\n", "file", "scaled", "same+scale", "ratio", "picture");
    double scaledTotal = 0, sameTotal = 0, worst = 0;
    int files = 0;
    QSize sink;
    for (const QString &name : names) {
        QFile file(corpus.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        QSize chosen;
        const int picture = chosenPicture(bytes, &chosen);
        if (picture < 0 || scaledRead(bytes, nullptr).isNull())
            continue; // nothing to thumbnail
        QVector<Contender> contenders {
            { "setScaledSize(128x128)", {}, [&] { sink += scaledRead(bytes, nullptr).size(); } },
            { "same picture read + scaled", {},
                [&] { sink += chosenPictureScaled(bytes, picture).size(); } },
        };
        runSideBySide(contenders, rounds, 2);
        const double scaled = medianMicroseconds(contenders.at(0));
        const double same = medianMicroseconds(contenders.at(1));
        scaledTotal += scaled;
        sameTotal += same;
        worst = qMax(worst, scaled / same);
        ++files;
        std::printf("  %-44s %10.1f %10.1f %6.3f  %-9s\n", qPrintable(name), scaled, same,
            scaled / same, qPrintable(sizeText(chosen)));
    }
    std::printf("  %-44s %10.1f %10.1f %6.3f  (%d files)\n", "all files", scaledTotal, sameTotal,
        scaledTotal / sameTotal, files);
    std::printf("  largest ratio %.3f\n", worst);
    return sink.isEmpty() ? 1 : 0;
}
