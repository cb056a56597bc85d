// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// JPEG 2000 decoding of every picture of jp2-pillow3.icns (128 to 1024 px, all in the
// JP2 box format), medians of many rounds in alternating order (see benchsupport.h):
//   - OpenJPEG on the stream's bytes alone, as the codec picks its threads, and with
//     one thread;
//   - the plugin's read of that picture through QImageReader, from the file's bytes
//     in memory (scan, payload read and conversion included).
//
//   ./bench/bench_jpeg2000 [rounds]                  a table
//   ./bench/bench_jpeg2000 rounds --plain [TYPE]     one line a picture (or only the
//                                                    one of that type), for
//                                                    bench/jpeg2000_vs_pillow.py
//
// bench/jpeg2000_vs_pillow.py runs this and Pillow's decoder (Image.open on the same
// stream bytes, then load()) side by side.

#include "benchsupport.h"
#include "buildconfig.h"
#include "handlersupport.h"
#include "jpeg2000.h"
#include "picturelimits.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QThread>

#include <cstring>

namespace {

int sink = 0;

struct Stream
{
    QByteArray type;
    QByteArray bytes;
    int index = 0; // in the plugin's list of pictures
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::addLibraryPath(QStringLiteral(VORLIX_PLUGIN_ROOT));
    const int rounds = argc > 1 && argv[1][0] != '-' ? qMax(1, atoi(argv[1])) : 41;
    const bool plain = argc > 2 && strcmp(argv[2], "--plain") == 0;
    const QByteArray only = plain && argc > 3 ? QByteArray(argv[3]) : QByteArray();

    QFile file(QStringLiteral(VORLIX_CORPUS_DIR "/jp2-pillow3.icns"));
    if (!file.open(QIODevice::ReadOnly)) {
        std::printf("jp2-pillow3.icns: no corpus file, skipped\n");
        return 0;
    }
    if (!DecodesJpeg2000) {
        std::printf("built without OpenJPEG: no JPEG 2000 decoder to measure\n");
        return 0;
    }
    const QByteArray icns = file.readAll();

    QVector<Stream> streams;
    {
        QBuffer buffer;
        buffer.setData(icns);
        buffer.open(QIODevice::ReadOnly);
        IconIndex index;
        scanIcns(&buffer, &index);
        const QVector<IconEntry> &icons = index.icons;
        for (int i = 0; i < icons.size(); ++i)
            if (icons.at(i).dataFormat == IconEntry::FormatJpeg2000)
                streams.append({ osTypeBytes(icons.at(i).ostype),
                    icns.mid(int(icons.at(i).dataOffset), int(icons.at(i).dataLength)), i });
    }

    if (!plain)
        std::printf("jp2-pillow3.icns, %d rounds, %d threads at most (ideal count %d)\n", rounds,
            qBound(1, QThread::idealThreadCount(), 4), QThread::idealThreadCount());
    for (const Stream &stream : streams) {
        if (!only.isEmpty() && stream.type != only)
            continue;
        const Jpeg2000Header header = readJpeg2000Header(stream.bytes);
        QVector<Contender> contenders {
            { "OpenJPEG, threads by size", nullptr,
                [&] { sink += decodeJpeg2000(stream.bytes, MaxImageBytes).width(); } },
            { "OpenJPEG, one thread", nullptr,
                [&] { sink += decodeJpeg2000(stream.bytes, MaxImageBytes, nullptr, 1).width(); } },
            { "plugin, QImageReader::read", nullptr,
                [&] {
                    QBuffer buffer;
                    buffer.setData(icns);
                    buffer.open(QIODevice::ReadOnly);
                    QImageReader reader(&buffer, "icns");
                    reader.jumpToImage(stream.index);
                    sink += reader.read().width();
                } },
        };
        runSideBySide(contenders, rounds, 3);
        if (plain) {
            std::printf("%s %ux%u %.3f %.3f %.3f\n", stream.type.constData(), header.width,
                header.height, medianMicroseconds(contenders[0]) / 1000,
                medianMicroseconds(contenders[1]) / 1000, medianMicroseconds(contenders[2]) / 1000);
            continue;
        }
        const QByteArray title = stream.type + ' ' + QByteArray::number(header.width) + 'x'
            + QByteArray::number(header.height) + ", " + QByteArray::number(stream.bytes.size())
            + " bytes";
        printContenders(title.constData(), contenders);
    }
    return sink == 42 ? 1 : 0;
}
