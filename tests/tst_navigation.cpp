// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// The multi-image interface over the index: image count, jumps, and the sub-type
// option that names the current picture by its type code.

#include "handlersupport.h"
#include "icnsfixture.h"
#include "subtype.h"

namespace {

using Icns::block;
using Icns::root;

const QByteArray ZeroCode("ic\0\0", 4);

// Three pictures: one at top level, one inside a "tile" container, and one whose
// type code ends in two zero bytes.
QByteArray threePictures()
{
    return root({ block("ic07", Icns::png(8, 8)),
        Icns::container("tile", { block("ic08", Icns::png(8, 8)) }),
        block(ZeroCode, Icns::bytes(128)) });
}

QByteArray subType(const VorlixHandler &handler)
{
    return handler.option(QImageIOHandler::SubType).toByteArray();
}

// Answers for the image count and the supported options as a derived class would.
class DerivedHandler : public VorlixHandler
{
public:
    bool supportsOption(ImageOption) const override { return true; }
    int imageCount() const override
    {
        return countOverride < 0 ? VorlixHandler::imageCount() : countOverride;
    }
    int countOverride = -1;
};

} // namespace

class NavigationTest : public QObject
{
    Q_OBJECT

private slots:
    void walkThroughImages()
    {
        BufferHandler h(threePictures());
        VorlixHandler &handler = h.handler;
        MessageLog log;

        // The first question runs the scan: until then the device stays untouched.
        QCOMPARE(h.buffer.pos(), qint64(0));
        QCOMPARE(subType(handler), QByteArray("ic07"));
        QCOMPARE(handler.imageCount(), 3);

        QVERIFY(handler.jumpToNextImage());
        QCOMPARE(subType(handler), QByteArray("tile-ic08"));
        QVERIFY(handler.jumpToNextImage());
        QCOMPARE(subType(handler), ZeroCode); // zero bytes kept: always four per code
        QCOMPARE(subType(handler).size(), 4);

        // No wrap-around at the end; refused jumps change nothing.
        QVERIFY(!handler.jumpToNextImage());
        QCOMPARE(handler.currentImageNumber(), 2);
        QCOMPARE(subType(handler), ZeroCode);
        QVERIFY(!handler.jumpToImage(-1));
        QVERIFY(!handler.jumpToImage(3));
        QVERIFY(!handler.jumpToImage(INT_MAX));
        QCOMPARE(handler.currentImageNumber(), 2);

        QVERIFY(handler.jumpToImage(0));
        QCOMPARE(subType(handler), QByteArray("ic07"));
        QVERIFY(handler.jumpToImage(1));
        QCOMPARE(handler.currentImageNumber(), 1);
        QCOMPARE(log.warnings(), QStringList());
    }

    // Jumps on a fresh handler run the scan themselves.
    void jumpsScan()
    {
        BufferHandler a(threePictures());
        QVERIFY(a.handler.jumpToImage(2));
        QCOMPARE(subType(a.handler), ZeroCode);

        BufferHandler b(threePictures());
        QVERIFY(b.handler.jumpToNextImage());
        QCOMPARE(subType(b.handler), QByteArray("tile-ic08"));
    }

    void subTypesInsideContainers()
    {
        BufferHandler h(root({ Icns::container(
            "odrp", { block("ic07", Icns::png(8, 8)), block("ICN#", Icns::bytes(256)) }) }));
        QCOMPARE(h.handler.imageCount(), 2);
        QCOMPARE(subType(h.handler), QByteArray("odrp-ic07"));
        QVERIFY(h.handler.jumpToNextImage());
        const QByteArray second = subType(h.handler);
        QCOMPARE(second, QByteArray("odrp-ICN#"));
        QCOMPARE(second.size(), 9);
        QCOMPARE(second.at(4), '-');
        // A byte array, not a string.
        QCOMPARE(h.handler.option(QImageIOHandler::SubType).userType(), int(QMetaType::QByteArray));
    }

