// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// The family writer over pictures made from the input: the first bytes pick the
// picture's format, the kind of pixels (any alpha, opaque, alpha 0 or 255 only, grey,
// grey with alpha, few colours), the slot (16 to 256 pixels), the thread count and
// the strongest level; the rest are the pixels, repeated to fill the picture. The
// file written must read back, through the handler and through Qt's PNG reader on
// the slot's own stream, to exactly the pixels written. Built as a libFuzzer target,
// or with VORLIX_FUZZ_REPLAY as a plain program that replays the files named on its
// command line.

#include "family.h"
#include "typecode.h"
#include "vorlixhandler_p.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QtEndian>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

#ifndef VORLIX_FUZZ_REPLAY
void quietMessages(QtMsgType, const QMessageLogContext &, const QString &) { }
#endif

// The slot's payload: the block after the table of contents.
QByteArray firstPayload(const QByteArray &file)
{
    if (file.size() < 16)
        return QByteArray();
    const int tocLength = int(qFromBigEndian<quint32>(file.constData() + 12));
    const int at = 8 + tocLength;
    if (at + 8 > file.size())
        return QByteArray();
    const int length = int(qFromBigEndian<quint32>(file.constData() + at + 4));
    return file.mid(at + 8, length - 8);
}

void fail(const char *what, const QImage &got, const QImage &expected)
{
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            if (got.size() != expected.size() || got.pixel(x, y) != expected.pixel(x, y)) {
                fprintf(stderr, "%s: pixel (%d,%d) is %08x, written %08x\n", what, x, y,
                    got.size() == expected.size() ? got.pixel(x, y) : 0u, expected.pixel(x, y));
                abort();
            }
}

void runOne(const QByteArray &input)
{
    if (input.size() < 5)
        return;
    const auto *bytes = reinterpret_cast<const uchar *>(input.constData());
    static const QImage::Format formats[]
        = { QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32,
              QImage::Format_RGB888, QImage::Format_Grayscale8, QImage::Format_RGBA8888,
              QImage::Format_RGBA64, QImage::Format_Indexed8 };
    static const char *const types[]
        = { "icp4", "ic11", "icp5", "ic12", "icp6", "ic07", "ic13", "ic08" };
    const QImage::Format format = formats[bytes[0] % 8];
    const int kind = bytes[1] % 6;
    const FamilySlot *slot = findSlot(osTypeFromBytes(types[bytes[2] % 8]));
    PngEncoderOptions options;
    options.threads = 1 + bytes[3] % 4;
    options.smallest = bytes[3] & 0x80;
    const uchar *pixels = bytes + 4;
    const int count = input.size() - 4;

    const int side = slot->side;
    QImage picture(side, side, QImage::Format_ARGB32);
    int at = 0;
    const auto next = [&]() { return pixels[at++ % count]; };
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            QRgb pixel = 0;
            switch (kind) {
            case 0: // any alpha
                pixel = qRgba(next(), next(), next(), next());
                break;
            case 1: // opaque
                pixel = qRgb(next(), next(), next());
                break;
            case 2: { // alpha 0 or 255
                const uchar r = next();
                pixel = qRgba(r, next(), next(), r & 1 ? 255 : 0);
                break;
            }
            case 3: { // grey
                const uchar v = next();
                pixel = qRgb(v, v, v);
                break;
            }
            case 4: { // grey with alpha
                const uchar v = next();
                pixel = qRgba(v, v, v, next());
                break;
            }
            default: { // few colours: the first 3n bytes are the colours, n <= 64
                const int n = 1 + pixels[0] % 64;
                const int i = 1 + 3 * (next() % n);
                pixel = qRgb(pixels[i % count], pixels[(i + 1) % count], pixels[(i + 2) % count]);
                break;
            }
            }
            picture.setPixel(x, y, pixel);
        }
    }
    const QImage given = format == QImage::Format_Indexed8
        ? picture.convertToFormat(format, Qt::ThresholdDither)
        : picture.convertToFormat(format);
    const QImage expected = given.convertToFormat(QImage::Format_ARGB32);

    IconFamily family;
    family.pictures.append({ slot->type, given });
    const QByteArray file = encodeFamily(family, options);
    if (file.isEmpty()) {
        fprintf(stderr, "nothing written\n");
        abort();
    }

    QByteArray copy = file;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    VorlixHandler handler;
    handler.setDevice(&buffer);
    QImage read;
    if (!handler.read(&read)) {
        fprintf(stderr, "the handler reads nothing\n");
        abort();
    }
    fail("handler", read.convertToFormat(QImage::Format_ARGB32), expected);
    const QImage png = QImage::fromData(firstPayload(file), "png");
    fail("Qt's PNG reader", png.convertToFormat(QImage::Format_ARGB32), expected);
}

} // namespace

#ifndef VORLIX_FUZZ_REPLAY

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(quietMessages);
    return 0;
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
