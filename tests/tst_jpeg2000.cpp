// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// JPEG 2000 pictures: the header reader on hand-made boxes and markers, and decoding
// through OpenJPEG of small lossless streams that OpenJPEG itself encodes here, in
// both forms (JP2 boxes and bare codestreams), compared pixel for pixel with the
// samples that went in.

#include "decodesupport.h"
#include "jpeg2000.h"
#include "jpeg2000encoder.h"

namespace {

QString compressedWarning(const char *type)
{
    return QString::asprintf(IcnsWarning::Undecodable, "jp2", type);
}

QByteArray box(const QByteArray &type, const QByteArray &content)
{
    return Icns::be32(quint32(content.size() + 8)) + type + content;
}

// A JP2 file around a codestream: signature, file type, header (image header and
// the given colour box) and the codestream box.
QByteArray jp2Boxes(const QByteArray &codestream, const QByteArray &colour, int components = 3)
{
    const QByteArray imageHeader = Icns::be32(16) + Icns::be32(16)
        + Icns::be32(quint32(components)).mid(2) + Icns::hex("07070000");
    return Icns::hex("0000000C6A5020200D0A870A")
        + box("ftyp", QByteArray("jp2 ") + Icns::be32(0) + QByteArray("jp2 "))
        + box("jp2h", box("ihdr", imageHeader) + colour) + box("jp2c", codestream);
}

QByteArray enumeratedColour(quint32 space)
{
    return box("colr", Icns::hex("010000") + Icns::be32(space));
}

// Samples as the decoder must turn them into 8 bits.
int eightBits(int value, int precision)
{
    if (precision >= 8)
        return value >> (precision - 8);
    const int top = (1 << precision) - 1;
    return (value * 255 + top / 2) / top;
}

QImage expectedPicture(int w, int h, int components, int precision)
{
    return pixelsOf(w, h, [=](int p) {
        const int x = p % w, y = p / w;
        const auto v
            = [&](int c) { return eightBits(jpeg2000Sample(x, y, c, precision), precision); };
        switch (components) {
        case 1:
            return qRgb(v(0), v(0), v(0));
        case 2:
            return qRgba(v(0), v(0), v(0), v(1));
        case 3:
            return qRgb(v(0), v(1), v(2));
        }
        return qRgba(v(0), v(1), v(2), v(3));
    });
}

} // namespace

class Jpeg2000Test : public QObject
{
    Q_OBJECT

private slots:
    void header_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("boxFormat");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("components");
        QTest::addColumn<int>("colourSpace");
        QTest::addColumn<bool>("palette");
        QTest::addColumn<quint64>("tiles");

