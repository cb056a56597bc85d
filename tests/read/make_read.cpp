// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// Writes the small icon files of this folder, each with the pictures it holds as PNG
// files, into the folder given on the command line (the build's vorlix_read_fixtures
// target; run it with this folder to remake them). The pictures are made here pixel
// by pixel and the payloads coded from them by hand, so that tst_read compares what
// the plugin decodes with what was meant, not with another decoder's view:
// NAME.icns holds pictures 0, 1, ..., and NAME-N.png is picture N as it must read. A
// picture without its PNG must fail to read.

#include "icnsfixture.h"
#ifdef VORLIX_HAVE_OPENJPEG
#include "jpeg2000encoder.h"
#endif

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

#include <cstdio>

using namespace Icns;

namespace {

QDir out;

bool save(const QString &name, const QByteArray &bytes)
{
    QFile file(out.filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool savePicture(const QString &name, int index, const QImage &picture)
{
    return picture.convertToFormat(QImage::Format_ARGB32)
        .save(out.filePath(QStringLiteral("%1-%2.png").arg(name).arg(index)), "png");
}

// A picture with something in every channel: colour gradients, and alpha that runs
// from clear at the left to opaque at the right, with a clear hole in the middle.
QImage artwork(int side, bool alpha, int seed)
{
    QImage image(side, side, QImage::Format_ARGB32);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const int a = !alpha ? 255
                : (qAbs(x - side / 2) < side / 8 && qAbs(y - side / 2) < side / 8)
                ? 0
                : x * 255 / (side - 1);
            image.setPixel(x, y,
                qRgba((x * 16 + seed * 40) & 0xff, (y * 16 + seed * 70) & 0xff,
                    ((x + y) * 8 + seed * 20) & 0xff, a));
        }
    return image;
}

// The run coding of classic and ARGB planes, as literal runs only: a control byte n
// below 0x80 copies the next n + 1 bytes.
QByteArray literalRuns(const QByteArray &plane)
{
    QByteArray coded;
    for (int at = 0; at < plane.size(); at += 128) {
        const QByteArray piece = plane.mid(at, 128);
        coded += char(piece.size() - 1);
        coded += piece;
    }
    return coded;
}

// One channel of a picture: 24 alpha, 16 red, 8 green, 0 blue.
QByteArray plane(const QImage &image, int shift)
{
    QByteArray bytes;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            bytes += char(image.pixel(x, y) >> shift);
    return bytes;
}

QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

// The alpha a 1-bit mask can give: opaque where the picture is at least half so.
QImage onOff(const QImage &image)
{
    QImage out = image;
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = out.pixel(x, y);
            out.setPixel(x, y, qRgba(qRed(p), qGreen(p), qBlue(p), qAlpha(p) >= 128 ? 255 : 0));
        }
    return out;
}

// The classic pictures of old systems: 24-bit colour in run-coded planes with an
// 8-bit mask (is32 + s8mk), and a 1-bit picture followed by its 1-bit mask (ICN#).
bool classicMasked()
{
    const QImage colour = artwork(16, true, 1);
    QByteArray is32;
    for (int shift : { 16, 8, 0 })
        is32 += literalRuns(plane(colour, shift));

    // Black where x + y is odd, white elsewhere; opaque in a ring.
    QImage mono(32, 32, QImage::Format_ARGB32);
    QByteArray bits(128, '\0'), mask(128, '\0');
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool black = (x + y) % 2 == 1;
            const int d = qAbs(x - 16) + qAbs(y - 16);
            const bool opaque = d > 4 && d < 14;
            const int bit = y * 32 + x;
            if (black)
                bits[bit / 8] = char(bits.at(bit / 8) | (0x80 >> (bit % 8)));
            if (opaque)
                mask[bit / 8] = char(mask.at(bit / 8) | (0x80 >> (bit % 8)));
            mono.setPixel(x, y,
                black ? qRgba(0, 0, 0, opaque ? 255 : 0) : qRgba(255, 255, 255, opaque ? 255 : 0));
        }
    return save("classic-masked.icns",
               root({ block("is32", is32), block("s8mk", plane(colour, 24)),
                   block("ICN#", bits + mask) }))
        && savePicture("classic-masked", 0, colour) && savePicture("classic-masked", 1, mono);
}

// The ARGB payloads of small modern icons: "ARGB", then the alpha, red, green and
// blue planes, each run coded.
QByteArray argbPayload(const QImage &image)
{
    QByteArray payload("ARGB");
    for (int shift : { 24, 16, 8, 0 })
        payload += literalRuns(plane(image, shift));
    return payload;
}

bool argb()
{
    const QImage small = artwork(16, true, 2), large = artwork(32, true, 3);
    return save("argb.icns",
               root({ block("ic04", argbPayload(small)), block("ic05", argbPayload(large)) }))
        && savePicture("argb", 0, small) && savePicture("argb", 1, large);
}

bool png()
{
    const QImage picture = artwork(128, true, 4), opaque = artwork(32, false, 5);
    return save("png.icns", root({ block("ic07", pngOf(picture)), block("ic11", pngOf(opaque)) }))
        && savePicture("png", 0, picture) && savePicture("png", 1, opaque);
}

// The dark appearance: a second family under FD D9 2F A8, with its own root header.
bool darkNested()
{
    const QImage light = artwork(32, true, 6), dark = artwork(32, true, 7);
    const QByteArray family = root({ block("ic11", pngOf(dark)) });
    return save("dark-nested.icns",
               root({ block("ic11", pngOf(light)), block("\xfd\xd9\x2f\xa8", family) }))
        && savePicture("dark-nested", 0, light) && savePicture("dark-nested", 1, dark);
}

// A copy broken off inside its last block, its root length mended to what is left:
// the whole picture before it reads, the one cut short does not.
bool cutShort()
{
    const QImage first = artwork(32, false, 8);
    QByteArray file
        = root({ block("ic11", pngOf(first)), block("ic04", argbPayload(artwork(16, true, 9))) });
    file.chop(300);
    file.replace(4, 4, be32(quint32(file.size())));
    return save("cut-short.icns", file) && savePicture("cut-short", 0, first);
}

bool jpeg2000()
{
#ifdef VORLIX_HAVE_OPENJPEG
    QImage expected(32, 32, QImage::Format_ARGB32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            expected.setPixel(x, y,
                qRgb(jpeg2000Sample(x, y, 0, 8), jpeg2000Sample(x, y, 1, 8),
                    jpeg2000Sample(x, y, 2, 8)));
    Jpeg2000Encoder::Encoding boxes;
    boxes.width = boxes.height = 32;
    Jpeg2000Encoder::Encoding bare = boxes;
    bare.boxes = false;
    return save("jpeg2000.icns",
               root({ block("ic05", Jpeg2000Encoder::encode(boxes)),
                   block("icp5", Jpeg2000Encoder::encode(bare)) }))
        && savePicture("jpeg2000", 0, expected) && savePicture("jpeg2000", 1, expected);
#else
    std::fprintf(stderr, "no OpenJPEG in this build: jpeg2000.icns is left as it is\n");
    return true;
#endif
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    out = QDir(QString::fromLocal8Bit(argv[1]));
    const bool ok = classicMasked() && argb() && png() && darkNested() && cutShort() && jpeg2000();
    return ok ? 0 : 1;
}
