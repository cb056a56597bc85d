// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// Masks: which mask entry serves a picture, where its bits lie, and the alpha channel
// that a classic picture gets from it.

#include "decode.h"
#include "decodesupport.h"

Q_DECLARE_METATYPE(IconEntry)

namespace {

// A masked picture keeps its own colour in every pixel, whatever the mask's alpha.
QRgb withAlpha(QRgb colour, int alpha)
{
    return qRgba(qRed(colour), qGreen(colour), qBlue(colour), alpha);
}

// Under a 1-bit mask: opaque or fully transparent.
QRgb masked(QRgb colour, bool opaque)
{
    return withAlpha(colour, opaque ? 255 : 0);
}

bool bitOf(const QByteArray &bits, int p)
{
    return quint8(bits.at(p / 8)) & (0x80 >> (p % 8));
}

// A run-length 16x16 picture of one colour whose channels are 0 or 255.
QByteArray rleSolid(quint8 red, quint8 green, quint8 blue)
{
    QByteArray out;
    for (quint8 v : { red, green, blue })
        out += Icns::concat(
            { Icns::hex("FF"), QByteArray(1, char(v)), Icns::hex("FB"), QByteArray(1, char(v)) });
    return out;
}

const QByteArray pattern1bit = Icns::hex("F0E1D2C3B4A59687"
                                         "78695A4B3C2D1E0F"
                                         "0123456789ABCDEF");

QByteArray bitsPattern(int n)
{
    QByteArray out;
    while (out.size() < n)
        out += pattern1bit;
    return out.left(n);
}

} // namespace

class MaskTest : public QObject
{
    Q_OBJECT

private slots:
    void findMask_data()
    {
        QTest::addColumn<IconEntry>("icon");
        QTest::addColumn<QVector<IconEntry>>("masks");
        QTest::addColumn<int>("expected"); // index in masks, -1 for the icon itself

        const quint32 odrp = osType("odrp");
        const IconEntry is32 = makeEntry("is32", 16, 16, 32);
        const IconEntry s8mk = makeEntry("s8mk", 16, 16, 8, IconEntry::HoldsMask);
        const IconEntry ics1 = makeEntry("ics#", 16, 16, 1, 3);
        QTest::newRow("8-bit mask for 32-bit") << is32 << QVector<IconEntry> { ics1, s8mk } << 1;
        QTest::newRow("1-bit mask for 8-bit")
            << makeEntry("ics8", 16, 16, 8) << QVector<IconEntry> { s8mk, ics1 } << 1;
        QTest::newRow("1-bit mask for 4-bit")
            << makeEntry("ics4", 16, 16, 4) << QVector<IconEntry> { s8mk, ics1 } << 1;
        QTest::newRow("1-bit mask for 1-bit") << ics1 << QVector<IconEntry> { ics1 } << 0;
        QTest::newRow("no masks") << is32 << QVector<IconEntry>() << -1;
        QTest::newRow("only other sizes") << is32
                                          << QVector<IconEntry> { makeEntry("l8mk", 32, 32, 8, 2),
                                                 makeEntry("x8mk", 16, 12, 8, 2) }
                                          << -1;
        QTest::newRow("width and height both count")
            << makeEntry("xxxx", 12, 16, 1)
            << QVector<IconEntry> { makeEntry("icm#", 16, 12, 1, 3),
                   makeEntry("yyy#", 12, 16, 1, 2) }
            << 1;
        QTest::newRow("mask in a variant, picture at top level")
            << is32 << QVector<IconEntry> { makeEntry("s8mk", 16, 16, 8, 2, 1, 0, odrp) } << -1;
        QTest::newRow("picture in a variant")
            << makeEntry("is32", 16, 16, 32, 1, 2, 0, odrp)
            << QVector<IconEntry> { s8mk, makeEntry("s8mk", 16, 16, 8, 2, 1, 0, odrp) } << 1;
        QTest::newRow("first match wins")
            << is32 << QVector<IconEntry> { makeEntry("abmk", 16, 16, 8, 2, 1, 100), s8mk } << 0;
        // Type code, flags and format are not looked at.
        QTest::newRow("any code and flags")
            << is32 << QVector<IconEntry> { makeEntry("zzzz", 16, 16, 8, 1, 2) } << 0;
    }