        const QByteArray cs = Icns::codestreamHeader(300, 200, 3);
        const int unspecified = Jpeg2000Header::Unspecified, srgb = Jpeg2000Header::Srgb,
                  grey = Jpeg2000Header::Grey, other = Jpeg2000Header::Other;
        QTest::newRow("codestream")
            << cs << true << false << QSize(300, 200) << 3 << unspecified << false << quint64(1);
        QTest::newRow("codestream in tiles")
            << Icns::codestreamHeader(300, 200, 1, 64, 64) << true << false << QSize(300, 200) << 1
            << unspecified << false << quint64(20);
        QTest::newRow("codestream cut in its size marker")
            << cs.left(40) << false << false << QSize(0, 0) << 0 << unspecified << false
            << quint64(0);
        QTest::newRow("size marker of the wrong length")
            << Icns::codestreamHeader(300, 200, 3).replace(5, 1, "\x30") << false << false
            << QSize(0, 0) << 0 << unspecified << false << quint64(0);
        QTest::newRow("empty picture") << Icns::codestreamHeader(0, 200, 3) << false << false
                                       << QSize(0, 0) << 0 << unspecified << false << quint64(0);
        QTest::newRow("jp2, sRGB") << jp2Boxes(cs, enumeratedColour(16)) << true << true
                                   << QSize(300, 200) << 3 << srgb << false << quint64(1);
        QTest::newRow("jp2, grey") << jp2Boxes(cs, enumeratedColour(17)) << true << true
                                   << QSize(300, 200) << 3 << grey << false << quint64(1);
        QTest::newRow("jp2, sYCC") << jp2Boxes(cs, enumeratedColour(18)) << true << true
                                   << QSize(300, 200) << 3 << other << false << quint64(1);
        QTest::newRow("jp2, ICC profile")
            << jp2Boxes(cs, box("colr", Icns::hex("020000") + Icns::bytes(40))) << true << true
            << QSize(300, 200) << 3 << other << false << quint64(1);
        QTest::newRow("jp2, palette")
            << jp2Boxes(cs, enumeratedColour(16) + box("pclr", Icns::bytes(12))) << true << true
            << QSize(300, 200) << 3 << srgb << true << quint64(1);
        QTest::newRow("jp2 without its codestream")
            << jp2Boxes(QByteArray(), enumeratedColour(16)) << false << true << QSize(0, 0) << 0
            << srgb << false << quint64(0);
        // A box length of 1 puts a 64-bit length after the type; 0 runs to the end.
        QTest::newRow("jp2, codestream box of 64-bit length")
            << Icns::hex("0000000C6A5020200D0A870A") + Icns::be32(1) + "jp2c" + Icns::be32(0)
                + Icns::be32(quint32(cs.size() + 16)) + cs
            << true << true << QSize(300, 200) << 3 << unspecified << false << quint64(1);
        QTest::newRow("jp2, codestream box to the end")
            << Icns::hex("0000000C6A5020200D0A870A") + Icns::be32(0) + "jp2c" + cs << true << true
            << QSize(300, 200) << 3 << unspecified << false << quint64(1);
        QTest::newRow("jp2, box shorter than its header")
            << Icns::hex("0000000C6A5020200D0A870A") + Icns::be32(4) + "jp2c" + cs << false << true
            << QSize(0, 0) << 0 << unspecified << false << quint64(0);
        QTest::newRow("no signature") << Icns::bytes(64) << false << false << QSize(0, 0) << 0
                                      << unspecified << false << quint64(0);
    }
    void header()
    {
        QFETCH(QByteArray, stream);
        QFETCH(bool, valid);
        QFETCH(bool, boxFormat);
        QFETCH(QSize, size);
        QFETCH(int, components);
        QFETCH(int, colourSpace);
        QFETCH(bool, palette);
        QFETCH(quint64, tiles);

        const Jpeg2000Header h = readJpeg2000Header(stream);
        QCOMPARE(h.valid, valid);
        QCOMPARE(h.boxFormat, boxFormat);
        QCOMPARE(int(h.colourSpace), colourSpace);
        QCOMPARE(h.hasPalette, palette);
        if (!valid)
            return;
        QCOMPARE(QSize(int(h.width), int(h.height)), size);
        QCOMPARE(h.components, components);
        QCOMPARE(h.tileCount, tiles);
        QCOMPARE(h.precision, 8);
        QVERIFY(!h.subsampled);
    }

