// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// PNG pictures: the plugin and its PNG decoder against QImage::fromData on the same
// bytes, in one process, round after round in alternating order (benchsupport.h); the
// ratio shown is the median of the per-round ratios.
//
//   ./bench/bench_png [rounds] [fresh]
//
// With "fresh", every large buffer is freshly mapped, as in a program that opens one
// icon (the C library maps every block above 128 KiB on its own, see bench_compare);
// without it the heap is warm, as in a thumbnailer going through many files.
//
// 1. The corpus's distinct PNG payloads of 1024, 512, 128 and 32 px (RGBA) and the
//    1024 px palette one: the plugin reading an icon file that holds the stream, the
//    decoder alone, and QImage::fromData.
// 2. Whole modern icon files, every picture read by the format library (the index
//    made, then readPicture), against the same with the PNG pictures read by Qt's
//    reader on a window onto the payload, the way every PNG stream the decoder
//    declines is read.

#include "benchsupport.h"
#include "decode.h"
#include "devicewindow.h"
#include "index.h"
#include "picture.h"
#include "pngcompare.h"
#include "pngdecoder.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QSet>

#include <malloc.h>

namespace {

int sink = 0; // keeps results alive, so that nothing is optimised away

struct Stream
{
    QString name;
    QByteArray bytes;
    int side = 0;
    int colourType = 0;
};

// The distinct PNG streams of the corpus files, found by their signature.
QVector<Stream> corpusStreams()
{
    QVector<Stream> out;
    QSet<QByteArray> seen;
    const QDir corpus(corpusDir());
    const QByteArray signature = QByteArray::fromHex("89504E470D0A1A0A");
    for (const QString &name : corpus.entryList({ QStringLiteral("*.icns") }, QDir::Files)) {
        QFile file(corpus.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        for (int at = bytes.indexOf(signature); at >= 0; at = bytes.indexOf(signature, at + 8)) {
            int end = at + 8;
            while (end + 12 <= bytes.size()) {
                const auto *p = reinterpret_cast<const uchar *>(bytes.constData() + end);
                end += 12 + int(qFromBigEndian<quint32>(p));
                if (memcmp(p + 4, "IEND", 4) == 0)
                    break;
            }
            const QByteArray png = bytes.mid(at, end - at);
            if (png.size() < 33
                || seen.contains(QCryptographicHash::hash(png, QCryptographicHash::Md5)))
                continue;
            seen.insert(QCryptographicHash::hash(png, QCryptographicHash::Md5));
            Stream s;
            s.name = QStringLiteral("%1 at %2").arg(name).arg(at);
            s.bytes = png;
            s.side = int(qFromBigEndian<quint32>(png.constData() + 16));
            s.colourType = png.at(25);
            out.append(s);
        }
    }
    return out;
}

QVector<double> ratios(const Contender &a, const Contender &b)
{
    QVector<double> out;
    for (int i = 0; i < a.times.size(); ++i)
        out.append(double(a.times.at(i)) / double(b.times.at(i)));
    return out;
}

void oneStream(const Stream &stream, int rounds)
{
    const QByteArray icns = icnsBlock("icns", icnsBlock("ic10", stream.bytes));
    QByteArray input;
    QImage result;
    auto prepare = [&](const QByteArray &bytes) {
        return [&, bytes] {
            result = QImage();
            input = freshCopy(bytes);
        };
    };
    QVector<Contender> contenders {
        { "plugin: QImageReader over a QBuffer", prepare(icns),
            [&] {
                QBuffer buffer(&input);
                buffer.open(QIODevice::ReadOnly);
                QImageReader reader(&buffer, "icns");
                result = reader.read();
                sink += result.width();
            } },
        { "decoder alone (decodeIconPng)", prepare(stream.bytes),
            [&] {
                decodeIconPng(input, &result);
                sink += result.width();
            } },
        { "QImage::fromData", prepare(stream.bytes),
            [&] {
                result = QImage::fromData(input, "png");
                sink += result.width();
            } },
    };
    runSideBySide(contenders, rounds);
    // The pictures must be Qt's, or the figures mean nothing.
    QImage fast;
    const bool taken = decodeIconPng(stream.bytes, &fast);
    const QString difference = pngDifference(fast, QImage::fromData(stream.bytes, "png"));
    std::printf("%-52s %4d px %s   plugin / fromData %.3f   decoder / fromData %.3f   "
                "(fromData %.0f us)%s\n",
        qPrintable(stream.name), stream.side, stream.colourType == 3 ? "palette" : "RGBA   ",
        median(ratios(contenders[0], contenders[2])), median(ratios(contenders[1], contenders[2])),
        medianMicroseconds(contenders[2]),
        !taken                     ? "  NOT TAKEN"
            : difference.isEmpty() ? ""
                                   : "  DIFFERS");
}

// The format library reading every picture of a file, as the handler does; with
// `qtReader` the PNG pictures go to Qt's reader, as declined streams do.
void readAll(const QByteArray &file, bool qtReader)
{
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    IconIndex index;
    scanIcns(&buffer, &index);
    for (int i = 0; i < index.icons.size(); ++i) {
        const IconEntry &entry = index.icons.at(i);
        QImage image;
        if (qtReader && entry.dataFormat == IconEntry::FormatPng) {
            PngWindow window(&buffer, entry.dataOffset,
                qMin<qint64>(entry.dataLength, buffer.size() - entry.dataOffset));
            QImageReader reader(&window, "png");
            sink += reader.size().width();
            image = reader.read();
        } else {
            readPicture(&buffer, index, i, &image);
        }
        sink += image.width();
    }
}

void wholeFiles(int rounds)
{
    for (const char *name : { "modern-basiliskii-2020.icns", "modern-argb-transmission-2020.icns",
             "modern-dupTypes-electron.icns", "odd-actoolNested-tauri.icns",
             "modern-icp4-tauri.icns" }) {
        QFile file(corpusDir() + QLatin1Char('/') + QLatin1String(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        QVector<Contender> contenders {
            { "decoder", nullptr, [&] { readAll(bytes, false); } },
            { "Qt's reader", nullptr, [&] { readAll(bytes, true); } },
        };
        runSideBySide(contenders, rounds);
        std::printf("%-40s every picture: decoder %.0f us, Qt's reader %.0f us, ratio %.3f\n", name,
            medianMicroseconds(contenders[0]), medianMicroseconds(contenders[1]),
            median(ratios(contenders[0], contenders[1])));
    }
}

} // namespace

int main(int argc, char **argv)
{
    const bool fresh = argc > 2 && qstrcmp(argv[2], "fresh") == 0;
    if (fresh)
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    QCoreApplication app(argc, argv);
    usePluginFromBuildTree();
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 101;
    std::printf(
        "Qt %s, %s heap, %d rounds\n", qVersion(), fresh ? "freshly mapped" : "warm", rounds);
    QVector<Stream> streams = corpusStreams();
    if (streams.isEmpty()) {
        std::printf("no corpus folder: nothing to measure\n");
        return 0;
    }
    std::sort(streams.begin(), streams.end(), [](const Stream &a, const Stream &b) {
        return a.colourType != b.colourType ? a.colourType > b.colourType : a.side > b.side;
    });
    for (const Stream &stream : streams)
        if ((stream.colourType == 6 && QSet<int> { 1024, 512, 128, 32 }.contains(stream.side))
            || (stream.colourType == 3 && stream.side == 1024))
            oneStream(stream, rounds);
    wholeFiles(rounds);
    return sink == 42 ? 1 : 0;
}
