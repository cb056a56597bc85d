// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// Reading one picture: the dispatch and its failures, PNG and JPEG 2000 streams, the
// colour tables, the 1, 4 and 8-bit pictures and 24-bit colour, raw and run-length.

#include "decode.h"
#include "decodesupport.h"

#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

namespace {

const QRgb White = 0xffffffff;
const QRgb Black = 0xff000000;

QString cutShortWarning(qint64 width, qint64 height, const char *type)
{
    return QString::asprintf(IcnsWarning::CutShort, width, height, type);
}

QString compressedWarning(const char *format, const char *type)
{
    return QString::asprintf(IcnsWarning::Undecodable, format, type);
}

QString tooLargeWarning(qint64 w, qint64 h, const char *type)
{
    return QString::asprintf(IcnsWarning::TooLarge, w, h, 256LL, type);
}

// A table of contents naming one block by its header alone, whatever its length,
// then `rest` from file position 24 on; the listed payload starts at position 32.
QByteArray listedOnly(const QByteArray &type, quint32 length, const QByteArray &rest = {})
{
    return Icns::root({ Icns::block("TOC ", Icns::header(type, length)), rest });
}

} // namespace

class DecodeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { usePluginFromBuildTree(); }

    // Every way read can fail, with what it leaves in the caller's picture.
    void readFails_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("untouched");
        QTest::addColumn<QStringList>("warnings");

        QTest::newRow("scan fails") << Icns::rootWithLength(
            100, {}) << true << QStringList { IcnsWarning::FileIncomplete, IcnsWarning::NotParsed };
        QTest::newRow("bare root") << Icns::root({}) << true << QStringList();
        QTest::newRow("no picture blocks")
            << Icns::root({ Icns::block("clut", Icns::bytes(8)), Icns::block("icnV", "abcd") })
            << true << QStringList();
        QTest::newRow("picture of 0x0")
            << Icns::root({ Icns::block("ICON") }) << false << QStringList();
        QTest::newRow("32-bit of unknown group")
            << Icns::root({ Icns::block("ic32", Icns::bytes(700)) }) << false
            << QStringList { QString::asprintf(IcnsWarning::UnknownGroup32, "ic32") };
        QTest::newRow("depth 7") << Icns::root({ Icns::block("ic07", Icns::bytes(14336)) }) << false
                                 << QStringList { QString::asprintf(
                                        IcnsWarning::UnsupportedDepth, 7u, "ic07") };
        QTest::newRow("jpeg 2000") << Icns::root({ Icns::block("ic10", Icns::jp2()) }) << false
                                   << QStringList { compressedWarning("jp2", "ic10") };
        QTest::newRow("broken png")
            << Icns::root({ Icns::block("ic07", Icns::png(16, 16).left(40)) }) << false
            << QStringList { compressedWarning("png", "ic07") };
        // An ancillary chunk that claims more than the stream holds: the PNG decoder
        // would reserve all 1.6 GB of it before finding the stream cut short.
        QTest::newRow("png chunk longer than the stream") << Icns::root({ Icns::block("ic08",
            Icns::png(16, 16).left(33) + Icns::be32(0x61000038) + "eXIfMM"
                + Icns::bytes(16)) }) << false << QStringList { compressedWarning("png", "ic08") };
        // A payload that runs past the end of the file is cut short, whatever its kind:
        // the stream's header names its size.
        QTest::newRow("png past the end")
            << listedOnly("ic08", 5000, Icns::block("clut", Icns::png(16, 16).left(40))) << false
            << QStringList { cutShortWarning(16, 16, "ic08") };
        // The table lists a run-length picture whose payload would start at the end of
        // the file: there is nothing to decode.
        QTest::newRow("run-length with no bytes")
            << listedOnly("is32", 708) << false << QStringList { cutShortWarning(16, 16, "is32") };

        // Geometry follows the length field alone, so a file of a hundred bytes can ask
        // for gigabytes. Nothing of that size is ever allocated.
        const QByteArray filler = Icns::block("clut", Icns::bytes(64));
        QTest::newRow("8-bit 46336x46336") << listedOnly("icl8", 46336u * 46336u + 8,
            filler) << false << QStringList { tooLargeWarning(46336, 46336, "icl8") };
        QTest::newRow("1-bit 46336x46336") << listedOnly("ICON", 46336u * 46336u / 8 + 8,
            filler) << false << QStringList { tooLargeWarning(46336, 46336, "ICON") };
        QTest::newRow("24-bit raw 32752x32752") << listedOnly("ic32", 32752u * 32752u * 4 + 8,
            filler) << false << QStringList { tooLargeWarning(32752, 32752, "ic32") };
        QTest::newRow("8-bit just over the limit") << listedOnly("icl8", 8208u * 8208u + 8,
            filler) << false << QStringList { tooLargeWarning(8208, 8208, "icl8") };
        QTest::newRow("png declaring 100000x100000")
            << Icns::root({ Icns::block("ic10", pngHeaderOnly(100000, 100000)) }) << false
            << QStringList { tooLargeWarning(100000, 100000, "ic10") };
        QTest::newRow("png declaring 8193x8192")
            << Icns::root({ Icns::block("ic10", pngHeaderOnly(8193, 8192)) }) << false
            << QStringList { tooLargeWarning(8193, 8192, "ic10") };
    }

    void readFails()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, untouched);
        QFETCH(QStringList, warnings);

        const ReadResult r = readPicture(file);
        QVERIFY(!r.ok);
        QCOMPARE(r.warnings, warnings);
        if (untouched)
            QCOMPARE(r.image, untouchedMarker());
        else
            QVERIFY(r.image.isNull());
    }

    void readFailsWhenTheSeekFails()
    {
        CountingBuffer buffer(Icns::root({ Icns::block("ICON", Icns::bytes(128)) }));
        VorlixHandler handler;
        handler.setDevice(&buffer);
        QCOMPARE(handler.imageCount(), 1);
        buffer.refused = 16; // the picture's payload
        QImage image = untouchedMarker();
        MessageLog log;
        QVERIFY(!handler.read(&image));
        QCOMPARE(image, untouchedMarker());
        QCOMPARE(log.warnings(), QStringList());
    }

    // A payload placed past the end of the file is cut short: no picture is made of
    // bytes that are not there.
    void payloadPastTheEndIsCutShort()
    {
        const ReadResult r = readPicture(listedOnly("ICON", 136));
        QVERIFY(!r.ok);
        QCOMPARE(r.warnings, QStringList { cutShortWarning(32, 32, "ICON") });
    }

    void pngThroughQt_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QImage picture(24, 20, QImage::Format_ARGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgba(x * 10, y * 12, 200 - x * 3, x * 11));
        QByteArray argbPng;
        QBuffer buffer(&argbPng);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "png");
        QImage grey(16, 16, QImage::Format_Grayscale8);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                grey.scanLine(y)[x] = uchar(y * 16 + x);
        QByteArray greyPng;
        QBuffer greyBuffer(&greyPng);
        greyBuffer.open(QIODevice::WriteOnly);
        grey.save(&greyBuffer, "png");
        QTest::newRow("argb") << argbPng;
        QTest::newRow("grey") << greyPng;
        QTest::newRow("one colour") << Icns::png(16, 16);
        // Whatever follows the end chunk inside the block is not the stream's business.
        QTest::newRow("bytes after IEND") << Icns::png(16, 16) + Icns::be32(0x7fffffff) + "tEXt";
        // An ancillary chunk of no known kind before the header: Qt's reader passes
        // over it, so the stream is a PNG stream all the same.
        const QByteArray plain = Icns::png(24, 20, qRgba(200, 100, 50, 255));
        QTest::newRow("ancillary chunk first")
            << plain.left(8) + Icns::pngChunk("abCd", "xyzw") + plain.mid(8);
    }

    // A PNG comes back exactly as Qt decodes it. Masks stand around it: of its decoded
    // size (transparent ones), and one of the 0x0 size and 1 bit that the index gives
    // it; none may touch it.
    void pngThroughQt()
    {
        QFETCH(QByteArray, payload);
        const QImage expected = QImage::fromData(payload);
        QVERIFY(!expected.isNull());
        const QByteArray file = Icns::root({ Icns::block("s8mk", Icns::filled(256, 0)),
            Icns::block("ics#"), Icns::block("ICN#", Icns::filled(128, 0)),
            Icns::block("ic07", payload), Icns::block("h8mk", Icns::filled(2304, 0)) });
        const ReadResult r = readPicture(file);
        QVERIFY(r.ok);
        QCOMPARE(r.warnings, QStringList());
        QCOMPARE(r.image.format(), expected.format());
        COMPARE_PIXELS(r.image, expected);

        // Under a type whose length would also fit raw pixels, the signature decides,
        // and the size comes from the stream's header wherever it stands.
        const QByteArray small = Icns::root({ Icns::block("icp4", payload) });
        BufferHandler h(small);
        QCOMPARE(h.handler.option(QImageIOHandler::Size).toSize(), expected.size());
        QCOMPARE(h.handler.option(QImageIOHandler::ImageFormat).toInt(), int(expected.format()));
        QCOMPARE(indexOf(small).icons.first().dataFormat, IconEntry::FormatPng);
    }

    // A length field that wrapped to nearly 4 GiB runs past the end of the file: the
    // stream is cut short, and passed over to the end of what the file holds.
    void compressedReadStopsAtTheEndOfTheDevice()
    {
        const QByteArray png = Icns::png(32, 32, qRgba(90, 80, 70, 255));
        const QByteArray file = listedOnly("ic07", 4, Icns::block("ic07", png));
        const ReadResult r = readPicture(file);
        QCOMPARE(r.warnings, QStringList { cutShortWarning(32, 32, "ic07") });
        QVERIFY(!r.ok);
        QCOMPARE(r.position, qint64(file.size()));
    }

    void fewColours_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<uint>("argb");
        // Apple's 16-colour table, read from pictures of one index each: the high
        // nibble is the left pixel, the low one the right.
        const uint colours16[] = { 0xffffffff, 0xfffcf305, 0xffff6402, 0xffdd0806, 0xfff20884,
            0xff4600a5, 0xff0000d4, 0xff02abea, 0xff1fb714, 0xff006411, 0xff562c05, 0xff90713a,
            0xffc0c0c0, 0xff808080, 0xff404040, 0xff000000 };
        for (int i = 0; i < 16; ++i)
            QTest::addRow("4-bit %d", i)
                << Icns::root({ Icns::block("icl4", QByteArray(512, char(i << 4 | i))) })
                << colours16[i];
        QTest::newRow("1-bit 0") << Icns::root({ Icns::block("ICON", QByteArray(128, '\0')) })
                                 << uint(White);
        QTest::newRow("1-bit 1") << Icns::root({ Icns::block("ICON", QByteArray(128, '\xff')) })
                                 << uint(Black);
    }
    void fewColours()
    {
        QFETCH(QByteArray, file);
        QFETCH(uint, argb);
        const ReadResult r = readPicture(file);
        QVERIFY(r.ok);
        QCOMPARE(hexRgb(r.image.pixel(0, 0)), hexRgb(argb));
        QCOMPARE(hexRgb(r.image.pixel(31, 31)), hexRgb(argb));
    }

    void palette256_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<uint>("argb");
        const QList<QPair<int, uint>> corners { { 0, 0xffffffff }, { 1, 0xffffffcc },
            { 5, 0xffffff00 }, { 6, 0xffffccff }, { 35, 0xffff0000 }, { 36, 0xffccffff },
            { 214, 0xff000033 }, { 215, 0xffee0000 }, { 224, 0xff110000 }, { 225, 0xff00ee00 },
            { 235, 0xff0000ee }, { 245, 0xffeeeeee }, { 254, 0xff111111 }, { 255, 0xff000000 } };
        for (const auto &c : corners)
            QTest::addRow("%d", c.first) << c.first << c.second;
    }

    void palette256()
    {
        QFETCH(int, index);
        QFETCH(uint, argb);
        QCOMPARE(::palette256().size(), 256);
        QCOMPARE(hexRgb(::palette256().at(index)), hexRgb(argb));
    }

    // Indices 0..255 in an "ics8" show the table the decoder applies, entry for entry.
    void eightBitUsesTheTable()
    {
        const ReadResult r = readPicture(Icns::root({ Icns::block("ics8", Icns::bytes(256)) }));
        QVERIFY(r.ok);
        QCOMPARE(r.image.format(), QImage::Format_Indexed8);
        COMPARE_PIXELS(r.image, pixelsOf(16, 16, [](int p) { return ::palette256().at(p); }));
    }

    // Pictures of any size, the packed bits running on from row to row.
    void indexed_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("depth");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QImage>("expected");
        QTest::addColumn<qint64>("endPosition");

        const QRgb B = Black, W = White;
        // A5 5A = 10100 | 101 01 | 01101 (0): the 16th bit and the next byte play no part.
        QTest::newRow("1-bit 5x3")
            << 5 << 3 << 1 << Icns::hex("A55AFF")
            << pixels(5, 3, { B, W, B, W, W, B, W, B, W, B, W, B, B, W, B }) << qint64(2);
        const QVector<QRgb> &p16 = ::palette16();
        QTest::newRow("4-bit 3x2")
            << 3 << 2 << 4 << Icns::hex("123456FF")
            << pixels(3, 2, { p16[1], p16[2], p16[3], p16[4], p16[5], p16[6] }) << qint64(3);
        QTest::newRow("4-bit 3x3, half a byte left over")
            << 3 << 3 << 4 << Icns::hex("F0E1D2C3BAFF")
            << pixels(3, 3,
                   { p16[15], p16[0], p16[14], p16[1], p16[13], p16[2], p16[12], p16[3], p16[11] })
            << qint64(5);
        const QVector<QRgb> &p256 = ::palette256();
        QTest::newRow("8-bit 3x2")
            << 3 << 2 << 8 << Icns::hex("000105D7FFFE11")
            << pixels(3, 2, { p256[0], p256[1], p256[5], p256[215], p256[255], p256[254] })
            << qint64(6);
        // The device ends halfway through: the rest reads as index 0, white.
        QTest::newRow("8-bit 4x2, half missing")
            << 4 << 2 << 8 << Icns::hex("FF23D7E0")
            << pixels(4, 2, { p256[255], p256[35], p256[215], p256[224], W, W, W, W }) << qint64(4);
        QTest::newRow("1-bit 9x2, all missing but one byte")
            << 9 << 2 << 1 << Icns::hex("C3")
            << pixels(9, 2, { B, B, W, W, W, W, B, B, W, W, W, W, W, W, W, W, W, W }) << qint64(1);
    }

    void indexed()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, depth);
        QFETCH(QByteArray, data);
        QFETCH(QImage, expected);
        QFETCH(qint64, endPosition);

        const ReadResult r = readEntry(data, makeEntry("icxx", width, height, depth));
        QVERIFY(r.ok);
        QCOMPARE(r.warnings, QStringList());
        QCOMPARE(r.image.format(), depth == 1 ? QImage::Format_Mono : QImage::Format_Indexed8);
        QCOMPARE(r.image.colorTable(),
            depth == 1       ? ::palette2()
                : depth == 4 ? ::palette16()
                             : ::palette256());
        COMPARE_PIXELS(r.image, expected);
        QCOMPARE(r.position, endPosition);
    }

    // The format of each kind of picture, through the index as a real file has it.
    void formats_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("format");

        QTest::newRow("ICON") << Icns::root({ Icns::block("ICON", Icns::bytes(128)) })
                              << int(QImage::Format_Mono);
        QTest::newRow("icl4") << Icns::root({ Icns::block("icl4", Icns::bytes(512)) })
                              << int(QImage::Format_Indexed8);
        QTest::newRow("icl8") << Icns::root({ Icns::block("icl8", Icns::bytes(1024)) })
                              << int(QImage::Format_Indexed8);
        QTest::newRow("is32") << Icns::root(
            { Icns::block("is32", Icns::hex("FF10FB10FF20FB20FF30FB30")) })
                              << int(QImage::Format_RGB32);
        QTest::newRow("is32 of raw length")
            << Icns::root({ Icns::block("is32", Icns::bytes(1024)) }) << int(QImage::Format_RGB32);
    }

    void formats()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, format);
        const ReadResult r = readPicture(file);
        QVERIFY(r.ok);
        QCOMPARE(r.warnings, QStringList());
        QCOMPARE(int(r.image.format()), format);
        QVERIFY(!r.image.hasAlphaChannel());
    }

    void raw24_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QImage>("expected");

        QTest::newRow("2x1") << 2 << 1 << Icns::hex("1020304050607080")
                             << pixels(2, 1, { 0xff102030, 0xff506070 });
        // Past the end of the device the bytes read as zero.
        QTest::newRow("2x2, cut short")
            << 2 << 2 << Icns::hex("A1B2C3D4E5F60718293A")
            << pixels(2, 2, { 0xffa1b2c3, 0xffe5f607, 0xff293a00, Black });
    }

    void raw24()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QByteArray, data);
        QFETCH(QImage, expected);
        const ReadResult r = readEntry(data, makeEntry("it32", width, height, 32));
        QVERIFY(r.ok);
        QCOMPARE(r.image.format(), QImage::Format_RGB32);
        COMPARE_PIXELS(r.image, expected);
        QCOMPARE(r.position, qMin<qint64>(data.size(), width * height * 4));
    }

    // A raw 128x128 "it32" through the index: four bytes a pixel, the fourth unused.
    void raw24ThroughTheIndex()
    {
        QByteArray data;
        for (int p = 0; p < 128 * 128; ++p)
            data += Icns::concat({ QByteArray(1, char(p)), QByteArray(1, char(p >> 4)),
                QByteArray(1, char(255 - p)), QByteArray(1, char(0x5a)) });
        const ReadResult r = readPicture(Icns::root({ Icns::block("it32", data) }));
        QVERIFY(r.ok);
        COMPARE_PIXELS(r.image, pixelsOf(128, 128, [](int p) {
            return qRgb(p & 255, (p >> 4) & 255, (255 - p) & 255);
        }));
    }

    void runLength_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QImage>("expected");
        QTest::addColumn<qint64>("endPosition");

        // Red: a literal run over both rows; green: one repeat of 6 (0x83); blue: two
        // repeats of 3 (0x80), the second starting the second row.
        const QByteArray planes = Icns::hex("05 112233445566 83 A0 80 0B 80 0C");
        const QImage planesImage = pixels(
            3, 2, { 0xff11a00b, 0xff22a00b, 0xff33a00b, 0xff44a00c, 0xff55a00c, 0xff66a00c });
        QTest::newRow("no lead-in")
            << QByteArray("is32") << 3 << 2 << planes << planesImage << qint64(planes.size());
        // Only the 128-pixel group has the four-byte lead-in, there when the first byte
        // is 0; only that byte is looked at.
        QTest::newRow("it32 without lead-in")
            << QByteArray("it32") << 3 << 2 << planes << planesImage << qint64(planes.size());
        QTest::newRow("it32 lead-in of zeros")
            << QByteArray("it32") << 3 << 2 << Icns::hex("00000000") + planes << planesImage
            << qint64(planes.size() + 4);
        QTest::newRow("it32 lead-in starting with a zero")
            << QByteArray("it32") << 3 << 2 << Icns::hex("00112233") + planes << planesImage
            << qint64(planes.size() + 4);
        // In the other groups a first byte of 0 heads a literal run of one value, as in
        // real files: red FF, then a repeat of 7 (0x84) that stops at the plane's end.
        const QByteArray literalFirst = Icns::hex("00 FF 84 18 83 B0 80 C0 80 C1");
        const QImage literalFirstImage = pixels(
            3, 2, { 0xffffb0c0, 0xff18b0c0, 0xff18b0c0, 0xff18b0c1, 0xff18b0c1, 0xff18b0c1 });
        for (const char *type : { "is32", "il32", "ih32" })
            QTest::addRow("%s starting with a literal run of one", type) << QByteArray(
                type) << 3 << 2 << literalFirst << literalFirstImage << qint64(literalFirst.size());
        // Four zero bytes are two literal runs of one 0 each.
        QTest::newRow("is32 starting with four zero bytes")
            << QByteArray("is32") << 3 << 2 << Icns::hex("0000 0000 03 A1A2A3A4 83 B0 80 C0 80 C1")
            << pixels(
                   3, 2, { 0xff00b0c0, 0xff00b0c0, 0xffa1b0c0, 0xffa2b0c1, 0xffa3b0c1, 0xffa4b0c1 })
            << qint64(15);

        // A literal run of 10 begins 4 pixels before the end of the red plane: its 5th
        // value byte (0x85) is the green plane's first header, a repeat of 8 that stops
        // at the plane's end; its other values are blue's header and values.
        QTest::newRow("literal run past the plane's end")
            << QByteArray("is32") << 3 << 2
            << Icns::hex("01 1011 09 12131415 85 E0 05 313233343536 77")
            << pixels(
                   3, 2, { 0xff10e031, 0xff11e032, 0xff12e033, 0xff13e034, 0xff14e035, 0xff15e036 })
            << qint64(17);
        // A repeat run longer than the plane stops there too.
        QTest::newRow("repeat run past the plane's end")
            << QByteArray("is32") << 3 << 2 << Icns::hex("FF40 FF50 FF60 AA")
            << pixelsOf(3, 2, [](int) { return 0xff405060; }) << qint64(6);

        // 16x16 planes: red two literal runs of 128 (0x7F), green the repeats of 130
        // and 126 (0xFF, 0xFB), blue a repeat of 3 (0x80), a literal of 1 (0x00), a
        // repeat of 130 and one of 122 (0xF7).
        QByteArray big = Icns::hex("7F");
        for (int i = 0; i < 128; ++i)
            big += char(i);
        big += Icns::hex("7F");
        for (int i = 128; i < 256; ++i)
            big += char(i);
        big += Icns::hex("FF 77 FB 88 80 01 00 02 FF 03 F7 04");
        QTest::newRow("every kind of header") << QByteArray(
            "is32") << 16 << 16 << big << pixelsOf(16, 16, [](int p) {
            const int blue = p < 3 ? 1 : p < 4 ? 2 : p < 134 ? 3 : 4;
            return qRgb(p, p < 130 ? 0x77 : 0x88, blue);
        }) << qint64(big.size());

        // The file ends in the green plane: the green repeat of 4 is complete, the rest
        // of green and all of blue are never reached and stay 0.
        QTest::newRow("device ends between runs")
            << QByteArray("is32") << 3 << 2 << Icns::hex("05 A1A2A3A4A5A6 81 B0")
            << pixels(
                   3, 2, { 0xffa1b000, 0xffa2b000, 0xffa3b000, 0xffa4b000, 0xffa50000, 0xffa60000 })
            << qint64(9);
        // Inside a literal run: the missing values read as 0.
        QTest::newRow("device ends inside a run")
            << QByteArray("is32") << 3 << 2 << Icns::hex("05 C1C2")
            << pixels(3, 2, { 0xffc10000, 0xffc20000, Black, Black, Black, Black }) << qint64(3);
        // A repeat header is the last byte: its value reads as 0.
        QTest::newRow("device ends after a header")
            << QByteArray("is32") << 3 << 2 << Icns::hex("05 010203040506 FF")
            << pixels(
                   3, 2, { 0xff010000, 0xff020000, 0xff030000, 0xff040000, 0xff050000, 0xff060000 })
            << qint64(8);
    }

    void runLength()
    {
        QFETCH(QByteArray, type);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QByteArray, data);
        QFETCH(QImage, expected);
        QFETCH(qint64, endPosition);
        const ReadResult r = readEntry(data,
            makeEntry(type, width, height, 32, IconEntry::HoldsImage, IconEntry::FormatRle24));
        QVERIFY(r.ok);
        QCOMPARE(r.warnings, QStringList());
        QCOMPARE(r.image.format(), QImage::Format_RGB32);
        COMPARE_PIXELS(r.image, expected);
        QCOMPARE(r.position, endPosition);
    }

    // ARGB pictures: "ARGB", then the alpha, red, green and blue planes in the run
    // coding of the 24-bit pictures, with no lead-in. Pixels no run reaches stay
    // transparent.
    void argb_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QImage>("expected");
        QTest::addColumn<qint64>("endPosition");

        // Alpha a literal run of 6; red a repeat of 6; green a literal of 2, a repeat of
        // 3 across the row's end and a literal of 1; blue two repeats of 3.
        QTest::newRow("every plane, runs across rows")
            << "ARGB" + Icns::hex("05 102030405060 83AA 01B1B2 80B3 00B4 80C1 80C2")
            << pixels(
                   3, 2, { 0x10aab1c1, 0x20aab2c1, 0x30aab3c1, 0x40aab3c2, 0x50aab3c2, 0x60aab4c2 })
            << qint64(24);
        // A first plane byte of 0 is a literal run of one, not a lead-in.
        QTest::newRow("no lead-in")
            << "ARGB" + Icns::hex("00FF 8480 8301 8302 8303")
            << pixels(
                   3, 2, { 0xff010203, 0x80010203, 0x80010203, 0x80010203, 0x80010203, 0x80010203 })
            << qint64(14);
        // A literal run of 10 begins the 6-pixel alpha plane: its 7th value byte is the
        // red plane's header, a repeat of 8 that stops at the plane's end.
        QTest::newRow("planes ending mid-run")
            << "ARGB" + Icns::hex("09 111213141516 8521 8531 8541 99")
            << pixels(
                   3, 2, { 0x11213141, 0x12213141, 0x13213141, 0x14213141, 0x15213141, 0x16213141 })
            << qint64(17);
        QTest::newRow("file ends in the red plane")
            << "ARGB" + Icns::hex("85FF 02A1A2A3")
            << pixels(
                   3, 2, { 0xffa10000, 0xffa20000, 0xffa30000, 0xff000000, 0xff000000, 0xff000000 })
            << qint64(10);
        QTest::newRow("file ends in the alpha plane")
            << "ARGB" + Icns::hex("014050") << pixels(3, 2, { 0x40000000, 0x50000000, 0, 0, 0, 0 })
            << qint64(7);
        QTest::newRow("file ends inside a run")
            << "ARGB" + Icns::hex("0540") << pixels(3, 2, { 0x40000000, 0, 0, 0, 0, 0 })
            << qint64(6);
        QTest::newRow("signature alone")
            << QByteArray("ARGB") << pixels(3, 2, { 0, 0, 0, 0, 0, 0 }) << qint64(4);
    }
    void argb()
    {
        QFETCH(QByteArray, data);
        QFETCH(QImage, expected);
        QFETCH(qint64, endPosition);
        const ReadResult r = readEntry(
            data, makeEntry("ic04", 3, 2, 32, IconEntry::HoldsImage, IconEntry::FormatArgb));
        QVERIFY(r.ok);
        QCOMPARE(r.warnings, QStringList());
        QCOMPARE(r.image.format(), QImage::Format_ARGB32);
        COMPARE_PIXELS(r.image, expected);
        QCOMPARE(r.position, endPosition);
    }

    // Through the index: the side comes from the type code, and the 8-bit mask of that
    // size does not apply, since the picture carries its own alpha.
    void argbThroughTheIndex()
    {
        const QByteArray planes = Icns::hex("FF80 FB80 FF11 FB11 FF22 FB22 FF33 FB33");
        const ReadResult r = readPicture(Icns::root(
            { Icns::block("ic04", "ARGB" + planes), Icns::block("s8mk", Icns::filled(256, 0)) }));
        QVERIFY(r.ok);
        QCOMPARE(r.warnings, QStringList());
        QCOMPARE(r.image.format(), QImage::Format_ARGB32);
        COMPARE_PIXELS(
            r.image, pixelsOf(16, 16, [](int) { return qRgba(0x11, 0x22, 0x33, 0x80); }));
    }

    // Pixels that no run reaches, because the file ends early, are opaque black.
    void runLengthUnreachedPixelsAreBlack()
    {
        const ReadResult r = readEntry(Icns::hex("FF 99"),
            makeEntry("it32", 128, 128, 32, IconEntry::HoldsImage, IconEntry::FormatRle24));
        QVERIFY(r.ok);
        COMPARE_PIXELS(
            r.image, pixelsOf(128, 128, [](int p) { return p < 130 ? 0xff990000 : Black; }));
    }

    // The device ends before a run-length payload starts, at its very first byte.
    void runLengthWithNothingToRead()
    {
        IconEntry e
            = makeEntry("is32", 16, 16, 32, IconEntry::HoldsImage, IconEntry::FormatRle24, 4);
        const ReadResult r = readEntry(Icns::bytes(4), e);
        QVERIFY(!r.ok);
        QVERIFY(r.image.isNull());
        QCOMPARE(r.warnings, QStringList());
    }

    // QImageReader::size() and imageFormat() know a picture before it is decoded: from
    // the index for pixel pictures (ARGB32 wherever a usable mask is found), from the
    // header for streams. Where read gives a picture, they match it.
    void optionsBeforeDecoding_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("index");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("format");

        const QSize s16(16, 16), s32(32, 32);
        const QByteArray is32 = Icns::block("is32", Icns::hex("FFFFFB FF") + Icns::filled(694, 0));
        QTest::newRow("24-bit, no mask")
            << Icns::root({ is32 }) << 0 << s16 << int(QImage::Format_RGB32);
        QTest::newRow("24-bit, 8-bit mask")
            << Icns::root({ is32, Icns::block("s8mk", Icns::filled(256, 7)) }) << 0 << s16
            << int(QImage::Format_ARGB32);
        QTest::newRow("8-bit, no mask") << Icns::root({ Icns::block("icl8", Icns::bytes(1024)) })
                                        << 0 << s32 << int(QImage::Format_Indexed8);
        QTest::newRow("8-bit, 1-bit mask") << Icns::root(
            { Icns::block("icl8", Icns::bytes(1024)), Icns::block("ICN#", Icns::bytes(256)) })
                                           << 0 << s32 << int(QImage::Format_ARGB32);
        QTest::newRow("1-bit, no mask") << Icns::root({ Icns::block("ICON", Icns::bytes(128)) })
                                        << 0 << s32 << int(QImage::Format_Mono);
        QTest::newRow("1-bit picture and mask")
            << Icns::root({ Icns::block("ICN#", Icns::bytes(256)) }) << 0 << s32
            << int(QImage::Format_ARGB32);
        // A mask of a depth no mask has is refused when read: the picture stays opaque.
        QTest::newRow("4-bit picture-and-mask length")
            << Icns::root({ Icns::block("icl4", Icns::bytes(1024)) }) << 0 << s32
            << int(QImage::Format_Indexed8);
        QTest::newRow("PNG") << Icns::root({ Icns::block("ic07", Icns::png(40, 30)) }) << 0
                             << QSize(40, 30) << int(QImage::Format_ARGB32);
        QTest::newRow("PNG header only")
            << Icns::root({ Icns::block("ic10", pngHeaderOnly(3000, 2000)) }) << 0
            << QSize(3000, 2000) << int(QImage::Format_ARGB32);
        QTest::newRow("PNG without its header") << Icns::root(
            { Icns::block("ic07", Icns::hex("89504E470D0A1A0A0000000D") + Icns::bytes(20)) })
                                                << 0 << QSize() << int(QImage::Format_Invalid);
        QTest::newRow("unsupported depth")
            << Icns::root({ Icns::block("ic07", Icns::bytes(14336)) }) << 0 << QSize(128, 128)
            << int(QImage::Format_Invalid);
    }

    void optionsBeforeDecoding()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, index);
        QFETCH(QSize, size);
        QFETCH(int, format);
        QBuffer device(&file);
        QVERIFY(device.open(QIODevice::ReadOnly));
        QImageReader reader(&device, "icns");
        QVERIFY(reader.jumpToImage(index));
        QCOMPARE(reader.size(), size);
        QCOMPARE(int(reader.imageFormat()), format);
        MessageLog log;
        const QImage image = reader.read();
        if (!image.isNull()) {
            QCOMPARE(image.size(), size);
            QCOMPARE(int(image.format()), format);
        }
    }

    void readTwiceGivesTheSamePicture()
    {
        BufferHandler h(Icns::root(
            { Icns::block("ICN#", Icns::bytes(256)), Icns::block("icl8", Icns::bytes(1024)) }));
        QVERIFY(h.handler.jumpToImage(1));
        QImage first, second;
        QVERIFY(h.handler.read(&first));
        QVERIFY(h.handler.read(&second));
        QCOMPARE(h.handler.currentImageNumber(), 1);
        COMPARE_PIXELS(second, first);
        QCOMPARE(second.format(), first.format());
    }
};

QTEST_GUILESS_MAIN(DecodeTest)
#include "tst_decode.moc"