#ifdef VORLIX_HAVE_OPENJPEG
    void decode_data()
    {
        QTest::addColumn<bool>("boxes");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("components");
        QTest::addColumn<int>("precision");
        QTest::addColumn<int>("format");

        const int rgb = QImage::Format_RGB32, argb = QImage::Format_ARGB32,
                  grey = QImage::Format_Grayscale8;
        QTest::newRow("jp2 rgb") << true << QSize(16, 16) << 3 << 8 << rgb;
        QTest::newRow("jp2 rgba") << true << QSize(32, 32) << 4 << 8 << argb;
        QTest::newRow("jp2 grey") << true << QSize(16, 16) << 1 << 8 << grey;
        QTest::newRow("jp2 grey and alpha") << true << QSize(16, 16) << 2 << 8 << argb;
        QTest::newRow("jp2 rgb 16-bit") << true << QSize(16, 16) << 3 << 16 << rgb;
        QTest::newRow("jp2 grey 4-bit") << true << QSize(7, 5) << 1 << 4 << grey;
        QTest::newRow("j2k rgb") << false << QSize(16, 16) << 3 << 8 << rgb;
        QTest::newRow("j2k rgba odd size") << false << QSize(17, 9) << 4 << 8 << argb;
        QTest::newRow("j2k grey 12-bit") << false << QSize(5, 3) << 1 << 12 << grey;
        QTest::newRow("j2k rgb 1x1") << false << QSize(1, 1) << 3 << 8 << rgb;
        // Large enough for the codec's threads.
        QTest::newRow("jp2 rgba 256") << true << QSize(256, 256) << 4 << 8 << argb;
    }
    void decode()
    {
        QFETCH(bool, boxes);
        QFETCH(QSize, size);
        QFETCH(int, components);
        QFETCH(int, precision);
        QFETCH(int, format);

        Jpeg2000Encoder::Encoding e;
        e.boxes = boxes;
        e.width = size.width();
        e.height = size.height();
        e.components = components;
        e.precision = precision;
        e.space = components < 3 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB;
        const QByteArray stream = Jpeg2000Encoder::encode(e);
        QVERIFY(!stream.isEmpty());

        const ReadResult r = readPicture(Icns::root({ Icns::block("ic08", stream) }));
        QCOMPARE(r.warnings, QStringList());
        QVERIFY(r.ok);
        QCOMPARE(int(r.image.format()), format);
        COMPARE_PIXELS(r.image, expectedPicture(e.width, e.height, components, precision));
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("stream");

        Jpeg2000Encoder::Encoding subsampled;
        subsampled.boxes = false;
        subsampled.subsampling = 2;
        QTest::newRow("subsampled") << Jpeg2000Encoder::encode(subsampled);
        Jpeg2000Encoder::Encoding sycc;
        sycc.space = OPJ_CLRSPC_SYCC;
        QTest::newRow("sYCC") << Jpeg2000Encoder::encode(sycc);
        Jpeg2000Encoder::Encoding isSigned;
        isSigned.isSigned = true;
        QTest::newRow("signed samples") << Jpeg2000Encoder::encode(isSigned);
        Jpeg2000Encoder::Encoding grey;
        grey.boxes = false;
        grey.components = 1;
        QTest::newRow("cut in its header") << Jpeg2000Encoder::encode(grey).left(30);
        QTest::newRow("thousands of tiles")
            << Icns::codestreamHeader(1024, 1024, 1, 7, 7) + Icns::bytes(64);
    }
    void refused()
    {
        QFETCH(QByteArray, stream);
        QVERIFY(stream.size() > 12);
        const ReadResult r = readPicture(Icns::root({ Icns::block("it32", stream) }));
        QVERIFY(!r.ok);
        QVERIFY(r.image.isNull());
        QCOMPARE(r.warnings, QStringList { compressedWarning("it32") });
    }

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // A 1024 x 512 colour picture is 2 MiB in Qt: a Qt 6 program's allocation limit of
    // 1 MB refuses it, with Qt's own warning first, before the codec decodes anything.
    void qtAllocationLimit()
    {
        Jpeg2000Encoder::Encoding e;
        e.boxes = false;
        e.width = 1024;
        e.height = 512;
        const QByteArray stream = Jpeg2000Encoder::encode(e);
        QVERIFY(!stream.isEmpty());
        const QByteArray file = Icns::root({ Icns::block("ic10", stream) });
        {
            AllocationLimit limit(2);
            const ReadResult r = readPicture(file);
            QVERIFY(r.ok);
            QCOMPARE(r.image.size(), QSize(1024, 512));
        }
        AllocationLimit limit(1);
        const ReadResult r = readPicture(file);
        QVERIFY(!r.ok);
        QVERIFY(!r.warnings.isEmpty());
        QCOMPARE(r.warnings.first(),
            QStringLiteral("QImageIOHandler: Rejecting image as it exceeds the current "
                           "allocation limit of 1 megabytes"));
    }
#endif
#endif
};

QTEST_GUILESS_MAIN(Jpeg2000Test)
#include "tst_jpeg2000.moc"