    // The sub-type's text, joined and split in one place: four characters for a
    // printable container, eight lowercase hex digits otherwise.
    void subTypeText_data()
    {
        QTest::addColumn<quint32>("container");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("text");

        QTest::newRow("top level") << 0u << QByteArray("ic08") << QByteArray("ic08");
        QTest::newRow("zero bytes in the code") << 0u << ZeroCode << ZeroCode;
        QTest::newRow("variant") << osType("odrp") << QByteArray("ICN#") << QByteArray("odrp-ICN#");
        QTest::newRow("selected") << osType("slct") << QByteArray("ic09")
                                  << QByteArray("slct-ic09");
        QTest::newRow("dark appearance")
            << 0xfdd92fa8u << QByteArray("ic09") << QByteArray("fdd92fa8-ic09");
        QTest::newRow("asset compiler's code")
            << 0xfbec7324u << QByteArray("ic14") << QByteArray("fbec7324-ic14");
        QTest::newRow("one control byte")
            << 0x6f647201u << QByteArray("ic07") << QByteArray("6f647201-ic07");
    }
    void subTypeText()
    {
        QFETCH(quint32, container);
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, text);
        QCOMPARE(joinSubType(container, osTypeFromBytes(type)), text);
        quint32 outer = 1, inner = 1;
        QVERIFY(splitSubType(text, &outer, &inner));
        QCOMPARE(outer, container);
        QCOMPARE(inner, osTypeFromBytes(type));
    }

    void notASubType_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("three bytes") << QByteArray("ic0");
        QTest::newRow("no separator") << QByteArray("odrpxICN#");
        QTest::newRow("hex in upper case") << QByteArray("FDD92FA8-ic09");
        QTest::newRow("hex of a printable code") << QByteArray("6f647270-ICN#");
        QTest::newRow("unprintable container as bytes") << QByteArray("\xfd\xd9/\xa8-ic09");
        QTest::newRow("type code 0") << QByteArray("odrp-\0\0\0\0", 9);
    }
    void notASubType()
    {
        QFETCH(QByteArray, text);
        quint32 outer = 7, inner = 7;
        QVERIFY(!splitSubType(text, &outer, &inner));
        QCOMPARE(outer, 7u);
        QCOMPARE(inner, 7u);
    }

    void nothingToNavigate_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("indexed"); // whether the scan succeeded

        QTest::newRow("foreign bytes")
            << QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13) << true;
        QTest::newRow("root only") << root({}) << true;
        // The scan fails after the picture is indexed; none of it is served.
        QTest::newRow("failed scan")
            << Icns::rootWithLength(8, { block("ics#", Icns::bytes(64)), QByteArray(8, '\0') })
            << false;
    }

    void nothingToNavigate()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, indexed);

        BufferHandler h(file);
        MessageLog log; // the scan's own warnings are not the point here
        QCOMPARE(h.handler.imageCount(), 0);
        QCOMPARE(h.handler.canRead(), indexed);
        QVERIFY(!h.handler.jumpToImage(0));
        QVERIFY(!h.handler.jumpToNextImage());
        QVERIFY(!h.handler.option(QImageIOHandler::SubType).isValid());
        QCOMPARE(h.handler.currentImageNumber(), 0);
    }

    // The sub-type, the list of sub-types a picture can be written under, the size, the
    // format and the scaled size are supported; asking for that list, for the scaled
    // size or for anything unsupported never touches the device.
    void otherOptionsNeverScan()
    {
        BufferHandler h(threePictures());
        const QVector<QImageIOHandler::ImageOption> answered { QImageIOHandler::SubType,
            QImageIOHandler::Size, QImageIOHandler::ImageFormat };
        const QVector<QImageIOHandler::ImageOption> withoutDevice {
            QImageIOHandler::SupportedSubTypes, QImageIOHandler::ScaledSize
        };
        // ImageTransformation is the last option both Qt 5 and Qt 6 have.
        for (int i = QImageIOHandler::Size; i <= QImageIOHandler::ImageTransformation; ++i) {
            const auto option = QImageIOHandler::ImageOption(i);
            QCOMPARE(h.handler.supportsOption(option),
                answered.contains(option) || withoutDevice.contains(option));
            if (answered.contains(option))
                continue;
            QCOMPARE(h.handler.option(option).isValid(), withoutDevice.contains(option));
            QCOMPARE(h.buffer.pos(), qint64(0)); // the device untouched: no scan
        }
    }

    // option() and the jumps ask the count and the option support through the virtual
    // operations, so a derived class's answers count.
    void derivedAnswersCount()
    {
        QByteArray bytes = threePictures();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        DerivedHandler handler;
        handler.setDevice(&buffer);

        // Claimed support starts the scan, but only the options answered have a value.
        QVERIFY(!handler.option(QImageIOHandler::Gamma).isValid());
        QVERIFY(buffer.pos() != 0);

        handler.countOverride = 2;
        QVERIFY(handler.jumpToNextImage());
        QVERIFY(!handler.jumpToNextImage());
        QVERIFY(!handler.jumpToImage(2));
        QCOMPARE(subType(handler), QByteArray("tile-ic08"));
        handler.countOverride = 1;
        QVERIFY(!handler.option(QImageIOHandler::SubType).isValid());
        handler.countOverride = 0;
        QVERIFY(!handler.option(QImageIOHandler::SubType).isValid());
    }
};

QTEST_GUILESS_MAIN(NavigationTest)
#include "tst_navigation.moc"
