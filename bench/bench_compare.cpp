// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// Reads side by side with other readers, in one process, medians of many rounds in
// alternating order (see benchsupport.h). Every large buffer is freshly mapped, as in
// a program that opens one icon: the C library is told to map every block above
// 128 KiB on its own instead of recycling freed ones.
//
//   ./bench/bench_compare [rounds]
//
// 1. Every picture of classic-python-idle.icns through QImageReader, file open and
//    scan included, against gdk-pixbuf loading its one largest picture.
// 2. A 1024x1024 PNG picture through the plugin against QImage::fromData on the same
//    bytes, with a fromData-against-fromData control.
// 3. The sizes of every picture of modern-basiliskii-2020.icns through
//    QImageReader::size() against opening the file and decoding its 128 px picture.

#include "benchsupport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageReader>

#ifdef VORLIX_HAVE_GDK_PIXBUF
#include <gdk-pixbuf/gdk-pixbuf.h>
#endif

#include <malloc.h>

namespace {

QString corpusFile(const char *name)
{
    return QStringLiteral(VORLIX_CORPUS_DIR "/") + QLatin1String(name);
}

int sink = 0; // keeps results alive, so that nothing is optimised away

void classicFamily(int rounds)
{
    const QString path = corpusFile("classic-python-idle.icns");
    if (!QFile::exists(path)) {
        std::printf("classic-python-idle.icns: no corpus file, skipped\n");
        return;
    }
    QVector<Contender> contenders;
    contenders.append({ "plugin: every picture, open and scan included", nullptr, [&] {
                           QImageReader reader(path);
                           const int count = reader.imageCount();
                           for (int i = 0; i < count; ++i) {
                               reader.jumpToImage(i);
                               sink += reader.read().width();
                           }
                       } });
#ifdef VORLIX_HAVE_GDK_PIXBUF
    const QByteArray localPath = QFile::encodeName(path);
    contenders.append({ "gdk-pixbuf: its one largest picture", nullptr, [&] {
                           GError *error = nullptr;
                           GdkPixbuf *pixbuf = gdk_pixbuf_new_from_file(localPath, &error);
                           if (pixbuf) {
                               sink += gdk_pixbuf_get_width(pixbuf);
                               g_object_unref(pixbuf);
                           } else {
                               g_clear_error(&error);
                           }
                       } });
#endif
    runSideBySide(contenders, rounds);
    printContenders("classic-python-idle.icns", contenders);
    if (contenders.size() == 2)
        std::printf("  plugin / gdk-pixbuf: %.2f\n",
            medianMicroseconds(contenders[0]) / medianMicroseconds(contenders[1]));
    else
        std::printf("  (built without gdk-pixbuf: no comparison)\n");
}

void png1024(int rounds)
{
    const QByteArray png = detailedPng();
    const QByteArray icns = icnsBlock("icns", icnsBlock("ic10", png));
    QByteArray input;
    QImage result;
    auto fromData = [&] {
        result = QImage::fromData(input);
        sink += result.width();
    };
    QVector<Contender> contenders {
        { "plugin: QImageReader over a QBuffer",
            [&] {
                result = QImage();
                input = freshCopy(icns);
            },
            [&] {
                QBuffer buffer(&input);
                buffer.open(QIODevice::ReadOnly);
                QImageReader reader(&buffer, "icns");
                result = reader.read();
                sink += result.width();
            } },
        { "QImage::fromData",
            [&] {
                result = QImage();
                input = freshCopy(png);
            },
            fromData },
        { "QImage::fromData (control)",
            [&] {
                result = QImage();
                input = freshCopy(png);
            },
            fromData },
    };
    runSideBySide(contenders, rounds);
    printContenders("1024x1024 PNG", contenders);
    std::printf("  plugin / fromData: %.3f   control / fromData: %.3f\n",
        medianMicroseconds(contenders[0]) / medianMicroseconds(contenders[1]),
        medianMicroseconds(contenders[2]) / medianMicroseconds(contenders[1]));
}

void sizesWithoutDecoding(int rounds)
{
    const QString path = corpusFile("modern-basiliskii-2020.icns");
    if (!QFile::exists(path)) {
        std::printf("modern-basiliskii-2020.icns: no corpus file, skipped\n");
        return;
    }
    int picture128 = -1;
    {
        QImageReader reader(path);
        for (int i = 0; i < reader.imageCount() && picture128 < 0; ++i)
            if (reader.jumpToImage(i) && reader.subType() == "ic07")
                picture128 = i;
    }
    QVector<Contender> contenders {
        { "QImageReader::size() of every picture", nullptr,
            [&] {
                QImageReader reader(path);
                const int count = reader.imageCount();
                for (int i = 0; i < count; ++i) {
                    reader.jumpToImage(i);
                    sink += reader.size().width();
                }
            } },
        { "open and scan only (imageCount)", nullptr,
            [&] {
                QImageReader reader(path);
                sink += reader.imageCount();
            } },
        { "open and decode the 128 px picture", nullptr,
            [&] {
                QImageReader reader(path);
                reader.jumpToImage(picture128);
                sink += reader.read().width();
            } },
    };
    runSideBySide(contenders, rounds);
    printContenders("modern-basiliskii-2020.icns", contenders);
    std::printf("  sizes / decode: %.1f %%   scan / decode: %.1f %%\n",
        100 * medianMicroseconds(contenders[0]) / medianMicroseconds(contenders[2]),
        100 * medianMicroseconds(contenders[1]) / medianMicroseconds(contenders[2]));
}

} // namespace

int main(int argc, char **argv)
{
    // A fixed threshold: freed blocks above it are unmapped, new ones mapped afresh.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    QCoreApplication app(argc, argv);
    QCoreApplication::addLibraryPath(QStringLiteral(VORLIX_PLUGIN_ROOT));
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 201;
    classicFamily(rounds);
    png1024(rounds);
    sizesWithoutDecoding(rounds);
    return sink == 42 ? 1 : 0;
}
