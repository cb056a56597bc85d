// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// A program that says what size it wants (QImageIOHandler::ScaledSize): the picture
// that serves the size best, scaled to it, unless the program chose a picture; and
// the thumbnails made by the same rule. Every picture of the files here has a colour
// of its own, so that the colour of a result tells which picture it came from.

#include "decodesupport.h"
#include "picker.h"
#include "runlengthencoder.h"

#include <QImageReader>

namespace {

// The run-length planes of n pixels in one colour: red, green, blue, and first the
// alpha where it is given.
QByteArray planes(int n, QRgb colour, bool alpha = false)
{
    QVector<QByteArray> values;
    if (alpha)
        values << QByteArray(n, char(qAlpha(colour)));
    values << QByteArray(n, char(qRed(colour))) << QByteArray(n, char(qGreen(colour)))
           << QByteArray(n, char(qBlue(colour)));
    return encodePlanes(values);
}

// A 24-bit picture of one colour with its opaque 8-bit mask.
QByteArray rgb(const char *type, const char *maskType, int side, QRgb colour)
{
    const QByteArray leadIn = qstrcmp(type, "it32") == 0 ? QByteArray(4, '\0') : QByteArray();
    return Icns::block(type, leadIn + planes(side * side, colour))
        + Icns::block(maskType, Icns::filled(side * side, 0xff));
}

// An ARGB picture of one opaque colour.
QByteArray argb(const char *type, int side, QRgb colour)
{
    return Icns::block(type, "ARGB" + planes(side * side, colour, true));
}

// A 1-bit picture and its mask: every pixel black and opaque.
QByteArray mono(const char *type, int side)
{
    return Icns::block(type, Icns::filled(side * side / 4, 0xff));
}

QByteArray pngBlock(const char *type, int side, QRgb colour)
{
    return Icns::block(type, Icns::png(side, side, colour));
}

const QRgb Black = 0xff000000;
const QRgb Is32 = 0xff102030, Il32 = 0xff203040, It32 = 0xff304050;
const QRgb Ic04 = 0xff405060, Ic11 = 0xff506070, Ic07 = 0xff607080, Ic08 = 0xff708090,
           Ic09 = 0xff8090a0;

// ics#, is32, ICN#, il32, it32, as the classic files order them.
QByteArray classicFile()
{
    return Icns::root({ mono("ics#", 16), rgb("is32", "s8mk", 16, Is32), mono("ICN#", 32),
        rgb("il32", "l8mk", 32, Il32), rgb("it32", "t8mk", 128, It32) });
}

// ARGB and PNG pictures, and a larger one in a variant container, which never counts.
QByteArray modernFile()
{
    return Icns::root({ argb("ic04", 16, Ic04), pngBlock("ic11", 32, Ic11),
        pngBlock("ic07", 128, Ic07), pngBlock("ic08", 256, Ic08),
        Icns::container("odrp", { pngBlock("ic09", 512, Ic09) }) });
}

// Both kinds: at 32 pixels a 1-bit picture, then a PNG and a 24-bit one; at 128 a
// 24-bit one before a PNG.
QByteArray mixedFile()
{
    return Icns::root({ mono("ICN#", 32), pngBlock("ic11", 32, Ic11), rgb("il32", "l8mk", 32, Il32),
        rgb("it32", "t8mk", 128, It32), pngBlock("ic07", 128, Ic07), pngBlock("ic08", 256, Ic08) });
}

// The colour of the middle of a picture, straight.
QRgb middle(const QImage &image)
{
    return image.convertToFormat(QImage::Format_ARGB32)
        .pixel(image.width() / 2, image.height() / 2);
}

} // namespace

class ScaledSizeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { usePluginFromBuildTree(); }

    // Without a jump: the smallest picture that reaches the size on both sides, else
    // the largest; of pictures of one size the deeper, then the earlier.
    void bestPicture_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("picture");
        QTest::addColumn<uint>("colour");

        const QByteArray classic = classicFile(), modern = modernFile(), mixed = mixedFile();
        // 16: ics# and is32 are both 16 x 16; the 24-bit one is deeper.
        QTest::newRow("classic 16") << classic << 16 << 1 << uint(Is32);
        QTest::newRow("classic 100") << classic << 100 << 4 << uint(It32);
        QTest::newRow("classic 128") << classic << 128 << 4 << uint(It32);
        QTest::newRow("classic 256") << classic << 256 << 4 << uint(It32);
        QTest::newRow("classic 2000") << classic << 2000 << 4 << uint(It32);
        QTest::newRow("modern 16") << modern << 16 << 0 << uint(Ic04);
        QTest::newRow("modern 100") << modern << 100 << 2 << uint(Ic07);
        QTest::newRow("modern 128") << modern << 128 << 2 << uint(Ic07);
        QTest::newRow("modern 256") << modern << 256 << 3 << uint(Ic08);
        // The 512 px picture of the variant container is passed over.
        QTest::newRow("modern 2000") << modern << 2000 << 3 << uint(Ic08);
        // 16: of the three 32 px pictures the PNG and il32 are deeper than ICN#, and
        // il32 is the one drawn for 32 pixels (ic11 for 16 points at 2x).
        QTest::newRow("mixed 16") << mixed << 16 << 2 << uint(Il32);
        QTest::newRow("mixed 100") << mixed << 100 << 3 << uint(It32);
        QTest::newRow("mixed 128") << mixed << 128 << 3 << uint(It32);
        QTest::newRow("mixed 256") << mixed << 256 << 5 << uint(Ic08);
        QTest::newRow("mixed 2000") << mixed << 2000 << 5 << uint(Ic08);
    }
    void bestPicture()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, side);
        QFETCH(int, picture);
        QFETCH(uint, colour);

        BufferHandler h(file);
        QVERIFY(h.handler.supportsOption(QImageIOHandler::ScaledSize));
        const QVariant size = h.handler.option(QImageIOHandler::Size);
        const QVariant format = h.handler.option(QImageIOHandler::ImageFormat);
        h.handler.setOption(QImageIOHandler::ScaledSize, QSize(side, side));
        QCOMPARE(h.handler.option(QImageIOHandler::ScaledSize).toSize(), QSize(side, side));
        QCOMPARE(::bestPicture(&h.buffer, indexOf(h.bytes), QSize(side, side)), picture);

        MessageLog log;
        QImage image;
        QVERIFY(h.handler.read(&image));
        QCOMPARE(log.warnings(), QStringList());
        QCOMPARE(image.size(), QSize(side, side));
        QCOMPARE(hexRgb(middle(image)), hexRgb(colour));
        // The current picture stays picture 0, and the options describe it unscaled.
        QCOMPARE(h.handler.currentImageNumber(), 0);
        QCOMPARE(h.handler.option(QImageIOHandler::Size), size);
        QCOMPARE(h.handler.option(QImageIOHandler::ImageFormat), format);
    }

    // A picture the program chose is the one scaled, whatever the size.
    void chosenPictureScaled_data()
    {
        QTest::addColumn<int>("picture");
        QTest::addColumn<int>("side");
        QTest::addColumn<uint>("colour");
        QTest::newRow("picture 0 down") << 0 << 8 << uint(Black);
        QTest::newRow("picture 0 up") << 0 << 100 << uint(Black);
        QTest::newRow("is32 up") << 1 << 200 << uint(Is32);
        QTest::newRow("it32 down") << 4 << 16 << uint(It32);
    }
    void chosenPictureScaled()
    {
        QFETCH(int, picture);
        QFETCH(int, side);
        QFETCH(uint, colour);

        BufferHandler h(classicFile());
        QVERIFY(h.handler.jumpToImage(picture));
        h.handler.setOption(QImageIOHandler::ScaledSize, QSize(side, side));
        QImage image;
        QVERIFY(h.handler.read(&image));
        QCOMPARE(image.size(), QSize(side, side));
        QCOMPARE(hexRgb(middle(image)), hexRgb(colour));
        QCOMPARE(h.handler.currentImageNumber(), picture);
    }

    void jumpToNextImageCountsAsAChoice()
    {
        BufferHandler h(classicFile());
        h.handler.setOption(QImageIOHandler::ScaledSize, QSize(20, 20));
        QVERIFY(h.handler.jumpToNextImage());
        QCOMPARE(h.handler.currentImageNumber(), 1);
        QImage image;
        QVERIFY(h.handler.read(&image));
        QCOMPARE(hexRgb(middle(image)), hexRgb(Is32));
    }

    // An empty or invalid size clears the wish: picture 0 at its own size again.
    void clearingTheSize_data()
    {
        QTest::addColumn<QSize>("cleared");
        QTest::newRow("invalid") << QSize();
        QTest::newRow("empty") << QSize(0, 64);
        QTest::newRow("negative") << QSize(-1, -1);
    }
    void clearingTheSize()
    {
        QFETCH(QSize, cleared);
        BufferHandler h(classicFile());
        h.handler.setOption(QImageIOHandler::ScaledSize, QSize(64, 64));
        h.handler.setOption(QImageIOHandler::ScaledSize, cleared);
        QCOMPARE(h.handler.option(QImageIOHandler::ScaledSize).toSize(), QSize());
        QImage image;
        QVERIFY(h.handler.read(&image));
        QCOMPARE(image.size(), QSize(16, 16));
        QCOMPARE(image.pixel(0, 0), Black);
    }

    // A picture already at the size comes as it is, in its own format.
    void pictureAtTheSizeUntouched()
    {
        BufferHandler h(modernFile());
        QVERIFY(h.handler.jumpToImage(0));
        QImage plain;
        QVERIFY(h.handler.read(&plain));
        h.handler.setOption(QImageIOHandler::ScaledSize, QSize(16, 16));
        QImage image;
        QVERIFY(h.handler.read(&image));
        QCOMPARE(image.format(), plain.format());
        COMPARE_PIXELS(image, plain);
    }

    // Transparent pixels lend no colour to their neighbours: the left half of the
    // picture is transparent red, the right half opaque blue.
    void scalingIsAlphaCorrect()
    {
        QImage half(64, 64, QImage::Format_ARGB32);
        half.fill(qRgba(255, 0, 0, 0));
        for (int y = 0; y < 64; ++y)
            for (int x = 32; x < 64; ++x)
                half.setPixel(x, y, qRgba(0, 0, 255, 255));
        QByteArray pngBytes;
        QBuffer buffer(&pngBytes);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(half.save(&buffer, "png"));

        BufferHandler h(Icns::root({ Icns::block("ic12", pngBytes) }));
        h.handler.setOption(QImageIOHandler::ScaledSize, QSize(21, 21));
        QImage image;
        QVERIFY(h.handler.read(&image));
        const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
        int mixed = 0;
        for (int y = 0; y < straight.height(); ++y)
            for (int x = 0; x < straight.width(); ++x) {
                const QRgb p = straight.pixel(x, y);
                QCOMPARE(qRed(p), 0);
                mixed += qAlpha(p) > 0 && qAlpha(p) < 255;
            }
        QVERIFY(mixed > 0);
    }

    // Through Qt's image reader and the plugin, under Qt 5 and Qt 6 alike.
    void throughQImageReader_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<uint>("colour");
        QTest::newRow("128") << QSize(128, 128) << uint(It32);
        QTest::newRow("24") << QSize(24, 24) << uint(Il32);
        QTest::newRow("oblong") << QSize(120, 60) << uint(It32);
    }
    void throughQImageReader()
    {
        QFETCH(QSize, size);
        QFETCH(uint, colour);
        QByteArray bytes = classicFile();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "icns");
        QVERIFY(reader.supportsOption(QImageIOHandler::ScaledSize));
        reader.setScaledSize(size);
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(image.size(), size);
        QCOMPARE(hexRgb(middle(image)), hexRgb(colour));
        QCOMPARE(reader.currentImageNumber(), 0);
        QCOMPARE(reader.size(), QSize(16, 16));
    }

    // Thumbnails: the best picture for the limit, scaled down to fit, never up.
    void thumbnails_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<uint>("colour");
        QTest::newRow("classic 256") << classicFile() << 256 << QSize(128, 128) << uint(It32);
        QTest::newRow("classic 64") << classicFile() << 64 << QSize(64, 64) << uint(It32);
        QTest::newRow("classic 32") << classicFile() << 32 << QSize(32, 32) << uint(Il32);
        QTest::newRow("modern 256") << modernFile() << 256 << QSize(256, 256) << uint(Ic08);
        QTest::newRow("modern 1024") << modernFile() << 1024 << QSize(256, 256) << uint(Ic08);
        QTest::newRow("oblong") << Icns::root({ Icns::block("ic07", Icns::png(200, 100, Ic07)) })
                                << 128 << QSize(128, 64) << uint(Ic07);
    }
    // The thumbnailers' rule: the library's choice for the size, read through the
    // plugin, fitted into the size and never enlarged.
    static QImage thumbnail(QBuffer *buffer, int limit)
    {
        const ThumbnailSource source = thumbnailSource(buffer, limit);
        QImageReader reader(buffer, "icns");
        if (source.picture < 0 || !buffer->seek(0) || !reader.jumpToImage(source.picture))
            return {};
        const QImage picture = reader.read();
        return scaledPicture(picture, thumbnailSize(picture.size(), limit));
    }

    void thumbnails()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, limit);
        QFETCH(QSize, size);
        QFETCH(uint, colour);
        QBuffer buffer(&file);
        buffer.open(QIODevice::ReadOnly);
        const QImage image = thumbnail(&buffer, limit);
        QCOMPARE(image.size(), size);
        QCOMPARE(hexRgb(middle(image)), hexRgb(colour));
    }

    void noThumbnail_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("not an icon") << QByteArray("hello, this is no icon");
        QTest::newRow("no pictures") << Icns::root({ Icns::block("info", "bplist00") });
        QTest::newRow("nothing readable") << Icns::root({ Icns::block("ic08", Icns::jp2()) });
    }
    void noThumbnail()
    {
        QFETCH(QByteArray, file);
        QBuffer buffer(&file);
        buffer.open(QIODevice::ReadOnly);
        MessageLog log;
        QVERIFY(thumbnail(&buffer, 128).isNull());
    }
};

QTEST_GUILESS_MAIN(ScaledSizeTest)
#include "tst_scaledsize.moc"