    void findMask()
    {
        QFETCH(IconEntry, icon);
        QFETCH(QVector<IconEntry>, masks);
        QFETCH(int, expected);
        IconIndex index;
        index.masks = masks;
        const IconEntry &found = maskFor(index, icon);
        const IconEntry *want = expected < 0 ? &icon : &index.masks.at(expected);
        QCOMPARE(&found, want);
    }

    // Whole files through the index: the picture at `index` with the mask it finds.
    void maskedThroughTheIndex_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("index");
        QTest::addColumn<QImage>("expected");
        QTest::addColumn<bool>("masked");
        QTest::addColumn<QStringList>("warnings");

        // 16384 alpha values pixel for pixel; masks of another variant and size, and
        // an all-opaque one found later, are passed over.
        QByteArray t8mk;
        for (int p = 0; p < 128 * 128; ++p)
            t8mk += char((p * 7) % 256);
        QByteArray it32 = Icns::hex("00000000");
        for (quint8 v : { 0xff, 0x00, 0xff }) {
            for (int run = 0; run < 126; ++run)
                it32 += Icns::concat({ Icns::hex("FF"), QByteArray(1, char(v)) });
            it32 += Icns::concat({ Icns::hex("81"), QByteArray(1, char(v)) }); // 4
        }
        QTest::newRow("it32 with t8mk")
            << Icns::root(
                   { Icns::container("odrp", { Icns::block("t8mk", Icns::filled(16384, 0)) }),
                       Icns::block("s8mk", Icns::filled(256, 0)), Icns::block("it32", it32),
                       Icns::block("t8mk", t8mk), Icns::block("t8mk", Icns::filled(16384, 255)) })
            << 0 << pixelsOf(128, 128, [](int p) { return withAlpha(0xffff00ff, (p * 7) % 256); })
            << true << QStringList();
        QTest::newRow("is32, masks of other sizes and variants only")
            << Icns::root({ Icns::container("odrp", { Icns::block("s8mk", Icns::filled(256, 0)) }),
                   Icns::block("l8mk", Icns::filled(1024, 0)),
                   Icns::block("is32", rleSolid(0, 255, 0)),
                   Icns::block("ics#", Icns::filled(64, 0)) })
            << 0 << pixelsOf(16, 16, [](int) { return 0xff00ff00; }) << false << QStringList();

        // The mask half of "ICN#" starts 128 bytes into its payload.
        const QByteArray icnMask = bitsPattern(128);
        const QByteArray icn = Icns::filled(128, 0xff) + icnMask;
        QTest::newRow("icl8 with ICN#")
            << Icns::root({ Icns::block("icl8", Icns::bytes(1024)), Icns::block("ICN#", icn) }) << 0
            << pixelsOf(32, 32,
                   [&](int p) { return masked(::palette256().at(p % 256), bitOf(icnMask, p)); })
            << true << QStringList();
        QTest::newRow("ICN# on its own")
            << Icns::root({ Icns::block("ICN#", icn) }) << 0
            << pixelsOf(32, 32, [&](int p) { return masked(0xff000000, bitOf(icnMask, p)); })
            << true << QStringList();
        // The mini "icm#" holds 24 bytes of picture, then 24 of mask.
        const QByteArray miniMask = bitsPattern(24);
        QTest::newRow("icm4 with icm#")
            << Icns::root({ Icns::block("icm#", Icns::filled(24, 0) + miniMask),
                   Icns::block("icm4", Icns::bytes(96)) })
            << 1
            << pixelsOf(16, 12,
                   [&](int p) {
                       const int index = p % 2 ? (p / 2) & 15 : (p / 2) >> 4;
                       return masked(::palette16().at(index), bitOf(miniMask, p));
                   })
            << true << QStringList();

