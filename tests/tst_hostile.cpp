// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// Hostile input: every file of tests/crashers fails cleanly, no read allocates more
// than the picture limit, walks over lengths that point far beyond the file stay
// bounded by the file, a writable device never grows, and a sequential device is
// refused without being read.

#include "allocationmeter.h"
#include "buildconfig.h"
#include "decode.h"
#include "decodesupport.h"
#include "jpeg2000.h"

#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

namespace {

constexpr size_t MiB = 1024 * 1024;

QString crashersDir()
{
    return QFINDTESTDATA("crashers");
}

QByteArray crasher(const QString &name)
{
    QFile file(crashersDir() + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test file %s", qPrintable(file.fileName()));
    return file.readAll();
}

// Drives a handler as Qt's reader does: probe, count, then every picture with its
// sub-type. Returns how many pictures were decoded.
int readAll(VorlixHandler &handler)
{
    handler.canRead();
    int decoded = 0;
    const int count = handler.imageCount();
    for (int i = 0; i < count; ++i) {
        if (!handler.jumpToImage(i))
            return -1;
        handler.option(QImageIOHandler::SubType);
        QImage image;
        if (handler.read(&image))
            ++decoded;
    }
    return decoded;
}

QString tooLarge(qint64 w, qint64 h, const char *type)
{
    return QString::asprintf(IcnsWarning::TooLarge, w, h, 256LL, type);
}

QString cutShort(qint64 w, qint64 h, const char *type)
{
    return QString::asprintf(IcnsWarning::CutShort, w, h, type);
}

} // namespace

Q_DECLARE_METATYPE(IconEntry)

class HostileTest : public QObject
{
    Q_OBJECT

private slots:
    void problemsWithoutDecoding_data()
    {
        QTest::addColumn<QByteArray>("payload"); // of the one block, "ic10"
        QTest::addColumn<int>("problem");

        QByteArray noPixels = Icns::png(1, 1);
        noPixels.replace(16, 8, QByteArray(8, '\0'));
        QTest::newRow("cut short")
            << Icns::codestreamHeader(2048, 2048) << int(PictureProblem::CutShort);
        QTest::newRow("too large")
            << Icns::codestreamHeader(16384, 16384) << int(PictureProblem::TooLarge);
        QTest::newRow("no pixels") << noPixels << int(PictureProblem::NoPixels);
        QTest::newRow("a whole PNG stream") << Icns::png(1024, 1024) << int(PictureProblem::None);
        QTest::newRow("JPEG 2000, undecodable")
            << Icns::jp2()
            << int(DecodesJpeg2000 ? PictureProblem::None : PictureProblem::Jpeg2000Unsupported);
    }

    // The library says why a picture cannot be made without decoding it, by the rules
    // the decoders refuse it by: each problem found is a picture that reads as null.
    void problemsWithoutDecoding()
    {
        QFETCH(QByteArray, payload);
        QFETCH(int, problem);
        QBuffer buffer;
        buffer.setData(Icns::root({ Icns::block("ic10", payload) }));
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        IconIndex index;
        QVERIFY(scanIcns(&buffer, &index));
        QCOMPARE(index.icons.size(), 1);
        const qint64 position = buffer.pos();
        QCOMPARE(int(pictureProblem(&buffer, index, 0)), problem);
        QCOMPARE(buffer.pos(), position);
        QImage image;
        MessageLog log;
        QVERIFY(readPicture(&buffer, index, 0, &image));
        if (problem != int(PictureProblem::None))
            QVERIFY(image.isNull());
        else if (payload.startsWith("\x89PNG"))
            QVERIFY(!image.isNull());
    }

    void refusedFromTheIndex_data()
    {
        QTest::addColumn<uint>("format");
        QTest::addColumn<uint>("depth");
        QTest::addColumn<int>("problem");
        QTest::addColumn<QString>("warning");

        // A payload of no known kind must not reach a QImageReader left to guess the
        // format: it would probe every plugin, this one among them.
        QTest::newRow("no known kind")
            << uint(IconEntry::FormatUnknown) << 0u << int(PictureProblem::UnknownFormat)
            << QStringLiteral("VorlixHandler::read(): Failed, compressed format \"unknown\" is "
                              "not supported by your Qt library or this file is corrupt. "
                              "OSType: \"ic08\"");
        QTest::newRow("2-bit colour")
            << uint(IconEntry::FormatRaw) << 2u << int(PictureProblem::UnsupportedDepth)
            << QStringLiteral("VorlixHandler::read(): Failed, unsupported icon bit depth: 2, "
                              "OSType: \"ic08\"");
    }

