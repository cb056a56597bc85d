// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// Thumbnails of JPEG 2000 icons through QImageReader::setScaledSize, which decodes a
// picture of twice the size asked or more at a lower resolution of its stream, side
// by side in one run with what that path did before: the whole picture decoded
// (jumpToImage, read) and scaled smoothly to the same size. For each case the medians
// of both, the speed-up, and how far the two results lie apart (the mean difference
// of all channels of all pixels, premultiplied, and the largest one).
//
// The files: jp2-openinterminal-ic09only.icns (one 512 px picture), the 1024 px
// stream of jp2-pillow3.icns alone in a file of its own, made here, and files whose
// chosen picture is the size asked (jp2-pillow3.icns and jp2-flycut-2011.icns at
// 256), which must take no longer than before.
//
// The second table tries every lower resolution of the stream that still reaches the
// size asked, for the same pictures and for smaller sizes: the time of the stream
// decoded there and scaled, the speed-up over the whole one decoded and scaled, and
// how far the two lie apart; "*" marks the resolution the decoder chooses (twice the
// size asked and 256 pixels at least), "<" any result outside a smooth downscale's
// tolerance (a mean difference above 2, or one above 48).
//
// The third table times OpenJPEG alone per size decoded (every picture of
// jp2-pillow3.icns, which has detail everywhere, and the one of
// jp2-openinterminal-ic09only.icns, mostly flat, at each resolution they hold down to
// 32 px), with one thread and with more: wall time and the process's CPU time, which
// counts every thread. The decoder takes more threads only for sizes where they save
// wall time.
//
//   ./bench/bench_jpeg2000_scaled [rounds]

#include "benchsupport.h"
#include "buildconfig.h"
#include "jpeg2000.h"
#include "picker.h"
#include "picture.h"
#include "picturelimits.h"

#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QThread>

#include <cmath>
#include <ctime>

namespace {

int sink = 0;

QByteArray corpusFile(const char *name)
{
    QFile file(QStringLiteral(VORLIX_CORPUS_DIR "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

IconIndex indexOf(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    IconIndex index;
    scanIcns(&buffer, &index);
    return index;
}

// The payload of a file's first picture.
QByteArray firstPayload(const QByteArray &file)
{
    const IconIndex index = indexOf(file);
    if (index.icons.isEmpty())
        return QByteArray();
    const IconEntry &entry = index.icons.first();
    return file.mid(int(entry.dataOffset), int(entry.dataLength));
}

// A file of one block.
QByteArray oneBlockFile(const char *type, const QByteArray &payload)
{
    const QByteArray block = icnsBlock(type, payload);
    return icnsBlock("icns", block);
}

QImage scaledRead(const QByteArray &bytes, const QSize &size)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "icns");
    reader.setScaledSize(size);
    return reader.read();
}

// Today's way to the same thumbnail: the chosen picture whole, then scaled.
QImage wholeThenScaled(const QByteArray &bytes, int picture, const QSize &size)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "icns");
    reader.jumpToImage(picture);
    return scaledPicture(reader.read(), size);
}

struct Difference
{
    double mean = 0;
    int most = 0;
};

Difference difference(const QImage &a, const QImage &b)
{
    Difference d;
    if (a.size() != b.size())
        return { 255, 255 };
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    qint64 total = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const uchar *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const uchar *>(y.constScanLine(row));
        for (int i = 0; i < x.width() * 4; ++i) {
            const int delta = std::abs(int(p[i]) - int(q[i]));
            total += delta;
            d.most = qMax(d.most, delta);
        }
    }
    d.mean = double(total) / (qint64(x.width()) * x.height() * 4);
    return d;
}

struct Case
{
    const char *name;
    QByteArray file;
    int side;
};