        // An 8-bit picture-and-mask block (two 16x16 squares) serves a 32-bit picture:
        // its mask half starts 256 bytes in.
        QByteArray alpha8;
        for (int p = 0; p < 256; ++p)
            alpha8 += char(255 - p);
        const QByteArray is32AndIcs8 = Icns::root({ Icns::block("is32", rleSolid(0, 255, 255)),
            Icns::block("ics8", Icns::bytes(256) + alpha8) });
        QTest::newRow("is32 with an 8-bit picture-and-mask block")
            << is32AndIcs8 << 0
            << pixelsOf(16, 16, [](int p) { return withAlpha(0xff00ffff, 255 - p); }) << true
            << QStringList();
        // Run-length planes that stop early, at the end of the file: the red one whole,
        // the green one after 130 pixels, no blue one. The pixels keep the mask's alpha
        // all the same.
        QTest::newRow("is32 cut short, with s8mk")
            << Icns::root({ Icns::block("s8mk", alpha8),
                   Icns::block("is32", Icns::hex("FFFF FBFF FF00")) })
            << 0 << pixelsOf(16, 16, [](int p) { return withAlpha(0xffff0000, 255 - p); }) << true
            << QStringList();
        // That block is an 8-bit picture too, under its own 8-bit mask.
        QTest::newRow("8-bit picture-and-mask block on its own")
            << is32AndIcs8 << 1
            << pixelsOf(16, 16, [](int p) { return withAlpha(::palette256().at(p), 255 - p); })
            << true << QStringList();

        // A variant's pictures take the variant's masks, top-level pictures the
        // top-level ones: the top-level ics# is all transparent, the variant's opaque.
        const QByteArray variantFile = Icns::root({ Icns::block("ics#", Icns::filled(64, 0)),
            Icns::block("ics4", Icns::filled(128, 0x33)),
            Icns::container("odrp",
                { Icns::block("ics8", Icns::filled(256, 0x23)),
                    Icns::block("ics#", Icns::filled(32, 0) + Icns::filled(32, 0xff)) }) });
        QTest::newRow("top-level picture, top-level mask")
            << variantFile << 1
            << pixelsOf(16, 16, [](int) { return masked(::palette16().at(3), false); }) << true
            << QStringList();
        QTest::newRow("variant picture, variant mask")
            << variantFile << 2 << pixelsOf(16, 16, [](int) { return ::palette256().at(0x23); })
            << true << QStringList();

        // Two mask-only "ICN#" blocks (128 bytes, one square): the first one counts.
        const QByteArray firstMask = bitsPattern(128);
        QTest::newRow("first of two masks")
            << Icns::root(
                   { Icns::block("ICN#", firstMask), Icns::block("ICN#", Icns::filled(128, 0xff)),
                       Icns::block("ICON", Icns::filled(128, 0xff)) })
            << 0 << pixelsOf(32, 32, [&](int p) { return masked(0xff000000, bitOf(firstMask, p)); })
            << true << QStringList();