    // Entries that no scan makes, built by hand: they are refused before any decoder
    // sees a byte, with one warning.
    void refusedFromTheIndex()
    {
        QFETCH(uint, format);
        QFETCH(uint, depth);
        QFETCH(int, problem);
        QFETCH(QString, warning);
        const QByteArray file = Icns::root({ Icns::block("ic08", Icns::png(256, 256)) });
        QBuffer buffer;
        buffer.setData(file);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        IconEntry entry;
        entry.ostype = osTypeFromBytes("ic08");
        entry.width = entry.height = 256;
        entry.depth = depth;
        entry.flags = IconEntry::HoldsImage;
        entry.dataFormat = IconEntry::DataFormat(format);
        entry.dataOffset = 16;
        entry.dataLength = quint32(file.size() - 16);
        IconIndex index;
        index.icons.append(entry);
        QCOMPARE(int(pictureProblem(&buffer, index, 0)), problem);
        MessageLog log;
        QImage image;
        QVERIFY(readPicture(&buffer, index, 0, &image));
        QVERIFY(image.isNull());
        QCOMPARE(log.warnings(), QStringList { warning });
    }

    void initTestCase() { usePluginFromBuildTree(); }

    // Each file of tests/crashers once crashed, hung or bloated a reader, or was made to
    // try. None may decode a picture, allocate much, move the device past its end or
    // make a writable device grow, neither through the handler nor through Qt's reader.
    void crashers_data()
    {
        QTest::addColumn<QString>("name");
        const QStringList names = QDir(crashersDir()).entryList({ QStringLiteral("*.icns") });
        QVERIFY(!names.isEmpty());
        for (const QString &name : names)
            QTest::newRow(qPrintable(name)) << name;
    }
    void crashers()
    {
        QFETCH(QString, name);
        const QByteArray original = crasher(name);
        MessageLog log;

        BufferHandler h(original, QIODevice::ReadWrite);
        {
            AllocationMeter meter;
            QCOMPARE(readAll(h.handler), 0);
            QImage image;
            QVERIFY(!h.handler.read(&image)); // again, after the last picture or with none
            if (AllocationMeter::available())
                QVERIFY2(meter.largest() < MiB, qPrintable(QString::number(meter.largest())));
        }
        QCOMPARE(h.bytes, original);
        QVERIFY(h.buffer.pos() <= h.buffer.size());

        QBuffer device;
        device.setData(original);
        device.open(QIODevice::ReadOnly);
        QImageReader reader(&device, "icns");
        const int count = qMax(reader.imageCount(), 1);
        for (int i = 0; i < count; ++i) {
            reader.jumpToImage(i);
            QVERIFY(reader.read().isNull());
        }
    }

    // Pictures above the limit are refused from the geometry alone, before anything of
    // their size is allocated; the refusal is the only warning.
    void refusesPicturesAboveLimit_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("warning");
        QTest::newRow("8-bit raw")
            << "raw_indexed_above_limit.icns" << tooLarge(8208, 8208, "icl8");
        QTest::newRow("24-bit raw, largest 32-bit length")
            << "raw_rgb_above_limit.icns" << tooLarge(32752, 32752, "ic32");
        QTest::newRow("1-bit picture and mask")
            << "picture_and_mask_above_limit.icns" << tooLarge(65520, 65520, "ICON");
        QTest::newRow("PNG declaring 30000x30000")
            << "png_declares_huge_size.icns" << tooLarge(30000, 30000, "ic10");
        if (DecodesJpeg2000) {
            QTest::newRow("JPEG 2000 declaring 100000x100000")
                << "jp2_declares_huge_size.icns" << tooLarge(100000, 100000, "ic10");
            QTest::newRow("JPEG 2000 declaring 4294967295x4294967294")
                << "jp2_declares_largest_size.icns" << tooLarge(4294967295, 4294967294, "ic10");
            QTest::newRow("JPEG 2000 whose decoding needs 1 GiB")
                << "jp2_working_memory_above_limit.icns" << tooLarge(8192, 8192, "ic10");
        }
        QTest::newRow("PNG one column above")
            << "png_one_column_above_limit.icns" << tooLarge(8193, 8192, "ic10");
    }
    void refusesPicturesAboveLimit()
    {
        QFETCH(QString, name);
        QFETCH(QString, warning);
        BufferHandler h(crasher(name));
        MessageLog log;
        AllocationMeter meter;
        QCOMPARE(h.handler.imageCount(), 1);
        QImage image;
        QVERIFY(!h.handler.read(&image));
        QCOMPARE(log.warnings(), QStringList { warning });
        if (AllocationMeter::available())
            QVERIFY2(meter.total() < MiB, qPrintable(QString::number(meter.total())));
    }