void scaledTable(const QVector<Case> &cases, int rounds)
{
    std::printf("setScaledSize against the whole picture decoded and scaled, median of %d "
                "rounds (microseconds)\n",
        rounds);
    std::printf("  %-34s %5s %9s %10s %10s %8s %6s %5s\n", "file", "size", "picture", "scaled",
        "whole", "speed-up", "mean", "most");
    for (const Case &c : cases) {
        const QSize size(c.side, c.side);
        QBuffer buffer;
        buffer.setData(c.file);
        buffer.open(QIODevice::ReadOnly);
        IconIndex index;
        scanIcns(&buffer, &index);
        const int picture = bestPicture(&buffer, index, size);
        const QSize chosen = pictureSize(&buffer, index, picture).toSize();
        const Difference d
            = difference(scaledRead(c.file, size), wholeThenScaled(c.file, picture, size));
        QVector<Contender> contenders {
            { "setScaledSize", {}, [&] { sink += scaledRead(c.file, size).width(); } },
            { "whole, then scaled", {},
                [&] { sink += wholeThenScaled(c.file, picture, size).width(); } },
        };
        runSideBySide(contenders, rounds, 3);
        const double scaled = medianMicroseconds(contenders[0]);
        const double whole = medianMicroseconds(contenders[1]);
        std::printf("  %-34s %5d %4dx%-4d %10.1f %10.1f %7.2fx %6.2f %5d\n", c.name, c.side,
            chosen.width(), chosen.height(), scaled, whole, whole / scaled, d.mean, d.most);
    }
}

struct Stream
{
    const char *name;
    QByteArray bytes;
};

// Each resolution of the stream from the whole one down to the lowest that reaches
// the size, decoded and scaled to it, against the whole one decoded and scaled.
void reductionTable(const QVector<Stream> &streams, const QVector<int> &sides, int rounds)
{
    std::printf("\nEach resolution decoded and scaled against the whole picture decoded and "
                "scaled, median of %d rounds (microseconds)\n",
        rounds);
    std::printf("  %-34s %5s %9s %10s %8s %6s %5s\n", "stream", "size", "decoded", "time",
        "speed-up", "mean", "most");
    for (const Stream &stream : streams) {
        const Jpeg2000Header header = readJpeg2000Header(stream.bytes);
        for (int side : sides) {
            const QSize size(side, side);
            if (int(header.width) < 2 * side || int(header.height) < 2 * side)
                continue;
            const QImage whole = scaledPicture(decodeJpeg2000(stream.bytes, MaxImageBytes), size);
            QVector<Contender> contenders { { "whole", {},
                [&] {
                    sink
                        += scaledPicture(decodeJpeg2000(stream.bytes, MaxImageBytes), size).width();
                } } };
            for (int reduction = 1; reduction <= header.decompositionLevels; ++reduction) {
                if (jpeg2000ReducedSize(header, reduction).width() < side
                    || jpeg2000ReducedSize(header, reduction).height() < side)
                    break;
                contenders.append({ "reduced", {}, [&, reduction] {
                                       sink += decodeJpeg2000Scaled(
                                           stream.bytes, header, MaxImageBytes, size, reduction)
                                                   .width();
                                   } });
            }
            runSideBySide(contenders, rounds, 2);
            const int chosen = jpeg2000ReductionFor(header, size);
            for (int r = 0; r < contenders.size(); ++r) {
                const QSize decoded = jpeg2000ReducedSize(header, r);
                const Difference d = r == 0
                    ? Difference()
                    : difference(
                        decodeJpeg2000Scaled(stream.bytes, header, MaxImageBytes, size, r), whole);
                const double time = medianMicroseconds(contenders[r]);
                std::printf("  %-34s %5d %4dx%-4d %10.1f %7.2fx %6.2f %5d %s%s\n", stream.name,
                    side, decoded.width(), decoded.height(), time,
                    medianMicroseconds(contenders[0]) / time, d.mean, d.most,
                    r == chosen ? "*" : "", d.mean > 2 || d.most > 48 ? "<" : "");
            }
        }
    }
}

double processSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