        // Picture-and-mask entries of a depth no mask has: the entry is its own mask
        // and is refused as one.
        QTest::newRow("icl4 of picture-and-mask length")
            << Icns::root({ Icns::block("icl4", Icns::filled(1024, 0x12)) }) << 0
            << pixelsOf(32, 32, [](int p) { return ::palette16().at(p % 2 ? 2 : 1); }) << false
            << QStringList { QString::asprintf(IcnsWarning::MaskDepth, 4u, "icl4") };
        QTest::newRow("ic32 of picture-and-mask length")
            << Icns::root({ Icns::block("ic32", Icns::filled(2048, 0x40)) }) << 0
            << pixelsOf(16, 16, [](int) { return 0xff404040; }) << false
            << QStringList { QString::asprintf(IcnsWarning::MaskDepth, 32u, "ic32") };
    }

    void maskedThroughTheIndex()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, index);
        QFETCH(QImage, expected);
        QFETCH(bool, masked);
        QFETCH(QStringList, warnings);
        const ReadResult r = readPicture(file, index);
        QVERIFY(r.ok);
        QCOMPARE(r.warnings, warnings);
        QCOMPARE(r.image.hasAlphaChannel(), masked);
        if (masked)
            QCOMPARE(r.image.format(), QImage::Format_ARGB32);
        COMPARE_PIXELS(r.image, expected);
    }

    // Masked pictures come back as ARGB32 with the stored colour in every pixel and the
    // mask value as alpha, however low: nothing is premultiplied away. Each picture is
    // 4 x 1 with the alphas 1, 2, 3 and 127 (8-bit masks) or 255, 0, 255, 0 (1-bit).
    void exactColours_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<IconEntry>("picture");
        QTest::addColumn<QVector<IconEntry>>("masks");
        QTest::addColumn<QImage>("expected");

        const QVector<QRgb> colours { qRgb(208, 208, 208), qRgb(0x12, 0x34, 0x56),
            qRgb(255, 255, 255), qRgb(1, 2, 3) };
        const QByteArray lowAlpha = Icns::hex("0102037F");
        auto expected = [&](const QVector<QRgb> &rgb, const QVector<int> &alpha) {
            return pixelsOf(4, 1, [&](int p) { return withAlpha(rgb.at(p), alpha.at(p)); });
        };
        const QVector<int> low { 1, 2, 3, 127 };
        const IconEntry mask8 = makeEntry("xxmk", 4, 1, 8, IconEntry::HoldsMask, 1, 16);

        QByteArray raw;
        for (QRgb c : colours)
            raw += Icns::concat({ QByteArray(1, char(qRed(c))), QByteArray(1, char(qGreen(c))),
                QByteArray(1, char(qBlue(c))), Icns::hex("EE") });
        QTest::newRow("24-bit raw, 8-bit mask")
            << raw + lowAlpha << makeEntry("xx32", 4, 1, 32) << QVector<IconEntry> { mask8 }
            << expected(colours, low);

        // Three planes, each one literal run of four values, then the mask.
        QByteArray planes;
        for (int shift : { 16, 8, 0 }) {
            planes += Icns::hex("03");
            for (QRgb c : colours)
                planes += char(c >> shift);
        }
        QTest::newRow("24-bit run-length, 8-bit mask")
            << planes + lowAlpha
            << makeEntry("xx32", 4, 1, 32, IconEntry::HoldsImage, IconEntry::FormatRle24)
            << QVector<IconEntry> { makeEntry("xxmk", 4, 1, 8, IconEntry::HoldsMask, 1, 15) }
            << expected(colours, low);

        // An 8-bit picture-and-mask entry is its own mask: indices, then alphas.
        const QByteArray indices = Icns::hex("00 17 D7 FE");
        QVector<QRgb> fromTable;
        for (char i : indices)
            fromTable.append(::palette256().at(quint8(i)));
        QTest::newRow("8-bit indexed, its own 8-bit mask")
            << indices + lowAlpha << makeEntry("xxx8", 4, 1, 8, 3) << QVector<IconEntry>()
            << expected(fromTable, low);

        QTest::newRow("8-bit indexed, 1-bit mask")
            << indices + Icns::hex("A0") << makeEntry("xxx8", 4, 1, 8)
            << QVector<IconEntry> { makeEntry("xxx#", 4, 1, 1, IconEntry::HoldsMask, 1, 4) }
            << expected(fromTable, { 255, 0, 255, 0 });
        QTest::newRow("4-bit indexed, 1-bit mask")
            << Icns::hex("3C 5F A0") << makeEntry("xxx4", 4, 1, 4)
            << QVector<IconEntry> { makeEntry("xxx#", 4, 1, 1, IconEntry::HoldsMask, 1, 2) }
            << expected({ ::palette16().at(3), ::palette16().at(12), ::palette16().at(5),
                            ::palette16().at(15) },
                   { 255, 0, 255, 0 });

        // The device ends inside the picture, its mask lying before it: the missing
        // pixels take index 0 or black, each with its own alpha, and a pixel cut off
        // keeps the bytes it has.
        QTest::newRow("8-bit indexed cut short, 1-bit mask before it")
            << Icns::hex("A0 17D7") << makeEntry("xxx8", 4, 1, 8, IconEntry::HoldsImage, 1, 1)
            << QVector<IconEntry> { makeEntry("xxx#", 4, 1, 1, IconEntry::HoldsMask, 1, 0) }
            << expected(
                   { fromTable.at(1), fromTable.at(2), ::palette256().at(0), ::palette256().at(0) },
                   { 255, 0, 255, 0 });
        QTest::newRow("24-bit raw cut short, 8-bit mask before it")
            << lowAlpha + Icns::hex("D0D0D0EE 1234")
            << makeEntry("xx32", 4, 1, 32, IconEntry::HoldsImage, 1, 4)
            << QVector<IconEntry> { makeEntry("xxmk", 4, 1, 8, IconEntry::HoldsMask, 1, 0) }
            << expected(
                   { qRgb(208, 208, 208), qRgb(0x12, 0x34, 0), qRgb(0, 0, 0), qRgb(0, 0, 0) }, low);
    }

    void exactColours()
    {
        QFETCH(QByteArray, data);
        QFETCH(IconEntry, picture);
        QFETCH(QVector<IconEntry>, masks);
        QFETCH(QImage, expected);
        const ReadResult r = readEntry(data, picture, masks);
        QVERIFY(r.ok);
        QCOMPARE(r.warnings, QStringList());
        QCOMPARE(r.image.format(), QImage::Format_ARGB32);
        COMPARE_PIXELS(r.image, expected);
    }

    // After the mask the device goes back to where the picture's data ended.
    void positionAfterAMaskedRead_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("index");
        QTest::addColumn<qint64>("expected");

        const QByteArray is32 = rleSolid(255, 0, 0);
        // root 8, s8mk header 8 + 256, is32 header 8: the runs start at 280.
        QTest::newRow("mask before the picture")
            << Icns::root({ Icns::block("s8mk", Icns::filled(256, 9)), Icns::block("is32", is32),
                   Icns::block("icnV", "abcd") })
            << 0 << qint64(280 + is32.size());
        QTest::newRow("mask after the picture")
            << Icns::root({ Icns::block("is32", is32), Icns::block("s8mk", Icns::filled(256, 9)) })
            << 0 << qint64(16 + is32.size());
        // ICN# (8 + 256) and the icl8 header: its 1024 bytes start at 280.
        QTest::newRow("mask in a combined block") << Icns::root(
            { Icns::block("ICN#", Icns::bytes(256)), Icns::block("icl8", Icns::bytes(1024)) })
                                                  << 1 << qint64(280 + 1024);
        QTest::newRow("combined block masking itself") << Icns::root(
            { Icns::block("ICN#", Icns::bytes(256)), Icns::block("icl8", Icns::bytes(1024)) })
                                                       << 0 << qint64(16 + 128);
    }

    void positionAfterAMaskedRead()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, index);
        QFETCH(qint64, expected);
        const ReadResult r = readPicture(file, index);
        QVERIFY(r.ok);
        QVERIFY(r.image.hasAlphaChannel());
        QCOMPARE(r.position, expected);
    }

    // A 1-bit mask of 5x3 takes 15 bits of two bytes, running on across rows; the
    // device then stands after the picture's 15 bytes, not after the mask's two.
    void oddSizedMask()
    {
        const QByteArray picture = Icns::hex("00 01 05 06 23 24 D6 D7 E1 E2 EB EC F5 F6 FF");
        const QByteArray maskBits = Icns::hex("A55A");
        const ReadResult r
            = readEntry(picture + maskBits + Icns::hex("FFFF"), makeEntry("icxx", 5, 3, 8),
                { makeEntry("ic5#", 5, 3, 1, IconEntry::HoldsMask, 1, 15) });
        QVERIFY(r.ok);
        QCOMPARE(r.warnings, QStringList());
        COMPARE_PIXELS(r.image, pixelsOf(5, 3, [&](int p) {
            return masked(::palette256().at(quint8(picture.at(p))), bitOf(maskBits, p));
        }));
        QCOMPARE(r.position, qint64(15));
    }

    // Mask bytes beyond the end of the device read as zero: transparent.
    void maskCutShortByTheEndOfTheDevice()
    {
        const QByteArray picture = Icns::hex("FF00FF00 00FFFF00 FFFF0000 FFFFFF00");
        const ReadResult r = readEntry(picture + Icns::hex("FF80"), makeEntry("xx32", 2, 2, 32),
            { makeEntry("xxmk", 2, 2, 8, IconEntry::HoldsMask, 1, 16) });
        QVERIFY(r.ok);
        COMPARE_PIXELS(r.image,
            pixels(2, 2,
                { 0xffff00ff, withAlpha(0xff00ffff, 0x80), withAlpha(0xffffff00, 0),
                    withAlpha(0xffffffff, 0) }));
        QCOMPARE(r.position, qint64(16));
    }
};

QTEST_GUILESS_MAIN(MaskTest)
#include "tst_mask.moc"
