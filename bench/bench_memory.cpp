// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// Memory of one masked read: the 128 px run-length picture of classic-python-idle.icns
// with its 8-bit mask, through QImageReader on a QFile, measured by the allocation
// meter of the hostile tests. The index is made before the meter starts.
//
//   ./bench/bench_memory
//
// What the read needs at least: the picture (128 x 128 x 4 bytes), the bytes of its
// payload and of its mask, and the file's own read buffer (16 KiB for a QFile).

#include "allocationmeter.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <cstdio>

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
    return 0;
}
