// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// Compares the PNG decoder for icon pictures with Qt's own PNG reader, field by
// field, on every stream the decoder takes. The mutator puts every chunk's CRC right
// after each mutation, so that mutated streams get past the chunk checks and reach
// inflating and the metadata; every other time it mutates the inflated pixel data
// (filter bytes and pixels) and deflates it again, so that unfiltering is reached
// with any rows. Built as a libFuzzer target, or with
// VORLIX_FUZZ_REPLAY as a plain program that replays the files named on its command
// line.

#include "checksums.h"
#include "pngcompare.h"
#include "pngdecoder.h"

#include <QByteArray>
#include <QImage>
#include <QtEndian>

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The mutator and its helpers belong to the fuzzer alone.
#ifndef VORLIX_FUZZ_REPLAY

void quietMessages(QtMsgType, const QMessageLogContext &, const QString &) { }

// Sets the CRC of every whole chunk after the signature, up to IEND.
void fixCrcs(uchar *data, size_t size)
{
    size_t at = 8;
    while (at + 12 <= size) {
        const quint32 length = qFromBigEndian<quint32>(data + at);
        if (length > size - at - 12)
            break;
        const quint32 crc = crc32Of(data + at + 4, length + 4);
        uchar *field = data + at + 8 + length;
        field[0] = uchar(crc >> 24);
        field[1] = uchar(crc >> 16);
        field[2] = uchar(crc >> 8);
        field[3] = uchar(crc);
        if (memcmp(data + at + 4, "IEND", 4) == 0)
            break;
        at += 12 + length;
    }
}

// Replaces the pixel data of a stream by its inflated rows mutated and deflated
// again, in one IDAT chunk where the first one was. False where the stream has no
// pixel data that zlib inflates, or the result would not fit.
bool mutateRows(
    uint8_t *data, size_t &size, size_t maxSize, size_t (*mutate)(uint8_t *, size_t, size_t))
{
    const QByteArray stream(reinterpret_cast<const char *>(data), int(size));
    QByteArray before, joined, after;
    const auto *p = reinterpret_cast<const uchar *>(stream.constData());
    int at = 8;
    while (at + 12 <= stream.size()) {
        const quint32 length = qFromBigEndian<quint32>(p + at);
        if (length > quint32(stream.size() - at - 12))
            return false;
        const QByteArray chunk = stream.mid(at, 12 + int(length));
        if (memcmp(p + at + 4, "IDAT", 4) == 0)
            joined += chunk.mid(8, int(length));
        else
            (joined.isEmpty() ? before : after) += chunk;
        at += 12 + int(length);
    }
    constexpr uLong MaxRows = 256 * 1024;
    QByteArray rows(int(MaxRows), '\0');
    uLongf rowBytes = MaxRows;
    if (joined.isEmpty()
        || uncompress(reinterpret_cast<Bytef *>(rows.data()), &rowBytes,
               reinterpret_cast<const Bytef *>(joined.constData()), uLong(joined.size()))
            != Z_OK)
        return false;
    // Mostly the same number of bytes, so that the rows still fill the picture.
    const size_t mutated = mutate(reinterpret_cast<uint8_t *>(rows.data()), rowBytes, rowBytes);
    QByteArray deflated(int(compressBound(uLong(mutated))), '\0');
    uLongf deflatedBytes = uLongf(deflated.size());
    if (compress2(reinterpret_cast<Bytef *>(deflated.data()), &deflatedBytes,
            reinterpret_cast<const Bytef *>(rows.constData()), uLong(mutated), 6)
        != Z_OK)
        return false;
    const quint32 length = quint32(deflatedBytes);
    QByteArray idat;
    for (int shift : { 24, 16, 8, 0 })
        idat += char(length >> shift);
    idat += "IDAT" + deflated.left(int(deflatedBytes)) + QByteArray(4, '\0');
    const QByteArray result = stream.left(8) + before + idat + after;
    if (size_t(result.size()) > maxSize)
        return false;
    memcpy(data, result.constData(), size_t(result.size()));
    size = size_t(result.size());
    return true;
}

#endif

void runOne(const QByteArray &input)
{
    QImage fast;
    if (!decodeIconPng(input, &fast))
        return;
    if (fast.isNull())
        abort(); // a stream taken gives a picture
    const QImage qt = QImage::fromData(input, "png");
    const QString difference = pngDifference(fast, qt);
    if (difference.isEmpty())
        return;
    fprintf(stderr, "differs from Qt's reader: %s\n", qPrintable(difference));
    abort();
}

} // namespace

#ifndef VORLIX_FUZZ_REPLAY

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t maxSize);

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(quietMessages);
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t maxSize, unsigned seed)
{
    if (!(seed & 1) || !mutateRows(data, size, maxSize, LLVMFuzzerMutate))
        size = LLVMFuzzerMutate(data, size, maxSize);
    fixCrcs(data, size);
    return size;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    runOne(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    return 0;
}

#else

#include "replay.h"

int main(int argc, char **argv)
{
    return replayFiles(argc, argv, 1, runOne);
}

#endif
