// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_BENCHSUPPORT_H
#define VORLIX_BENCHSUPPORT_H

// Side-by-side timing: two (or more) contenders run in one process, round after
// round, in an order that alternates, so that neither always finds the caches warm
// that the other left. Each round is timed on its own and the medians are compared.

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QVector>

#include <algorithm>
#include <cstdio>
#include <functional>

#include <sys/resource.h>

struct Sample
{
    qint64 nanoseconds = 0;
    long pageFaults = 0;
};

inline long minorFaults()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

inline Sample measure(const std::function<void()> &run)
{
    const long faults = minorFaults();
    QElapsedTimer timer;
    timer.start();
    run();
    Sample sample;
    sample.nanoseconds = timer.nsecsElapsed();
    sample.pageFaults = minorFaults() - faults;
    return sample;
}

template <typename T> T median(QVector<T> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? T() : values.at(values.size() / 2);
}

struct Contender
{
    const char *name;
    std::function<void()> prepare; // outside the timing, before every run
    std::function<void()> run;
    QVector<qint64> times = {};
    QVector<long> faults = {};
};

// Runs every contender once per round, the order rotating by one each round, after
// a few rounds to warm up that are not counted.
inline void runSideBySide(QVector<Contender> &contenders, int rounds, int warmUp = 5)
{
    const int n = contenders.size();
    for (int round = -warmUp; round < rounds; ++round) {
        for (int k = 0; k < n; ++k) {
            Contender &c = contenders[((round + warmUp) + k) % n];
            if (c.prepare)
                c.prepare();
            const Sample sample = measure(c.run);
            if (round >= 0) {
                c.times.append(sample.nanoseconds);
                c.faults.append(sample.pageFaults);
            }
        }
    }
}

inline double medianMicroseconds(const Contender &c)
{
    return median(c.times) / 1000.0;
}

inline void printContenders(const char *title, const QVector<Contender> &contenders)
{
    std::printf("%s\n", title);
    for (const Contender &c : contenders) {
        QVector<qint64> sorted = c.times;
        std::sort(sorted.begin(), sorted.end());
        const int q1 = sorted.size() / 4;
        const int q3 = sorted.size() * 3 / 4;
        std::printf("  %-44s median %9.1f us  (quartiles %.1f-%.1f)  page faults %ld\n", c.name,
            medianMicroseconds(c), sorted.value(q1) / 1000.0, sorted.value(q3) / 1000.0,
            median(c.faults));
    }
}

// A 1024x1024 picture with detail everywhere, so that its PNG does not shrink to
// nothing.
inline QImage detailedPicture()
{
    QImage image(1024, 1024, QImage::Format_ARGB32);
    quint32 seed = 12345;
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1103515245u + 12345u;
            line[x] = qRgba(x & 255, y & 255, (x + y) & 255, 128 + ((seed >> 16) & 127));
        }
    }
    return image;
}

// That picture as a PNG stream, as Qt writes it by default.
inline QByteArray detailedPng()
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    detailedPicture().save(&buffer, "png");
    return out;
}

// A block of an icon file: its type code, its length and the payload.
inline QByteArray icnsBlock(const char *type, const QByteArray &payload)
{
    QByteArray out(type, 4);
    const quint32 length = quint32(payload.size() + 8);
    for (int shift : { 24, 16, 8, 0 })
        out += char(length >> shift);
    return out + payload;
}

// A copy of the bytes in memory of its own, freshly allocated.
inline QByteArray freshCopy(const QByteArray &bytes)
{
    return QByteArray(bytes.constData(), bytes.size());
}

#endif
