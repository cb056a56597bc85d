// Writing: one PNG picture of a power-of-two side behind a header and a table of
// contents.

#include "family.h"
#include "handlersupport.h"
#include "icnsfixture.h"

#include <QImageWriter>

namespace {

QImage testImage(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgba(x * 7 % 256, y * 11 % 256, 128, 255));
    return image;
}

QByteArray writeToBuffer(const QImage &image, bool *ok)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    VorlixHandler handler;
    handler.setDevice(&buffer);
    *ok = handler.write(image);
    return bytes;
}

} // namespace

class WriterTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { usePluginFromBuildTree(); }

    void layout_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("side");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<bool>("scaled");

        QTest::newRow("16x16") << QSize(16, 16) << 16 << QByteArray("icp4") << false;
        QTest::newRow("32x32") << QSize(32, 32) << 32 << QByteArray("icp5") << false;
        QTest::newRow("64x64") << QSize(64, 64) << 64 << QByteArray("icp6") << false;
        QTest::newRow("128x128") << QSize(128, 128) << 128 << QByteArray("ic07") << false;
        QTest::newRow("256x256") << QSize(256, 256) << 256 << QByteArray("ic08") << false;
        QTest::newRow("512x512") << QSize(512, 512) << 512 << QByteArray("ic09") << false;
        QTest::newRow("1024x1024") << QSize(1024, 1024) << 1024 << QByteArray("ic10") << false;
        // Squares below 16 are scaled up: "icp4" stands for 16 x 16, and other
        // readers refuse a smaller picture under it.
        QTest::newRow("1x1") << QSize(1, 1) << 16 << QByteArray("icp4") << true;
        QTest::newRow("8x8") << QSize(8, 8) << 16 << QByteArray("icp4") << true;
        QTest::newRow("12x12") << QSize(12, 12) << 16 << QByteArray("icp4") << true;
        QTest::newRow("8x10") << QSize(8, 10) << 16 << QByteArray("icp4") << true;
        QTest::newRow("100x100") << QSize(100, 100) << 64 << QByteArray("icp6") << true;
        QTest::newRow("64x32") << QSize(64, 32) << 32 << QByteArray("icp5") << true;
        QTest::newRow("32x64") << QSize(32, 64) << 32 << QByteArray("icp5") << true;
        QTest::newRow("1000x1000") << QSize(1000, 1000) << 512 << QByteArray("ic09") << true;
        QTest::newRow("1023x1023") << QSize(1023, 1023) << 512 << QByteArray("ic09") << true;
        QTest::newRow("1025x1025") << QSize(1025, 1025) << 1024 << QByteArray("ic10") << true;
        QTest::newRow("2048x2048") << QSize(2048, 2048) << 1024 << QByteArray("ic10") << true;
        QTest::newRow("2000x1500") << QSize(2000, 1500) << 1024 << QByteArray("ic10") << true;
    }

    void layout()
    {
        QFETCH(QSize, size);
        QFETCH(int, side);
        QFETCH(QByteArray, type);
        QFETCH(bool, scaled);

        const QImage image = testImage(size.width(), size.height());
        bool ok = false;
        MessageLog log;
        const QByteArray bytes = writeToBuffer(image, &ok);
        QVERIFY(ok);
        QCOMPARE(log.warnings(), QStringList());

        const QByteArray png = bytes.mid(32);
        const quint32 n = quint32(png.size());
        QCOMPARE(bytes.left(32),
            Icns::concat({ Icns::header("icns", n + 32), Icns::header("TOC ", 16),
                Icns::header(type, n + 8), Icns::header(type, n + 8) }));

        QImage decoded;
        QVERIFY(decoded.loadFromData(png, "png"));
        QCOMPARE(decoded.size(), QSize(side, side));
        if (!scaled)
            COMPARE_PIXELS(decoded.convertToFormat(QImage::Format_ARGB32), image);
    }

    // What the writer makes indexes to its one picture and reads back.
    void readsBack()
    {
        bool ok = false;
        const QImage image = testImage(64, 64);
        BufferHandler h(writeToBuffer(image, &ok));
        QVERIFY(ok);
        QCOMPARE(h.handler.imageCount(), 1);
        QCOMPARE(h.handler.option(QImageIOHandler::SubType).toByteArray(), QByteArray("icp6"));
        QImage decoded;
        QVERIFY(h.handler.read(&decoded));
        COMPARE_PIXELS(decoded.convertToFormat(QImage::Format_ARGB32), image);
    }

    void twoWritesMakeTwoFiles()
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        VorlixHandler handler;
        handler.setDevice(&buffer);
        QVERIFY(handler.write(testImage(16, 16)));
        const int first = bytes.size();
        QVERIFY(handler.write(testImage(32, 32)));

        QCOMPARE(bytes.left(4), QByteArray("icns"));
        QCOMPARE(bytes.mid(4, 4), Icns::be32(quint32(first)));
        QCOMPARE(bytes.mid(first, 4), QByteArray("icns"));
        QCOMPARE(bytes.mid(first + 4, 4), Icns::be32(quint32(bytes.size() - first)));
        QCOMPARE(bytes.mid(first + 16, 4), QByteArray("icp5"));
    }

    void subTypes_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<int>("side");
        QTest::addColumn<QByteArray>("payload"); // the first bytes of the block's payload

        const QByteArray png = Icns::hex("89504e470d0a1a0a");
        const struct
        {
            const char *type;
            int side;
            bool argb;
        } rows[] = { { "ic04", 16, true }, { "ic11", 32, false }, { "ic05", 32, true },
            { "ic12", 64, false }, { "ic07", 128, false }, { "ic13", 256, false },
            { "ic08", 256, false }, { "ic14", 512, false }, { "ic09", 512, false },
            { "ic10", 1024, false }, { "icp4", 16, false }, { "icp5", 32, false },
            { "icp6", 64, false } };
        for (const auto &row : rows)
            QTest::newRow(row.type)
                << QByteArray(row.type) << row.side << (row.argb ? QByteArray("ARGB") : png);
    }

    // Through Qt's writer: the named type decides the slot, so the size and payload; the
    // layout stays that of a single picture.
    void subTypes()
    {
        QFETCH(QByteArray, type);
        QFETCH(int, side);
        QFETCH(QByteArray, payload);

        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "icns");
        writer.setSubType(type);
        MessageLog log;
        QVERIFY2(writer.write(testImage(300, 200)), qPrintable(writer.errorString()));
        QCOMPARE(log.warnings(), QStringList());

        const quint32 n = quint32(bytes.size() - 32);
        QCOMPARE(bytes.left(32),
            Icns::concat({ Icns::header("icns", n + 32), Icns::header("TOC ", 16),
                Icns::header(type, n + 8), Icns::header(type, n + 8) }));
        QCOMPARE(bytes.mid(32, payload.size()), payload);
        BufferHandler h(bytes);
        QCOMPARE(h.handler.option(QImageIOHandler::SubType).toByteArray(), type);
        QImage decoded;
        QVERIFY(h.handler.read(&decoded));
        QCOMPARE(decoded.size(), QSize(side, side));
    }

    // A picture of the slot's size is kept as it is.
    void subTypeKeepsPixels()
    {
        const QImage image = testImage(64, 64);
        BufferHandler out(QByteArray(), QIODevice::WriteOnly);
        out.handler.setOption(QImageIOHandler::SubType, QByteArray("ic12"));
        QVERIFY(out.handler.write(image));
        BufferHandler h(out.bytes);
        QImage decoded;
        QVERIFY(h.handler.read(&decoded));
        COMPARE_PIXELS(decoded.convertToFormat(QImage::Format_ARGB32), image);
    }

    void supportedSubTypes()
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "icns");
        QCOMPARE(writer.supportedSubTypes(),
            QList<QByteArray>({ "ic04", "ic11", "ic05", "ic12", "ic07", "ic13", "ic08", "ic14",
                "ic09", "ic10", "icp4", "icp5", "icp6" }));
    }

    void unknownSubType_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QString>("logged");
        QTest::newRow("classic type") << QByteArray("is32") << "is32";
        QTest::newRow("no such type") << QByteArray("ic06") << "ic06";
        QTest::newRow("too long") << QByteArray("ic044") << "ic044";
        QTest::newRow("variant") << QByteArray("odrp-ic04") << "odrp-ic04";
        // Bytes outside printable ASCII never reach the log raw.
        QTest::newRow("control bytes") << QByteArray("\x1b[2Jic04") << "\\x1b[2Jic04";
    }

    // An unknown sub-type writes nothing and says so.
    void unknownSubType()
    {
        QFETCH(QByteArray, type);
        QFETCH(QString, logged);
        QByteArray bytes("untouched");
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly | QIODevice::Append);
        QImageWriter writer(&buffer, "icns");
        writer.setSubType(type);
        MessageLog log;
        QVERIFY(!writer.write(testImage(16, 16)));
        QCOMPARE(bytes, QByteArray("untouched"));
        QCOMPARE(log.warnings(),
            QStringList(QStringLiteral("VorlixHandler::write(): Failed, unknown sub-type \"%1\"; "
                                       "the sub-types are ic04, ic11, ic05, ic12, ic07, ic13, "
                                       "ic08, ic14, ic09, ic10, icp4, icp5, icp6")
                            .arg(logged)));
    }

    void refusals_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<int>("mode"); // -1: no device
        QTest::addColumn<QString>("warning");

        const QString empty = IcnsWarning::EmptyImage;
        const QString noDevice = IcnsWarning::NoWritableDevice;
        QTest::newRow("null image") << QImage() << int(QIODevice::WriteOnly) << empty;
        QTest::newRow("zero width")
            << QImage(0, 16, QImage::Format_ARGB32) << int(QIODevice::WriteOnly) << empty;
        QTest::newRow("read-only device")
            << testImage(16, 16) << int(QIODevice::ReadOnly) << noDevice;
        QTest::newRow("closed device") << testImage(16, 16) << int(QIODevice::NotOpen) << noDevice;
        QTest::newRow("no device") << testImage(16, 16) << -1 << noDevice;
    }

    void refusals()
    {
        QFETCH(QImage, image);
        QFETCH(int, mode);
        QFETCH(QString, warning);

        QByteArray bytes("untouched");
        QBuffer buffer(&bytes);
        if (mode > 0)
            buffer.open(QIODevice::OpenMode(mode));
        VorlixHandler handler;
        if (mode >= 0)
            handler.setDevice(&buffer);
        MessageLog log;
        QVERIFY(!handler.write(image));
        QCOMPARE(bytes, QByteArray("untouched"));
        QCOMPARE(log.warnings(), QStringList { warning });
    }
};

QTEST_GUILESS_MAIN(WriterTest)
#include "tst_writer.moc"
