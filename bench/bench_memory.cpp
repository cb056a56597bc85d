// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// Memory of one read through QImageReader on a QFile, measured by the allocation meter
// of the hostile tests. The index is made before the meter starts.
//
//   ./bench/bench_memory
//
// 1. One masked read: the 128 px run-length picture of classic-python-idle.icns with
//    its 8-bit mask. What it needs at least: the picture (128 x 128 x 4 bytes), the
//    bytes of its payload and of its mask, and the file's own read buffer (16 KiB for
//    a QFile).
// 2. The 1024 px PNG pictures of modern icon files: the picture (4 MiB), 1024 bytes
//    more (the stream's rows, inflated into the picture's own memory, are one byte a
//    row longer than its lines), and the inflater with its 16 KiB input buffer and
//    its tables, whatever the stream's size. Qt's own reader, which the decoder
//    replaces, is measured beside it.

#include "allocationmeter.h"
#include "decode.h"
#include "devicewindow.h"
#include "index.h"
#include "picture.h"
#include "typecode.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <cstdio>
#include <functional>

namespace {

size_t peakOf(const std::function<QImage()> &read, QImage *image)
{
    AllocationMeter meter;
    *image = read();
    return meter.peak();
}

void pngRead(const char *name)
{
    QFile file(QStringLiteral(VORLIX_CORPUS_DIR "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly)) {
        std::printf("%s: no corpus file, skipped\n", name);
        return;
    }
    IconIndex index;
    if (!scanIcns(&file, &index))
        return;
    int found = -1;
    for (int i = 0; i < index.icons.size() && found < 0; ++i)
        if (osTypeBytes(index.icons.at(i).ostype) == "ic10")
            found = i;
    if (found < 0) {
        std::printf("%s: no ic10 picture\n", name);
        return;
    }
    const IconEntry &entry = index.icons.at(found);
    QImage image;
    size_t plugin = 0, qt = 0;
    // The second pass counts: the first loads what is loaded once.
    for (int pass = 0; pass < 2; ++pass) {
        plugin = peakOf(
            [&] {
                QImage read;
                readPicture(&file, index, found, &read);
                return read;
            },
            &image);
        qt = peakOf(
            [&] {
                PngWindow window(&file, entry.dataOffset, entry.dataLength);
                QImageReader reader(&window, "png");
                return reader.read();
            },
            &image);
    }
    const qint64 picture = qint64(image.sizeInBytes());
    std::printf("%s, 1024 px PNG of %u bytes\n", name, entry.dataLength);
    std::printf("  readPicture:  peak %zu bytes = the picture + %.1f KiB\n", plugin,
        (qint64(plugin) - picture) / 1024.0);
    std::printf("  Qt's reader:  peak %zu bytes = the picture + %.1f KiB\n", qt,
        (qint64(qt) - picture) / 1024.0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::addLibraryPath(QStringLiteral(VORLIX_PLUGIN_ROOT));
    if (!AllocationMeter::available()) {
        std::printf("the allocation meter is not available in this build\n");
        return 0;
    }
    const QString path = QStringLiteral(VORLIX_CORPUS_DIR "/classic-python-idle.icns");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::printf("%s: no corpus file, skipped\n", qPrintable(path));
        return 0;
    }
    // it32 at block offset 12153, 28890 bytes long; t8mk holds 16384 mask bytes.
    const qint64 payload = 28890 - 8;
    const qint64 maskBytes = 128 * 128;
    const qint64 picture = 128 * 128 * 4;
    const qint64 deviceBuffer = 16 * 1024;

    // A warm-up read loads the plugin and lets Qt make its one-time tables.
    for (int pass = 0; pass < 2; ++pass) {
        QImageReader reader(&file, "icns");
        int found = -1;
        for (int i = 0; i < reader.imageCount() && found < 0; ++i)
            if (reader.jumpToImage(i) && reader.subType() == "it32")
                found = i;
        if (found < 0) {
            std::printf("no it32 picture\n");
            return 1;
        }
        QImage image;
        size_t peak = 0, total = 0, largest = 0;
        {
            AllocationMeter meter;
            image = reader.read();
            peak = meter.peak();
            total = meter.total();
            largest = meter.largest();
        }
        if (pass == 0)
            continue;
        std::printf(
            "one masked read (it32 with t8mk, 128 x 128), format %d\n", int(image.format()));
        std::printf("  picture %lld + payload %lld + mask %lld + device buffer %lld = %lld bytes\n",
            picture, payload, maskBytes, deviceBuffer,
            picture + payload + maskBytes + deviceBuffer);
        std::printf("  peak held at once %zu bytes, all requests %zu bytes, largest %zu bytes\n",
            peak, total, largest);
    }
    for (const char *name : { "modern-basiliskii-2020.icns", "modern-argb-transmission-2020.icns",
             "odd-maskFirst-transmission-2021.icns" })
        pngRead(name);
    return 0;
}
