// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// Device windows: Qt's decoders read a compressed payload in place through a
// read-only view of the region it lies in. The view maps its positions onto the
// region, ends where the region or the device ends, and moves the device only by its
// reads; the read of a PNG picture through it gives what Qt gives for the bytes alone
// and leaves the device where a read of the whole payload would.

#include "decodesupport.h"
#include "devicewindow.h"

#include <QTemporaryDir>

Q_DECLARE_METATYPE(QIODevice *)

class DeviceWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { usePluginFromBuildTree(); }

    // A window over "0123456789": its size, what a read of everything gives, and what
    // a read after a seek within it gives.
    void region_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QByteArray>("fromTwo"); // after seek(2)

        QTest::newRow("inside") << 3LL << 4LL << QByteArray("3456") << QByteArray("56");
        QTest::newRow("at the start") << 0LL << 3LL << QByteArray("012") << QByteArray("2");
        QTest::newRow("to the end") << 6LL << 4LL << QByteArray("6789") << QByteArray("89");
        QTest::newRow("past the end") << 8LL << 100LL << QByteArray("89") << QByteArray();
        QTest::newRow("beyond the end") << 12LL << 4LL << QByteArray() << QByteArray();
        QTest::newRow("empty") << 5LL << 0LL << QByteArray() << QByteArray();
    }
    void region()
    {
        QFETCH(qint64, offset);
        QFETCH(qint64, length);
        QFETCH(QByteArray, contents);
        QFETCH(QByteArray, fromTwo);

        CountingBuffer source(QByteArray("0123456789"));
        QVERIFY(source.seek(1));
        source.seeks = 0;
        DeviceWindow window(&source, offset, length);
        QVERIFY(window.isOpen() && window.isReadable() && !window.isWritable());
        QVERIFY(!window.isSequential());
        QCOMPARE(window.size(), qint64(contents.size()));
        // Opening the window does not move the device.
        QCOMPARE(source.pos(), 1LL);
        QCOMPARE(source.seeks, 0);
        QCOMPARE(window.readAll(), contents);
        QVERIFY(window.atEnd());
        if (!contents.isEmpty())
            QCOMPARE(source.pos(), offset + contents.size());
        QVERIFY(window.seek(qMin<qint64>(2, window.size())));
        QCOMPARE(window.readAll(), fromTwo);
    }

    // A read that continues where the last one ended does not seek the device.
    void sequentialReadsDoNotSeek()
    {
        CountingBuffer source(QByteArray("0123456789"));
        DeviceWindow window(&source, 2, 6);
        char bytes[3];
        QCOMPARE(window.read(bytes, 3), 3LL);
        QCOMPARE(source.seeks, 1);
        QCOMPARE(window.read(bytes, 3), 3LL);
        QCOMPARE(QByteArray(bytes, 3), QByteArray("567"));
        QCOMPARE(source.seeks, 1);
    }

    // A PNG window hands on the bytes up to a chunk (other than pixel data) that claims
    // more than the stream holds, and nothing of that chunk's header.
    void pngWindowEndsAtAnOversizedChunk()
    {
        const QByteArray png = Icns::png(4, 4);
        const qint64 afterHeader = 8 + 25; // the signature, then IHDR
        QByteArray stream = png.left(int(afterHeader)) + Icns::pngChunk("tEXt", "note");
        stream.replace(int(afterHeader), 4, Icns::be32(1000000));
        stream += png.mid(int(afterHeader));
        QBuffer source(&stream);
        QVERIFY(source.open(QIODevice::ReadOnly));
        PngWindow window(&source, 0, stream.size());
        QCOMPARE(window.readAll(), stream.left(int(afterHeader)));

        // A well-formed stream passes whole.
        QByteArray whole = png;
        QBuffer wholeSource(&whole);
        QVERIFY(wholeSource.open(QIODevice::ReadOnly));
        PngWindow wholeWindow(&wholeSource, 0, whole.size());
        QCOMPARE(wholeWindow.readAll(), png);
    }

    // PNG payloads where they lie in real files, on an in-memory buffer and on a file:
    // the picture is Qt's for the payload's bytes, nothing is logged, and the device
    // then stands at the end of the payload (or of the device, where that comes first).
    void pngPayloads_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("onFile");
        QTest::addColumn<qint64>("payload");
        QTest::addColumn<qint64>("end");

        const QByteArray png = Icns::png(40, 30, qRgba(200, 100, 50, 128));
        const QByteArray other = Icns::png(16, 16);
        const qint64 size = png.size();
        struct Layout
        {
            const char *name;
            QByteArray file;
            int index;
            qint64 payload;
            qint64 end;
        };
        const Layout layouts[] = {
            { "at the end of the device",
                Icns::root({ Icns::block("ic07", other), Icns::block("ic08", png) }), 1,
                8 + 8 + other.size() + 8, 8 + 8 + other.size() + 8 + size },
            { "followed by another picture",
                Icns::root({ Icns::block("ic08", png), Icns::block("ic07", other) }), 0, 16,
                16 + size },
            { "inside a variant container",
                Icns::root({ Icns::block("ic07", other),
                    Icns::container("odrp", { Icns::block("ic08", png) }),
                    Icns::block("icnV", "abcd") }),
                1, 8 + 8 + other.size() + 8 + 8, 8 + 8 + other.size() + 8 + 8 + size },
        };
        for (const Layout &l : layouts)
            for (bool onFile : { false, true })
                QTest::addRow("%s, %s", l.name, onFile ? "QFile" : "QBuffer")
                    << l.file << l.index << onFile << l.payload << l.end;
    }
    void pngPayloads()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, index);
        QFETCH(bool, onFile);
        QFETCH(qint64, payload);
        QFETCH(qint64, end);

        QTemporaryDir dir;
        QFile onDisk(dir.filePath(QStringLiteral("payload.icns")));
        QBuffer inMemory(&file);
        QIODevice *device = onFile ? static_cast<QIODevice *>(&onDisk) : &inMemory;
        if (onFile) {
            QVERIFY(onDisk.open(QIODevice::WriteOnly));
            onDisk.write(file);
            onDisk.close();
        }
        QVERIFY(device->open(QIODevice::ReadOnly));

        VorlixHandler handler;
        handler.setDevice(device);
        MessageLog log;
        QVERIFY(handler.jumpToImage(index));
        QImage image;
        QVERIFY(handler.read(&image));
        QCOMPARE(log.warnings(), QStringList());
        QCOMPARE(device->pos(), end);
        COMPARE_PIXELS(image, QImage::fromData(file.mid(int(payload), int(end - payload))));

        // The device is left usable: the picture reads again the same.
        QImage again;
        QVERIFY(handler.read(&again));
        COMPARE_PIXELS(again, image);
        QCOMPARE(device->pos(), end);
    }
};

QTEST_GUILESS_MAIN(DeviceWindowTest)
#include "tst_devicewindow.moc"