// Wall and CPU time of OpenJPEG alone, per size decoded and number of threads.
void threadTable(const QVector<Stream> &files, int rounds)
{
    const int most = qBound(1, QThread::idealThreadCount(), 4);
    std::printf("\nOpenJPEG per size decoded, median of %d rounds "
                "(microseconds; CPU: all threads)\n",
        rounds);
    std::printf("  %-14s %-10s %-9s %9s %9s", "file", "stream", "decoded", "wall 1", "CPU 1");
    for (int threads = 2; threads <= most; threads *= 2)
        std::printf(" %8s%d %8s%d", "wall ", threads, "CPU ", threads);
    std::printf("  %s\n", "chosen");
    for (const Stream &file : files) {
        const IconIndex index = indexOf(file.bytes);
        QVector<int> seen;
        for (const IconEntry &entry : index.icons) {
            if (entry.dataFormat != IconEntry::FormatJpeg2000)
                continue;
            const QByteArray stream = file.bytes.mid(int(entry.dataOffset), int(entry.dataLength));
            const Jpeg2000Header header = readJpeg2000Header(stream);
            if (seen.contains(int(header.width)))
                continue;
            seen.append(int(header.width));
            for (int reduction = 0; reduction <= header.decompositionLevels; ++reduction) {
                const QSize decoded = jpeg2000ReducedSize(header, reduction);
                if (decoded.width() < 32)
                    break;
                std::printf("  %-14s %4ux%-5u %4dx%-4d", file.name, header.width, header.height,
                    decoded.width(), decoded.height());
                // The numbers of threads take turns in each round, so that a change of
                // the machine's load falls on all of them.
                QVector<QVector<qint64>> wall(most + 1), cpu(most + 1);
                for (int round = -2; round < rounds; ++round) {
                    for (int threads = 1; threads <= most; threads *= 2) {
                        const double cpuStart = processSeconds();
                        QElapsedTimer timer;
                        timer.start();
                        sink += decodeJpeg2000(stream, MaxImageBytes, nullptr, threads, reduction)
                                    .width();
                        const qint64 nanoseconds = timer.nsecsElapsed();
                        if (round >= 0) {
                            wall[threads].append(nanoseconds);
                            cpu[threads].append(qint64((processSeconds() - cpuStart) * 1e9));
                        }
                    }
                }
                for (int threads = 1; threads <= most; threads *= 2)
                    std::printf(" %9.1f %9.1f", median(wall.at(threads)) / 1000.0,
                        median(cpu.at(threads)) / 1000.0);
                const QImage chosen = decodeJpeg2000(stream, MaxImageBytes, nullptr, 0, reduction);
                std::printf("  %d\n", jpeg2000Threads(chosen.size()));
            }
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::addLibraryPath(QStringLiteral(VORLIX_PLUGIN_ROOT));
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 31;
    if (!DecodesJpeg2000) {
        std::printf("built without OpenJPEG: no JPEG 2000 decoder to measure\n");
        return 0;
    }
    const QByteArray openInTerminal = corpusFile("jp2-openinterminal-ic09only.icns");
    const QByteArray pillow = corpusFile("jp2-pillow3.icns");
    const QByteArray flycut = corpusFile("jp2-flycut-2011.icns");
    if (openInTerminal.isEmpty() || pillow.isEmpty() || flycut.isEmpty()) {
        std::printf("%s: no corpus files, skipped\n", VORLIX_CORPUS_DIR);
        return 0;
    }
    // The 1024 px stream of jp2-pillow3.icns, alone in a file.
    QByteArray only1024;
    for (const IconEntry &entry : indexOf(pillow).icons) {
        const QByteArray stream = pillow.mid(int(entry.dataOffset), int(entry.dataLength));
        if (entry.dataFormat == IconEntry::FormatJpeg2000
            && readJpeg2000Header(stream).width == 1024)
            only1024 = oneBlockFile("ic10", stream);
    }

    scaledTable(
        {
            { "jp2-openinterminal-ic09only.icns", openInTerminal, 128 },
            { "jp2-openinterminal-ic09only.icns", openInTerminal, 256 },
            { "1024 px only (jp2-pillow3's ic10)", only1024, 512 },
            { "1024 px only (jp2-pillow3's ic10)", only1024, 256 },
            { "1024 px only (jp2-pillow3's ic10)", only1024, 128 },
            { "jp2-pillow3.icns", pillow, 256 },
            { "jp2-pillow3.icns", pillow, 128 },
            { "jp2-flycut-2011.icns", flycut, 256 },
        },
        rounds);
    reductionTable({ { "jp2-openinterminal-ic09only.icns", firstPayload(openInTerminal) },
                       { "1024 px only (jp2-pillow3's ic10)", firstPayload(only1024) } },
        { 512, 256, 128, 64, 32 }, qMax(5, rounds / 2));
    threadTable(
        { { "pillow3", pillow }, { "openinterminal", openInTerminal } }, qMax(5, rounds / 2));
    return sink == 42 ? 1 : 0;
}
