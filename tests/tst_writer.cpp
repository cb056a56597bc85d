// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// Writing: one PNG picture of a power-of-two side behind a header and a table of
// contents.

#include "family.h"
#include "handlersupport.h"
#include "icnsfixture.h"

#include <QColorSpace>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

namespace {

// Checks written files from both sides: the exact bytes of the layout, and the picture that comes
// back when they are read again. Pictures go out through the handler or through QImageWriter,
// mostly into memory. The first 32 bytes are then compared with headers built from the payload's
// length, and the rest is decoded. QImageWriter finds the format through the plugin, so
// initTestCase() has to set that up before the other tests. The failure tests start from known
// bytes or a device of limited room, and check what was written along with the warning.
QImage testImage(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    // Red changes with x and green with y, so shifted or swapped pixels show up: (1, 2) gives red
    // 7 and green 22, and at x = 37 red wraps from 259 to 3. Alpha stays 255.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgba(x * 7 % 256, y * 11 % 256, 128, 255));
    return image;
}

// The handler's verdict goes to ok, and the bytes are returned even when the write failed.
QByteArray writeToBuffer(const QImage &image, bool *ok)
{
    QByteArray bytes;
    // QBuffer writes straight into this array, so the result is complete without closing the
    // buffer. The array is declared first because it must outlive the buffer.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    VorlixHandler handler;
    handler.setDevice(&buffer);
    *ok = handler.write(image);
    return bytes;
}

// A device that takes the first `room` bytes written to it and no more, as a full disk.
class FullDevice : public QIODevice
{
public:
    explicit FullDevice(qint64 room)
        : m_room(room)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        // This text has to reappear in the warning that shortDeviceWrite() expects.
        setErrorString(QStringLiteral("No space left on device"));
    }
    QByteArray written;

protected:
    // QIODevice declares this pure virtual, so it must exist; -1 reports an error to anyone who
    // reads.
    qint64 readData(char *, qint64) override { return -1; }
    // Takes what still fits and reports that count. With room for 40 and 32 bytes held, a write of
    // 100 takes 8 and returns 8; the next takes none and returns -1. An empty write returns -1
    // too.
    qint64 writeData(const char *data, qint64 size) override
    {
        const qint64 taken = qMin(size, m_room - written.size());
        written.append(data, int(taken));
        return taken > 0 ? taken : -1;
    }

private:
    // The total capacity, which never changes; the space left is worked out from the size of the
    // bytes already held.
    qint64 m_room;
};

} // namespace

class WriterTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { usePluginFromBuildTree(); }

    void layout_data()
    {
        QTest::addColumn<QSize>("size");
        // The side the writer should choose: the largest power of two that does not exceed the
        // shorter edge, but at least 16. So 100 x 100 gives 64, 64 x 32 gives 32, and 8 x 10 is
        // raised to 16.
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
        QTest::newRow("15x15") << QSize(15, 15) << 16 << QByteArray("icp4") << true;
        QTest::newRow("8x10") << QSize(8, 10) << 16 << QByteArray("icp4") << true;
        QTest::newRow("17x17") << QSize(17, 17) << 16 << QByteArray("icp4") << true;
        QTest::newRow("100x100") << QSize(100, 100) << 64 << QByteArray("icp6") << true;
        QTest::newRow("64x32") << QSize(64, 32) << 32 << QByteArray("icp5") << true;
        QTest::newRow("32x64") << QSize(32, 64) << 32 << QByteArray("icp5") << true;
        QTest::newRow("1023x1023") << QSize(1023, 1023) << 512 << QByteArray("ic09") << true;
        // One pixel either side of 1024 shows the rounding down: 1023 falls to 512, while 1025
        // falls only to 1024.
        QTest::newRow("1025x1025") << QSize(1025, 1025) << 1024 << QByteArray("ic10") << true;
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

        // The payload starts after 8 bytes of file header, 16 of table of contents and 8 of block
        // header. The table's single entry has the same type and length as the block's own header,
        // which is why that header is expected twice. For a payload of n bytes the block counts n
        // + 8 and the file n + 32.
        const QByteArray png = bytes.mid(32);
        const quint32 n = quint32(png.size());
        QCOMPARE(bytes.left(32),
            Icns::concat({ Icns::header("icns", n + 32), Icns::header("TOC ", 16),
                Icns::header(type, n + 8), Icns::header(type, n + 8) }));

        QImage decoded;
        QVERIFY(decoded.loadFromData(png, "png"));
        QCOMPARE(decoded.size(), QSize(side, side));
        // Scaling changes the pixels, so scaled rows are checked by size alone.
        if (!scaled)
            COMPARE_PIXELS(decoded.convertToFormat(QImage::Format_ARGB32), image);
    }

    // A picture written without a sub-type reads back as the file's one picture, pixel
    // for pixel where the writer kept its size, in every format the reader hands out
    // and through each way a program writes: the handler itself, Qt's writer on a
    // device, Qt's writer on a file found by its name.
    void roundTrip_data()
    {
        QTest::addColumn<QImage>("image");
        // Names the way of writing: "handler", "device", or "file", which is the branch taken for
        // anything else.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<int>("side");

        // Needs no modulo, since qRgba() keeps the low eight bits of each value: 100 * 7 = 700
        // becomes 188. Alpha varies as well, and on the larger sides it returns to 0 where x + y
        // is 256, so coloured but fully transparent pixels occur.
        const auto gradient = [](int side) {
            QImage picture(side, side, QImage::Format_ARGB32);
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    picture.setPixel(x, y, qRgba(x * 7, y * 5, (x ^ y) & 255, (x + y) * 3));
            return picture;
        };
        // Ordered by side so that the index gives the size: step 0 is 16, step 3 is 16 << 3 = 128
        // with "ic07", and step 6 is 1024.
        const char *types[] = { "icp4", "icp5", "icp6", "ic07", "ic08", "ic09", "ic10" };
        for (int step = 0; step < 7; ++step)
            QTest::addRow("alpha gradient %d, to a file", 16 << step)
                << gradient(16 << step) << "file" << QByteArray(types[step]) << (16 << step);

        QImage opaque(32, 32, QImage::Format_ARGB32);
        opaque.fill(qRgba(200, 100, 50, 255));
        QTest::newRow("one colour, to a file") << opaque << "file" << QByteArray("icp5") << 32;
        QTest::newRow("through the handler")
            << testImage(64, 64) << "handler" << QByteArray("icp6") << 64;

        // The formats of classic pictures, JPEG 2000 grey and PNG streams.
        QImage mono(16, 16, QImage::Format_Mono);
        mono.setColorTable({ qRgb(255, 255, 255), qRgb(0, 0, 0) });
        // On an indexed image setPixel() takes an index into the colour table, not a colour. A
        // true comparison stores 1, which is black here.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                mono.setPixel(x, y, (x * y) % 3 == 0);
        QTest::newRow("Mono") << mono << "device" << QByteArray("icp4") << 16;
        QImage indexed(32, 32, QImage::Format_Indexed8);
        indexed.setColorTable(palette256());
        // The values run from 0 to 279 before the modulo, so each index from 0 to 255 is used and
        // the table must have an entry for all of them.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                indexed.setPixel(x, y, (x * 8 + y) % 256);
        QTest::newRow("Indexed8") << indexed << "device" << QByteArray("icp5") << 32;
        QTest::newRow("Grayscale8")
            << testImage(128, 128).convertToFormat(QImage::Format_Grayscale8) << "device"
            << QByteArray("ic07") << 128;
        QTest::newRow("RGB32") << testImage(64, 64).convertToFormat(QImage::Format_RGB32)
                               << "device" << QByteArray("icp6") << 64;
        // Premultiplying rounds colours away. roundTrip() therefore derives its expected pixels
        // from this converted picture and not from the original gradient.
        QTest::newRow("premultiplied")
            << gradient(32).convertToFormat(QImage::Format_ARGB32_Premultiplied) << "device"
            << QByteArray("icp5") << 32;
        QImage wide = gradient(64);
        // Only tags the picture and leaves its pixel values as they are; the tag itself must
        // survive the round trip.
        wide.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
        QTest::newRow("Display P3") << wide << "device" << QByteArray("icp6") << 64;
        // Scaled to the writer's side first.
        QTest::newRow("100x100 scaled")
            << testImage(100, 100) << "device" << QByteArray("icp6") << 64;
        QTest::newRow("2000x1500 scaled")
            << testImage(2000, 1500) << "device" << QByteArray("ic10") << 1024;
    }

    void roundTrip()
    {
        QFETCH(QImage, image);
        QFETCH(QString, path);
        QFETCH(QByteArray, type);
        QFETCH(int, side);

        MessageLog log;
        QByteArray bytes;
        QImage back;
        if (path == "handler") {
            bool ok = false;
            bytes = writeToBuffer(image, &ok);
            QVERIFY(ok);
            BufferHandler h(bytes);
            QCOMPARE(h.handler.imageCount(), 1);
            QCOMPARE(h.handler.option(QImageIOHandler::SubType).toByteArray(), type);
            QVERIFY(h.handler.read(&back));
        } else if (path == "device") {
            QBuffer device(&bytes);
            QVERIFY(device.open(QIODevice::WriteOnly));
            QImageWriter writer(&device, "icns");
            QVERIFY2(writer.write(image), qPrintable(writer.errorString()));
            // The format is named here, so this branch does not depend on detection by content,
            // unlike the file branch.
            back = QImage::fromData(bytes, "icns");
        } else {
            // The directory is deleted at the end of this branch, so both the bytes and the
            // picture have to be read before then.
            QTemporaryDir dir;
            const QString file = dir.filePath("round.icns");
            QImageWriter writer(file, "icns");
            QVERIFY2(writer.write(image), qPrintable(writer.errorString()));
            QFile written(file);
            QVERIFY(written.open(QIODevice::ReadOnly));
            bytes = written.readAll();
            // Found by its content, as any program opens it.
            QImageReader reader(file);
            QCOMPARE(reader.format(), QByteArray("icns"));
            QCOMPARE(reader.imageCount(), 1);
            back = reader.read();
            QVERIFY2(!back.isNull(), qPrintable(reader.errorString()));
        }
        // The log was started before the branches, so this covers the writing and the reading back
        // in each of them.
        QCOMPARE(log.warnings(), QStringList());

        const quint32 n = quint32(bytes.size() - 32);
        QCOMPARE(bytes.left(32),
            Icns::concat({ Icns::header("icns", n + 32), Icns::header("TOC ", 16),
                Icns::header(type, n + 8), Icns::header(type, n + 8) }));
        QCOMPARE(back.size(), QSize(side, side));
        // Sizes differ when the writer scaled the picture, and then there are no original pixels
        // to compare with.
        if (image.size() == back.size()) {
            // Compared in the straight-alpha form that PNG stores.
            COMPARE_PIXELS(back, image.convertToFormat(QImage::Format_ARGB32));
            QCOMPARE(back.colorSpace(), image.colorSpace());
        }
    }

    // A second write on the same handler neither rewinds nor extends the first file: it adds a
    // complete file at the device's current position, with a length that counts only its own
    // bytes.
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
        // Offset 16 skips the second file's header and the table's own header, 8 bytes each, and
        // lands on the type in the table's entry.
        QCOMPARE(bytes.mid(first + 16, 4), QByteArray("icp5"));
    }

    void subTypes_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<int>("side");
        // Either the four letters "ARGB" or PNG's eight-byte signature, so the length of the
        // comparison in subTypes() follows from the row.
        QTest::addColumn<QByteArray>("payload"); // the first bytes of the block's payload

        const QByteArray png = Icns::hex("89504e470d0a1a0a");
        const struct
        {
            const char *type;
            int side;
            // True for the two slots, ic04 and ic05, whose payload is ARGB data; the others hold
            // PNG.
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
        // 300 x 200 matches no slot, so each row has to scale, some down and some up. Without a
        // sub-type the shorter edge of 200 would lead to 128 and "ic07", so other results show
        // that the named type decides.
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
        // At 64 x 64 the writer would choose "icp6" by itself; "ic12" has the same side, so naming
        // it must change the type without touching a pixel.
        out.handler.setOption(QImageIOHandler::SubType, QByteArray("ic12"));
        QVERIFY(out.handler.write(image));
        // A second handler does the reading, because the first one's device is open for writing
        // only.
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
        // The order counts in this comparison, and unknownSubType() expects the same order in the
        // text of its warning.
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
        // Five characters must be refused as a whole and not cut to the valid "ic04".
        QTest::newRow("too long") << QByteArray("ic044") << "ic044";
        // The name after the dash is writable on its own, yet with the prefix it is refused.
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
        // Append places writes after the existing text, so even one stray byte would make the
        // comparison below fail.
        buffer.open(QIODevice::WriteOnly | QIODevice::Append);
        QImageWriter writer(&buffer, "icns");
        writer.setSubType(type);
        MessageLog log;
        QVERIFY(!writer.write(testImage(16, 16)));
        QCOMPARE(bytes, QByteArray("untouched"));
        // The message carries the name in its escaped form, followed by the types that would have
        // been accepted.
        QCOMPARE(log.warnings(),
            QStringList(QString::asprintf(IcnsWarning::UnknownSubType, qPrintable(logged),
                "ic04, ic11, ic05, ic12, ic07, ic13, ic08, ic14, ic09, ic10, icp4, icp5, icp6")));
    }

    void refusals_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<int>("mode"); // -1: no device
        QTest::addColumn<QString>("warning");

        const QString empty = IcnsWarning::EmptyImage;
        const QString noDevice = IcnsWarning::NoWritableDevice;
        QTest::newRow("null image") << QImage() << int(QIODevice::WriteOnly) << empty;
        // Qt makes a null image when either edge is 0, so this row meets the same refusal as the
        // one above.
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
        // Only positive modes open the buffer. With NotOpen, which is 0, the handler gets a closed
        // device, and with -1 it gets none.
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

    // A device that takes only part of the file makes the write fail, and says why.
    void shortDeviceWrite()
    {
        // 40 bytes hold the 32 bytes of headers and the first 8 of the PNG, so the device fills up
        // in the middle of the picture.
        FullDevice device(40);
        QImageWriter writer(&device, "icns");
        MessageLog log;
        QVERIFY(!writer.write(testImage(32, 32)));
        // What was accepted before the failure stays on the device; the failed write does not take
        // it back.
        QCOMPARE(device.written.size(), 40);
        QCOMPARE(log.warnings(),
            QStringList { QString::asprintf(IcnsWarning::ShortWrite, "No space left on device") });
    }
};

// The tests use QImage but no windows, so a main without a GUI application is enough. The moc
// output is included below because the class with Q_OBJECT is defined in a source file.
QTEST_GUILESS_MAIN(WriterTest)
#include "tst_writer.moc"
