// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// The run coding of the 24-bit and ARGB pictures (runlength.h), written: long
// stretches of one value become repeat runs and the rest literal runs, each run as
// long as the format allows.

#include "runlengthencoder.h"

namespace {

constexpr qsizetype MaxLiteral = 128;
constexpr qsizetype MinRepeat = 3;
constexpr qsizetype MaxRepeat = 130;

void appendLiteral(QByteArray *out, const uchar *values, qsizetype count)
{
    while (count > 0) {
        const qsizetype n = qMin(count, MaxLiteral);
        out->append(char(n - 1));
        out->append(reinterpret_cast<const char *>(values), int(n));
        values += n;
        count -= n;
    }
}

} // namespace

void appendRuns(QByteArray *out, const uchar *values, qsizetype count)
{
    qsizetype literalStart = 0;
    qsizetype i = 0;
    while (i < count) {
        qsizetype repeat = 1;
        while (i + repeat < count && repeat < MaxRepeat && values[i + repeat] == values[i])
            ++repeat;
        if (repeat < MinRepeat) {
            ++i;
            continue;
        }
        appendLiteral(out, values + literalStart, i - literalStart);
        out->append(char(repeat + 125));
        out->append(char(values[i]));
        i += repeat;
        literalStart = i;
    }
    appendLiteral(out, values + literalStart, count - literalStart);
}

QByteArray encodePlanes(const QVector<QByteArray> &planes)
{
    QByteArray out;
    for (const QByteArray &plane : planes)
        appendRuns(&out, reinterpret_cast<const uchar *>(plane.constData()), plane.size());
    return out;
}
