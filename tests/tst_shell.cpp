// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// The handler shell: the magic probe, canRead() and name().

#include "handlersupport.h"
#include "icnsfixture.h"

namespace {

using IcnsWarning::NoReadableDevice;
using IcnsWarning::SequentialDevice;

} // namespace

// Exercises how the handler recognises a file and how it answers when nothing can be read. The
// static probe looks at a device's first bytes. The member canRead() probes the same way until a
// scan has run, and from then on it answers from the scan's result. imageCount() is what sets off
// that scan in these tests. Rows from each _data slot feed the test of the same name, a MessageLog
// holds the warnings to compare, and a device position of zero shows that no bytes were consumed.
class ShellTest : public QObject
{
    Q_OBJECT

private slots:
    void probe_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<int>("mode"); // 0: closed, -1: no device
        QTest::addColumn<bool>("sequential");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<QStringList>("warnings");

        const QByteArray icns = Icns::root({});
        const int ro = QIODevice::ReadOnly;
        QTest::newRow("icns") << icns << ro << false << true << QStringList();
        // Four matching bytes are enough: the probe asks for no length field and no blocks.
        QTest::newRow("magic only") << QByteArray("icns") << ro << false << true << QStringList();
        QTest::newRow("three bytes") << QByteArray("icn") << ro << false << false << QStringList();
        // The explicit length is needed because the literal contains zero bytes, and without it
        // the array would end after "ICNS".
        QTest::newRow("upper case")
            << QByteArray("ICNS\0\0\0\x08", 8) << ro << false << false << QStringList();
        QTest::newRow("empty") << QByteArray() << ro << false << false << QStringList();
        QTest::newRow("no device")
            << icns << -1 << false << false << QStringList { NoReadableDevice };
        QTest::newRow("closed") << icns << 0 << false << false << QStringList { NoReadableDevice };
        QTest::newRow("write-only") << icns << int(QIODevice::WriteOnly) << false << false
                                    << QStringList { NoReadableDevice };
        // Both sequential rows are refused, but the warning comes only when the bytes are those of
        // an icns file, so other formats on a pipe pass silently.
        QTest::newRow("sequential icns")
            << icns << ro << true << false << QStringList { SequentialDevice };
        QTest::newRow("sequential other")
            << QByteArray("GIF89a") << ro << true << false << QStringList();
    }

    void probe()
    {
        QFETCH(QByteArray, contents);
        QFETCH(int, mode);
        QFETCH(bool, sequential);
        QFETCH(bool, expected);
        QFETCH(QStringList, warnings);

        QBuffer plain;
        SequentialBuffer pipe;
        QBuffer &buffer = sequential ? pipe : plain;
        buffer.setData(contents);
        // Modes 0 and -1 both leave the buffer closed; they differ below, where -1 passes a null
        // pointer in its place.
        if (mode > 0) {
            buffer.open(QIODevice::OpenMode(mode));
            buffer.seek(0);
        }
        // Created after the buffer is prepared, so that messages from opening or seeking are not
        // counted.
        MessageLog log;
        QCOMPARE(VorlixHandler::canRead(mode < 0 ? nullptr : &buffer), expected);
        QCOMPARE(log.warnings(), warnings);
        if (mode > 0)
            QCOMPARE(buffer.pos(), qint64(0));
    }

    void canReadSetsFormatWithoutScanning()
    {
        BufferHandler h(Icns::root({ Icns::block("ICON", Icns::bytes(128)) }));
        // A wrong format is set first, so the "icns" found below can only come from canRead().
        h.handler.setFormat("something");
        h.buffer.seek(0);
        QVERIFY(h.handler.canRead());
        QCOMPARE(h.handler.format(), QByteArray("icns"));
        QCOMPARE(h.buffer.pos(), qint64(0)); // the device untouched: no scan
    }

    void canReadAnswersFromScanState()
    {
        // After a successful scan the answer stands, whatever the device holds now.
        BufferHandler good(Icns::root({ Icns::block("ICON", Icns::bytes(128)) }));
        QCOMPARE(good.handler.imageCount(), 1);
        // Position 4 is past the magic, so a fresh probe from here would fail; the answer has to
        // come from the earlier scan.
        good.buffer.seek(4);
        QVERIFY(good.handler.canRead());

        // A failed scan is final and answered without touching the device.
        BufferHandler bad(Icns::rootWithLength(1000, {}));
        MessageLog log;
        // The header claims 1000 bytes with no blocks behind it, so the scan started here fails.
        QCOMPARE(bad.handler.imageCount(), 0);
        QCOMPARE(log.warnings(), QStringList { IcnsWarning::FileIncomplete });
        // Back at the magic a fresh probe would succeed, so a refusal shows that the failed scan
        // is remembered.
        bad.buffer.seek(0);
        log.clear();
        QVERIFY(!bad.handler.canRead());
        QCOMPARE(bad.buffer.pos(), qint64(0));
        QCOMPARE(log.warnings(), QStringList());
    }

    // Without a readable, random-access device nothing can be indexed; every
    // operation says so and none touches the device.
    void operationsWithoutUsableDevice_data()
    {
        QTest::addColumn<int>("mode"); // -1: no device
        QTest::addColumn<bool>("sequential");
        QTest::newRow("no device") << -1 << false;
        // NotOpen is 0: the buffer is handed to the handler but never opened, whereas -1 sets no
        // device at all.
        QTest::newRow("closed") << int(QIODevice::NotOpen) << false;
        QTest::newRow("write-only") << int(QIODevice::WriteOnly) << false;
        QTest::newRow("sequential") << int(QIODevice::ReadOnly) << true;
    }

    void operationsWithoutUsableDevice()
    {
        QFETCH(int, mode);
        QFETCH(bool, sequential);

        QBuffer plain;
        SequentialBuffer pipe;
        QBuffer &buffer = sequential ? pipe : plain;
        buffer.setData(Icns::root({ Icns::block("ICON", Icns::bytes(128)) }));
        if (mode > 0)
            buffer.open(QIODevice::OpenMode(mode));
        VorlixHandler handler;
        if (mode >= 0)
            handler.setDevice(&buffer);

        MessageLog log;
        QCOMPARE(handler.imageCount(), 0);
        QVERIFY(!handler.jumpToImage(0));
        QVERIFY(!handler.jumpToNextImage());
        QVERIFY(!handler.option(QImageIOHandler::SubType).isValid());
        QImage image(1, 1, QImage::Format_RGB32);
        QVERIFY(!handler.read(&image));
        QCOMPARE(image.size(), QSize(1, 1));
        // Five operations failed but the list holds one warning, so the failure is reported once
        // and then remembered. The caller's image also keeps its size.
        QCOMPARE(log.warnings(), QStringList { IcnsWarning::NotParsed });
        QCOMPARE(buffer.pos(), qint64(0));
    }

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 has no name() in the handler interface.
    void nameIsAlwaysIcns()
    {
        VorlixHandler handler;
        handler.setFormat("png");
        QCOMPARE(handler.name(), QByteArray("icns"));
    }
#endif

    void osTypeBytesRoundTrip()
    {
        QCOMPARE(osTypeBytes(osType("icns")), QByteArray("icns"));
        QCOMPARE(osTypeBytes(0), QByteArray(4, '\0'));
        QCOMPARE(osTypeBytes(0x69630000), QByteArray("ic\0\0", 4));
        QCOMPARE(osTypeFromBytes("icns"), osType("icns"));
        // The first byte is the most significant: 0xff lands in the top eight bits and 0x01 in the
        // lowest.
        QCOMPARE(osTypeFromBytes(QByteArray("\xff\0\0\x01", 4)), 0xff000001u);
        // Five bytes give 0 and are not cut to the valid "ic10".
        QCOMPARE(osTypeFromBytes("ic100"), 0u);
    }
};

QTEST_GUILESS_MAIN(ShellTest)
#include "tst_shell.moc"