    // The largest picture the limit allows, 8192 x 8192 at 32 bits with its 8-bit mask,
    // both listed by the table of contents far beyond the end of a 32-byte file, which
    // holds none of their bytes: refused before anything of its size is made.
    void refusesEmptyPictureAtLimit()
    {
        const quint32 side = 8192;
        const QByteArray file = Icns::root({ Icns::block("TOC ",
            Icns::header("ic32", side * side * 4 + 8) + Icns::header("l8mk", side * side + 8)) });
        BufferHandler h(file, QIODevice::ReadWrite);
        MessageLog log;
        QImage image;
        {
            AllocationMeter meter;
            QVERIFY(!h.handler.read(&image));
            if (AllocationMeter::available())
                QVERIFY2(meter.total() < MiB, qPrintable(QString::number(meter.total())));
        }
        QCOMPARE(log.warnings(), QStringList { cutShort(side, side, "ic32") });
        QCOMPARE(h.bytes, file);
    }

    // Pictures with a side above 1024 are made only when the device holds enough bytes
    // from the payload on to fill them: raw pixels all their bytes, run-length planes
    // two bytes for every 130 pixels, PNG pixel data (IDAT) the raw scan lines / 1032.
    // At 1024 and below, missing bytes still read as zero. A refusal allocates almost
    // nothing.
    void cutShortAtTheEdges_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<IconEntry>("entry"); // set by hand when the index cannot make it
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("warnings");

        // A raw picture listed by the table of contents with `held` of its bytes.
        auto raw = [](const char *type, quint32 side, int depth, int held) {
            const quint32 length = side * side * quint32(depth) / 8 + 8;
            return Icns::root({ Icns::block("TOC ", Icns::header(type, length)),
                Icns::header(type, length) + Icns::filled(held, 0x23) });
        };
        const IconEntry none;
        const QStringList noWarnings;
        // Any payload that runs past the end of the file is cut short, of any size.
        QTest::newRow("raw 1024, nothing") << raw("icl8", 1024, 8, 0) << none << false
                                           << QStringList { cutShort(1024, 1024, "icl8") };
        QTest::newRow("raw 1040, nothing") << raw("icl8", 1040, 8, 0) << none << false
                                           << QStringList { cutShort(1040, 1040, "icl8") };
        QTest::newRow("raw 1040, all bytes")
            << raw("icl8", 1040, 8, 1040 * 1040) << none << true << noWarnings;
        QTest::newRow("raw 1040, one byte short") << raw("icl8", 1040, 8,
            1040 * 1040 - 1) << none << false << QStringList { cutShort(1040, 1040, "icl8") };
        QTest::newRow("1-bit raw 1040, one byte short") << raw("ICON", 1040, 1,
            1040 * 1040 / 8 - 1) << none << false << QStringList { cutShort(1040, 1040, "ICON") };
        QTest::newRow("24-bit raw 1040, one byte short") << raw("ic32", 1040, 32,
            1040 * 1040 * 4 - 1) << none << false << QStringList { cutShort(1040, 1040, "ic32") };

        // Run-length planes: 1025 x 1024 pixels need 8074 runs of 130 in each plane.
        auto runs = [](int count) {
            QByteArray out;
            for (int i = 0; i < count; ++i)
                out += Icns::hex("FF40");
            return out;
        };
        const int least = 3 * 8074;
        const IconEntry rle1024
            = makeEntry("it32", 1024, 1024, 32, IconEntry::HoldsImage, IconEntry::FormatRle24);
        const IconEntry rle1025
            = makeEntry("it32", 1025, 1024, 32, IconEntry::HoldsImage, IconEntry::FormatRle24);
        QTest::newRow("run-length 1024, nothing") << QByteArray() << rle1024 << false << noWarnings;
        QTest::newRow("run-length 1025, nothing")
            << QByteArray() << rle1025 << false << QStringList { cutShort(1025, 1024, "it32") };
        QTest::newRow("run-length 1025, shortest coding")
            << runs(least) << rle1025 << true << noWarnings;
        QTest::newRow("run-length 1025, one byte short") << runs(least).left(
            2 * least - 1) << rle1025 << false << QStringList { cutShort(1025, 1024, "it32") };

