// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// Writes the inflater fuzz target's starting points into the folder given: streams
// as zlib writes them at levels 0, 1 and 9 and with fixed codes, Huffman codes only
// and runs only, of a short and a longer text with runs and noise, and two written
// by hand (codes of up to 15 bits; every length and distance), each handed out in
// another kind of pieces.

#include "deflatewriter.h"
#include "inflatecase.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstring>

namespace {

QByteArray sample(int size)
{
    QByteArray data;
    quint32 seed = 11;
    while (data.size() < size) {
        seed = seed * 1103515245u + 12345u;
        const int kind = int(seed >> 28);
        if (kind < 6)
            data += QByteArray("pixel rows of an icon, ").left(int(seed >> 8) % 24 + 1);
        else if (kind < 11)
            data += QByteArray(int(seed >> 8) % 40 + 3, char(seed >> 16));
        else
            data += char(seed >> 16);
    }
    return data.left(size);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral(".")))
        return 1;
    const struct
    {
        int level, strategy;
    } kinds[] = { { 0, Z_DEFAULT_STRATEGY }, { 1, Z_DEFAULT_STRATEGY }, { 9, Z_DEFAULT_STRATEGY },
        { 6, Z_FIXED }, { 6, Z_HUFFMAN_ONLY }, { 6, Z_RLE } };
    // All at once, in pieces of 1, 7 and 16385 bytes (one more than the inflater
    // reads at a time), and all at once with a failing read at the end.
    const uchar modes[] = { 0, 1, 7, 95, 0x80 };
    QVector<QPair<QByteArray, size_t>> streams;
    for (int size : { 300, 20000 }) {
        const QByteArray data = sample(size);
        for (const auto &kind : kinds)
            streams.append({ deflated(data, kind.level, kind.strategy), size_t(size) });
    }
    // Hand-made blocks: codes of up to 15 bits, and every length and distance.
    DeflateWriter longCodes;
    writeLongCodes(&longCodes);
    streams.append({ longCodes.zlib(), size_t(longCodes.out.size()) });
    DeflateWriter everyMatch;
    everyMatch.stored(sample(33000), false);
    everyMatch.dynamic(plainLitLen(), plainDistances());
    writeEveryMatch(&everyMatch);
    everyMatch.end();
    streams.append({ everyMatch.zlib(), size_t(everyMatch.out.size()) });

    for (int i = 0; i < streams.size(); ++i) {
        QByteArray seed(InflateCase::HeaderBytes, '\0');
        InflateCase::setOutSize(reinterpret_cast<uchar *>(seed.data()), streams.at(i).second);
        seed[3] = char(modes[i % 5]);
        seed += streams.at(i).first;
        QFile file(folder.filePath(QStringLiteral("seed-%1").arg(i, 2, 10, QLatin1Char('0'))));
        if (!file.open(QIODevice::WriteOnly) || file.write(seed) != seed.size())
            return 1;
    }
    return 0;
}
