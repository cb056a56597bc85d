// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// Pictures cut short by the end of the file or of the block that holds them, for
// every kind of payload: the index marks them when it is made, reading refuses them
// with the one warning, and a mask cut short serves no picture.

#include "decodesupport.h"
#include "icnsfixture.h"
#include "picker.h"
#include "picture.h"
#include "warnings.h"

namespace {

QString cutShortWarning(qint64 width, qint64 height, const char *type)
{
    return QString::asprintf(IcnsWarning::CutShort, width, height, type);
}

// The file cut after `keep` bytes, its root length set to what is left: what a copy
// broken off in the middle looks like once a tool has mended the root.
QByteArray cutAfter(const QByteArray &file, int keep)
{
    QByteArray cut = file.left(keep);
    cut.replace(4, 4, Icns::be32(quint32(cut.size())));
    return cut;
}

// 24-bit colour in run coding: every plane one run of 128 and more runs of the rest.
QByteArray runPlanes(int pixels)
{
    QByteArray out;
    for (int plane = 0; plane < 3; ++plane)
        for (int left = pixels; left > 0; left -= 130)
            out += Icns::hex("FF") + char(0x40 + plane);
    return out;
}

} // namespace

class CutShortTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { usePluginFromBuildTree(); }

    void everyPayloadKind_data()
    {
        QTest::addColumn<QByteArray>("whole");
        QTest::addColumn<int>("keep"); // bytes of the file kept
        QTest::addColumn<int>("picture"); // the picture cut short
        QTest::addColumn<QString>("warning");

        const QByteArray argb = "ARGB" + Icns::filled(16 * 16 * 4, 0x11);
        const QByteArray il32 = Icns::root({ Icns::block("il32", runPlanes(32 * 32)) });
        const QByteArray png = Icns::png(128, 128, qRgba(200, 100, 50, 255));
        const QByteArray codestream = Icns::codestreamHeader(256, 256) + Icns::filled(400, 0);
        const QByteArray classic = Icns::root({ Icns::block("ICN#", Icns::filled(256, 0x55)),
            Icns::block("icl4", Icns::filled(512, 0x12)),
            Icns::block("icl8", Icns::filled(1024, 0x34)) });

        QTest::newRow("ARGB") << Icns::root({ Icns::block("ic04", argb) }) << 8 + 8 + 400 << 0
                              << cutShortWarning(16, 16, "ic04");
        QTest::newRow("24-bit run-length")
            << il32 << il32.size() - 3 << 0 << cutShortWarning(32, 32, "il32");
        QTest::newRow("raw 1-bit") << cutAfter(classic, 8 + 8 + 256) << 8 + 8 + 200 << 0
                                   << cutShortWarning(32, 32, "ICN#");
        QTest::newRow("raw 4-bit") << cutAfter(classic, 8 + 264 + 8 + 512) << 8 + 264 + 8 + 100 << 1
                                   << cutShortWarning(32, 32, "icl4");
        QTest::newRow("raw 8-bit")
            << classic << classic.size() - 1 << 2 << cutShortWarning(32, 32, "icl8");
        QTest::newRow("PNG") << Icns::root({ Icns::block("ic07", png) }) << 16 + png.size() - 20
                             << 0 << cutShortWarning(128, 128, "ic07");
        QTest::newRow("PNG cut inside its header") << Icns::root({ Icns::block("ic07", png) })
                                                   << 16 + 20 << 0 << cutShortWarning(0, 0, "ic07");
        QTest::newRow("JPEG 2000 codestream")
            << Icns::root({ Icns::block("ic08", codestream) }) << 16 + codestream.size() - 100 << 0
            << cutShortWarning(256, 256, "ic08");
        QTest::newRow("in a variant container")
            << Icns::root({ Icns::container("odrp", { Icns::block("ic04", argb) }) }) << 16 + 200
            << 0 << cutShortWarning(16, 16, "ic04");
        QTest::newRow("in a nested family")
            << Icns::root({ Icns::block("ic07", png),
                   Icns::container("\xfd\xd9\x2f\xa8", { Icns::block("ic07", png) }) })
            << 16 + png.size() + 16 + png.size() / 2 << 1 << cutShortWarning(128, 128, "ic07");
        // A family under a code of the asset compiler's own is known by the chain of
        // blocks it holds, which the end of the file cuts.
        QTest::newRow("in a nested family of the asset compiler")
            << Icns::root({ Icns::block("ic07", png),
                   Icns::container("\xf2\x29\x92\x8f", { Icns::block("ic07", png) }) })
            << 16 + png.size() + 16 + png.size() / 2 << 1 << cutShortWarning(128, 128, "ic07");
    }

    // The whole file reads; cut, the picture is marked in the index, refused with the
    // warning, and no thumbnail is made of it.
    void everyPayloadKind()
    {
        QFETCH(QByteArray, whole);
        QFETCH(int, keep);
        QFETCH(int, picture);
        QFETCH(QString, warning);

        const IconIndex wholeIndex = indexOf(whole);
        QVERIFY(picture < wholeIndex.icons.size());
        QVERIFY(!wholeIndex.icons.at(picture).cutShort);
        const ReadResult fine = readPicture(whole, picture);
        QVERIFY2(fine.ok || warning.contains("ic08"), qPrintable(fine.warnings.join('\n')));

        const QByteArray cut = cutAfter(whole, keep);
        const IconIndex index = indexOf(cut);
        QCOMPARE(index.icons.size(), wholeIndex.icons.size());
        QVERIFY(index.icons.at(picture).cutShort);
        const ReadResult r = readPicture(cut, picture);
        QVERIFY(!r.ok);
        // A container cut short is told of by the scan as well.
        QCOMPARE(r.warnings.last(), warning);
        QCOMPARE(r.warnings.filter(QStringLiteral("cut short")).size(), 1);

        QBuffer buffer;
        buffer.setData(cut);
        buffer.open(QIODevice::ReadOnly);
        QCOMPARE(pictureProblem(&buffer, index, picture), PictureProblem::CutShort);
        QVERIFY(bestPicture(&buffer, index, QSize(16, 16)) != picture);
    }

    // A mask cut short serves no picture: the picture reads opaque, as without a
    // mask, and the warning names the mask once.
    void maskCutShort()
    {
        const QByteArray il32 = Icns::block("il32", runPlanes(32 * 32));
        const QByteArray whole = Icns::root({ il32, Icns::block("l8mk", Icns::filled(1024, 0)) });
        const ReadResult masked = readPicture(whole);
        QVERIFY(masked.ok);
        QVERIFY(masked.image.hasAlphaChannel());
        QCOMPARE(qAlpha(masked.image.pixel(3, 3)), 0);

        const QByteArray cut = cutAfter(whole, whole.size() - 10);
        const IconIndex index = indexOf(cut);
        QCOMPARE(index.masks.size(), 1);
        QVERIFY(index.masks.first().cutShort);
        QVERIFY(!isMasked(index, index.icons.first()));
        const ReadResult r = readPicture(cut);
        QVERIFY(r.ok);
        QCOMPARE(r.warnings, QStringList { cutShortWarning(32, 32, "l8mk") });
        QVERIFY(!r.image.hasAlphaChannel());
        QCOMPARE(r.image.pixel(3, 3), masked.image.pixel(3, 3) | 0xff000000u);
    }
};

QTEST_GUILESS_MAIN(CutShortTest)
#include "tst_cutshort.moc"