        // ARGB: the tag, then four planes.
        const IconEntry argb1025
            = makeEntry("ic04", 1025, 1024, 32, IconEntry::HoldsImage, IconEntry::FormatArgb);
        const QByteArray argb = "ARGB" + runs(4 * 8074);
        QTest::newRow("ARGB 1025, shortest coding") << argb << argb1025 << true << noWarnings;
        QTest::newRow("ARGB 1025, one byte short") << argb.left(
            argb.size() - 1) << argb1025 << false << QStringList { cutShort(1025, 1024, "ic04") };

        // PNG: 1025 x 1024 RGBA has 1024 scan lines of 1 + 4100 bytes; 4199424 / 1032
        // asks for 4070 bytes of pixel data. Bytes of nothing decode to nothing, so
        // what is not refused here fails in Qt's decoder.
        auto png = [](quint32 width, quint32 height, int idat) {
            return Icns::root({ Icns::block("ic10",
                Icns::hex("89504E470D0A1A0A")
                    + Icns::pngChunk(
                        "IHDR", Icns::be32(width) + Icns::be32(height) + Icns::hex("0806000000"))
                    + (idat ? Icns::pngChunk("IDAT", Icns::filled(idat, 0)) : QByteArray())
                    + Icns::pngChunk("IEND", {})) });
        };
        const QStringList qtFails { QString::asprintf(IcnsWarning::Undecodable, "png", "ic10") };
        QTest::newRow("PNG 1024, nothing") << png(1024, 1024, 0) << none << false << qtFails;
        QTest::newRow("PNG 1025, nothing")
            << png(1025, 1024, 0) << none << false << QStringList { cutShort(1025, 1024, "ic10") };
        QTest::newRow("PNG 1025, least pixel data")
            << png(1025, 1024, 4070) << none << false << qtFails;
        QTest::newRow("PNG 1025, one byte short") << png(1025, 1024, 4069) << none << false
                                                  << QStringList { cutShort(1025, 1024, "ic10") };
        // JPEG 2000 (decoded here through OpenJPEG): 1025 x 1024 x 3 samples ask for a
        // stream of at least 3149 bytes, as its header tells.
        if (DecodesJpeg2000) {
            auto jp2 = [](quint32 width, int bytes) {
                QByteArray stream = Icns::codestreamHeader(width, 1024);
                stream += Icns::filled(qMax(0, bytes - stream.size()), 0);
                return Icns::root({ Icns::block("ic10", stream) });
            };
            const QStringList jp2Fails { QString::asprintf(
                IcnsWarning::Undecodable, "jp2", "ic10") };
            QTest::newRow("JPEG 2000 1024, nothing") << jp2(1024, 0) << none << false << jp2Fails;
            QTest::newRow("JPEG 2000 1025, nothing")
                << jp2(1025, 0) << none << false << QStringList { cutShort(1025, 1024, "ic10") };
            QTest::newRow("JPEG 2000 1025, least stream")
                << jp2(1025, 3149) << none << false << jp2Fails;
            QTest::newRow("JPEG 2000 1025, one byte short")
                << jp2(1025, 3148) << none << false << QStringList { cutShort(1025, 1024, "ic10") };
        }
    }
    void cutShortAtTheEdges()
    {
        QFETCH(QByteArray, file);
        QFETCH(IconEntry, entry);
        QFETCH(bool, ok);
        QFETCH(QStringList, warnings);
        AllocationMeter meter;
        const ReadResult r = entry.width ? readEntry(file, entry) : readPicture(file);
        const size_t total = meter.total();
        QCOMPARE(r.warnings, warnings);
        QCOMPARE(r.ok, ok);
        if (ok) {
            const IconEntry &e = entry.width ? entry : IconEntry();
            if (e.width)
                QCOMPARE(r.image.size(), QSize(int(e.width), int(e.height)));
        } else if (AllocationMeter::available() && warnings.size() == 1
            && warnings.first().contains(QLatin1String("cut short"))) {
            QVERIFY2(total < MiB, qPrintable(QString::number(total)));
        }
    }

    // Lengths in the table of contents add up as 64-bit positions: three entries of
    // almost 4 GiB each give payload positions beyond 4 and 8 GiB, not positions that
    // wrapped back into the file.
    void tableOfContentsPastFourGiB()
    {
        bool scanned = false;
        const IconIndex index
            = indexOf(crasher(QStringLiteral("toc_lengths_past_4gib.icns")), &scanned);
        QVERIFY(scanned);
        QCOMPARE(index.icons.size(), 3);
        QVector<qint64> offsets;
        for (const IconEntry &entry : index.icons)
            offsets.append(entry.dataOffset);
        const qint64 first = 48;
        QCOMPARE(
            offsets, (QVector<qint64> { first, first + 0xfffffff0, first + 2 * 0xfffffff0LL }));
    }

    // Walks that lengths send far beyond the file stop at the file's end: what they
    // warn and what they index is all that the few bytes present can hold.
    void walksStopAtEndOfFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("warnings");
        QTest::addColumn<int>("indexed");
        QTest::newRow("table of 536870911 entries")
            << "toc_claims_more_entries_than_file.icns"
            << QStringList { QString::asprintf(IcnsWarning::BadTableEntry, "32") } << 2;
        QTest::newRow("container of 4 GiB")
            << "container_longer_than_file.icns"
            << QStringList { QString::asprintf(
                   IcnsWarning::ContainerShort, "odrp", "24", "4294967279") }
            << 1;
        QTest::newRow("zero-length inner block")
            << "container_inner_length_zero.icns"
            << QStringList { QString::asprintf(IcnsWarning::ContainerShort, "tile", "24", "16") }
            << 0;
        QTest::newRow("zero-length table entries")
            << "zero_length_toc_entry.icns" << QStringList() << 1;
    }
    void walksStopAtEndOfFile()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, warnings);
        QFETCH(int, indexed);
        BufferHandler h(crasher(name), QIODevice::ReadWrite);
        MessageLog log;
        QCOMPARE(h.handler.imageCount(), indexed);
        QVERIFY(h.handler.canRead()); // the scan succeeded
        QCOMPARE(log.warnings(), warnings);
        QVERIFY(h.buffer.pos() <= h.buffer.size());
    }

    // A 1-bit picture followed by its mask, 1024 x 1024 by its length, in a file that
    // holds 16 of its 256 KiB: the block is cut short, and the writable device is not
    // stretched to reach what it claims.
    void combinedMaskBeyondEnd()
    {
        const QByteArray file
            = Icns::root({ Icns::header("ICON", 1024 * 1024 / 4 + 8) + Icns::filled(16, 0xff) });
        BufferHandler h(file, QIODevice::ReadWrite);
        QImage image;
        MessageLog log;
        QVERIFY(!h.handler.read(&image));
        QCOMPARE(log.warnings(), QStringList { cutShort(1024, 1024, "ICON") });
        QCOMPARE(h.bytes, file);
        QVERIFY(h.buffer.pos() <= h.buffer.size());
    }

    // A format forced on a sequential device bypasses the probe. Reading must still fail
    // at once with a warning, consume nothing and never wait for data: a pipe that
    // delivers an icon, a pipe that stays silent, and a buffer that refuses to seek.
    void forcedFormatOnSequentialDevice_data()
    {
        QTest::addColumn<QString>("device");
        QTest::newRow("pipe with an icon") << "pipe";
        QTest::newRow("silent pipe") << "silent";
        QTest::newRow("sequential buffer") << "buffer";
    }
    void forcedFormatOnSequentialDevice()
    {
        QFETCH(QString, device);
        const QByteArray icon = Icns::root({ Icns::block("ICN#", Icns::bytes(256)) });
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("icon.icns"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(icon);
        }

        QScopedPointer<QIODevice> source;
        if (device == QLatin1String("buffer")) {
            source.reset(new SequentialBuffer(icon));
        } else {
            auto *process = new QProcess;
            source.reset(process);
            if (device == QLatin1String("pipe")) {
                process->start(QStringLiteral("cat"), { path });
                QVERIFY(process->waitForReadyRead(10000));
            } else {
                process->start(QStringLiteral("cat"), QStringList()); // waits on its open input
                QVERIFY(process->waitForStarted(10000));
            }
        }
        const qint64 available = source->bytesAvailable();

        MessageLog log;
        QImageReader reader(source.data(), "icns");
        QVERIFY(reader.read().isNull());
        QCOMPARE(reader.imageCount(), 0);
        QVERIFY(log.warnings().contains(QString::fromLatin1(IcnsWarning::NotParsed)));
        QVERIFY(source->bytesAvailable() >= available);

        if (auto *process = qobject_cast<QProcess *>(source.data())) {
            process->kill();
            process->waitForFinished(10000);
        }
    }
};

QTEST_GUILESS_MAIN(HostileTest)
#include "tst_hostile.moc"
