// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// QIcon over .icns files: the icon engine against Qt's own engine over the image
// plugin alone, which reads every picture of the file before it draws one.
//
//   ./bench/bench_icon
//
// 1. A fresh QIcon(file).pixmap(48) and .pixmap(256), side by side, for files of each
//    class (classic, PNG, JPEG 2000). Qt's own engine reads a copy of the file under a
//    name without the .icns suffix, for which QIcon asks no engine plugin.
// 2. The peak memory of one such icon, made and drawn once, against the pictures it
//    drew: the picture read and the pixmap made from it.
// 3. One pixmap() of a file of ten pictures against reading the one picture it draws
//    through QImageReader: the time, and the peak memory beyond the picture.

#include "allocationmeter.h"
#include "benchsupport.h"
#include "picker.h"

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QPixmapCache>
#include <QTemporaryDir>

#include <cstdio>

namespace {

const char *const Files[] = {
    "classic-python-idle.icns",
    "classic-transmission-2007.icns",
    "modern-basiliskii-2020.icns",
    "odd-maskFirst-transmission-2021.icns",
    "modern-doughnut-2017.icns",
    "jp2-pillow3.icns",
    "jp2-nv-2011.icns",
    "jp2-tk-2012.icns",
};

QString corpusFile(const char *name)
{
    return QStringLiteral(VORLIX_CORPUS_DIR "/") + QLatin1String(name);
}

// The picture the engine reads for `extent`, and its size.
int chosenPicture(const QString &path, int extent, QSize *size)
{
    QFile file(path);
    IconIndex index;
    if (!file.open(QIODevice::ReadOnly) || !scanIcns(&file, &index))
        return -1;
    const int n = bestPicture(&file, index, QSize(extent, extent));
    QImageReader reader(path, "icns");
    *size = reader.jumpToImage(n) ? reader.size() : QSize();
    return n;
}

qint64 bytesOf(const QSize &size)
{
    return qint64(size.width()) * size.height() * 4;
}

// The third contender is the least any lazy engine must do: reading the one picture
// drawn. Qt's engine over that read is the most a lazy engine can gain on this file.
void sideBySide(const QString &path, const QString &qtCopy, const char *name, int extent)
{
    QSize size;
    const int n = chosenPicture(path, extent, &size);
    QVector<Contender> contenders = {
        { "icon engine", [] { QPixmapCache::clear(); }, [&] { QIcon(path).pixmap(extent); } },
        { "Qt's engine over the image plugin", [] { QPixmapCache::clear(); },
            [&] { QIcon(qtCopy).pixmap(extent); } },
        { "reading the picture drawn alone", nullptr,
            [&] {
                QImageReader reader(path, "icns");
                reader.jumpToImage(n);
                reader.read();
            } },
    };
    runSideBySide(contenders, 15, 3);
    const QByteArray title = QByteArray(name) + ", pixmap(" + QByteArray::number(extent) + ")";
    printContenders(title.constData(), contenders);
    std::printf("  the engine %.1f x faster; reading only the picture drawn: at most %.1f x\n",
        medianMicroseconds(contenders.at(1)) / medianMicroseconds(contenders.at(0)),
        medianMicroseconds(contenders.at(1)) / medianMicroseconds(contenders.at(2)));
}

// The pictures an icon draws: the one read, and the pixmap scaled from it where it
// is larger than the size asked.
void memoryOfOneIcon(const QString &path, const char *name, int extent)
{
    QSize picture;
    const int n = chosenPicture(path, extent, &picture);
    if (n < 0)
        return;
    size_t peak = 0;
    QSize drawn;
    {
        AllocationMeter meter;
        QIcon icon(path);
        drawn = icon.pixmap(extent).size();
        peak = meter.peak();
    }
    size_t readPeak = 0;
    {
        AllocationMeter meter;
        QImageReader reader(path, "icns");
        reader.jumpToImage(n);
        const QImage image = reader.read();
        readPeak = meter.peak();
    }
    const qint64 pictures = bytesOf(picture) + (drawn != picture ? bytesOf(drawn) : 0);
    std::printf("  %-38s pixmap(%d): peak %zu bytes = the pictures drawn (%lld) + %.1f KiB;"
                " reading the picture alone: + %.1f KiB\n",
        name, extent, peak, pictures, (qint64(peak) - pictures) / 1024.0,
        (qint64(readPeak) - bytesOf(picture)) / 1024.0);
}

void onePictureOfTen(const char *name, int extent)
{
    const QString path = corpusFile(name);
    QSize size;
    const int n = chosenPicture(path, extent, &size);
    if (n < 0)
        return;
    const qint64 picture = bytesOf(size);
    QImageReader count(path, "icns");
    std::printf(
        "%s (%d pictures), pixmap(%d) draws picture %d\n", name, count.imageCount(), extent, n);
    QIcon icon;
    QVector<Contender> contenders = {
        { "pixmap() of a fresh icon", [&] { icon = QIcon(path); }, [&] { icon.pixmap(extent); } },
        { "QImageReader: jumpToImage() and read()", nullptr,
            [&] {
                QImageReader reader(path, "icns");
                reader.jumpToImage(n);
                reader.read();
            } },
    };
    runSideBySide(contenders, 31, 5);
    printContenders("  time", contenders);
    std::printf("  pixmap() takes %.2f x the read\n",
        medianMicroseconds(contenders.at(0)) / medianMicroseconds(contenders.at(1)));

    for (int pass = 0; pass < 2; ++pass) {
        QIcon fresh(path);
        size_t iconPeak = 0, readerPeak = 0;
        {
            AllocationMeter meter;
            fresh.pixmap(extent);
            iconPeak = meter.peak();
        }
        {
            AllocationMeter meter;
            QImageReader reader(path, "icns");
            reader.jumpToImage(n);
            const QImage image = reader.read();
            readerPeak = meter.peak();
        }
        if (pass == 0)
            continue;
        std::printf("  peak of pixmap(): %zu bytes = the picture (%lld) + %.1f KiB\n", iconPeak,
            picture, (qint64(iconPeak) - picture) / 1024.0);
        std::printf("  peak of the read: %zu bytes = the picture + %.1f KiB\n", readerPeak,
            (qint64(readerPeak) - picture) / 1024.0);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::addLibraryPath(QStringLiteral(VORLIX_PLUGIN_ROOT));
    QTemporaryDir copies;
    for (const char *name : Files) {
        const QString path = corpusFile(name);
        const QString qtCopy = copies.filePath(QLatin1String(name) + QLatin1String(".qt"));
        if (!QFile::copy(path, qtCopy)) {
            std::printf("%s: no corpus file, skipped\n", name);
            continue;
        }
        for (const int extent : { 48, 256 })
            sideBySide(path, qtCopy, name, extent);
    }

    if (AllocationMeter::available()) {
        std::printf("peak memory of one icon, made and drawn once\n");
        for (const char *name : Files)
            for (const int extent : { 48, 256 })
                if (QFile::exists(corpusFile(name)))
                    memoryOfOneIcon(corpusFile(name), name, extent);
    }
    onePictureOfTen("odd-maskFirst-transmission-2021.icns", 256);
    return 0;
}
