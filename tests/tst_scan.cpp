// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// The walk over the block chain: the root and its length, the table of contents with
// its running payload position, variant containers, skipped blocks, damage, and the
// once-only scan behind every operation that needs the index.

#include "handlersupport.h"
#include "icnsfixture.h"
#include "subtype.h"

namespace {

using Icns::be32;
using Icns::block;
using Icns::bytes;
using Icns::container;
using Icns::header;
using Icns::root;
using Icns::rootWithLength;

const QByteArray PngSignature = Icns::hex("89504E470D0A1A0A0000000D");

QString incomplete()
{
    return QString::fromLatin1(IcnsWarning::FileIncomplete);
}

QString badHeader(qint64 pos, const QString &type, quint32 length)
{
    return QString::asprintf(
        IcnsWarning::BadHeader, QByteArray::number(pos).constData(), qPrintable(type), length);
}

QString badEntry(qint64 pos)
{
    return QString::asprintf(IcnsWarning::BadTableEntry, QByteArray::number(pos).constData());
}

QString containerWarning(const QString &type, qint64 pos, qint64 delta)
{
    return QString::asprintf(IcnsWarning::ContainerShort, qPrintable(type),
        QByteArray::number(pos).constData(), QByteArray::number(delta).constData());
}

QString noMatch(const QString &text)
{
    return QString::asprintf(IcnsWarning::TypeCodeMismatch, qPrintable(text));
}

// One entry as "variant-type@payloadPosition+payloadLength".
QStringList describe(const QVector<IconEntry> &list)
{
    QStringList out;
    for (const IconEntry &e : list) {
        const QString text = QString::fromLatin1(joinSubType(e.variant, e.ostype));
        out << QStringLiteral("%1@%2+%3").arg(text).arg(e.dataOffset).arg(e.dataLength);
    }
    return out;
}

// A table of contents listing one PNG picture whose payload is longer than the
// device's buffer serves on the way.
QByteArray devicesFile()
{
    const QByteArray ic07 = Icns::block("ic07", Icns::png(16, 16) + Icns::filled(5000, 0));
    return Icns::root({ Icns::toc({ ic07 }), ic07 });
}

} // namespace

class ScanTest : public QObject
{
    Q_OBJECT

private slots:
    void scan_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("icons");
        QTest::addColumn<QStringList>("masks");
        QTest::addColumn<QStringList>("warnings");

        const QByteArray pngStream = Icns::png(16, 16);
        const QString pngLength = QString::number(pngStream.size());
        const QByteArray ics = block("ics#", bytes(64)); // 72 bytes, picture and mask
        const QByteArray icn = block("ICN#", bytes(256)); // 264 bytes, picture and mask
        const QByteArray zeros(8, '\0');

        // Root, table of contents with one entry, one PNG block: the entry is indexed
        // from the table at 32; the running position then stands at the end plus 8,
        // so the walk goes on and skips the block already indexed.
        const QByteArray ic07 = block("ic07", pngStream);
        QTest::newRow("writer layout")
            << root({ Icns::toc({ ic07 }), ic07 }) << true << QStringList { "ic07@32+" + pngLength }
            << QStringList() << QStringList();

        QTest::newRow("no table of contents")
            << root({ icn, block("il32", bytes(2500)), block("l8mk", bytes(1024)) }) << true
            << QStringList { "ICN#@16+256", "il32@280+2500" }
            << QStringList { "ICN#@16+256", "l8mk@2788+1024" } << QStringList();
        QTest::newRow("root longer than the device")
            << rootWithLength(1000, { icn }) << false << QStringList() << QStringList()
            << QStringList { incomplete() };
        // The walk does not stop at a root that is too short; it goes on to the end of
        // the device.
        QTest::newRow("root too short, zeros behind it")
            << rootWithLength(8, { ics, zeros }) << false << QStringList { "ics#@16+64" }
            << QStringList { "ics#@16+64" } << QStringList { badHeader(88, "", 0) };
        QTest::newRow("root too short, 3 bytes behind it")
            << rootWithLength(8, { ics, "abc" }) << false << QStringList { "ics#@16+64" }
            << QStringList { "ics#@16+64" } << QStringList();
        QTest::newRow("root header only")
            << root({}) << true << QStringList() << QStringList() << QStringList();
        QTest::newRow("empty device")
            << QByteArray() << true << QStringList() << QStringList() << QStringList();
        QTest::newRow("no root") << QByteArray(icn + ics) << true
                                 << QStringList { "ICN#@8+256", "ics#@272+64" }
                                 << QStringList { "ICN#@8+256", "ics#@272+64" } << QStringList();

        // The root ends 8 bytes past the second listed block: the scan is done right
        // after the second entry, and the damaged bytes behind the table are never read.
        QTest::newRow("root ends where the table says")
            << rootWithLength(384,
                   { block("TOC ", header("ics#", 72) + header("ICN#", 264) + header("ICON", 136)),
                       ics, icn, zeros })
            << true << QStringList { "ics#@48+64", "ICN#@120+256" }
            << QStringList { "ics#@48+64", "ICN#@120+256" } << QStringList();
        QTest::newRow("bad third table entry")
            << root({ block("TOC ",
                          header("ics#", 72) + header("ICN#", 264) + zeros + header("ICON", 136)),
                   ics, icn, block("ICON", bytes(128)) })
            << true << QStringList { "ics#@56+64", "ICN#@128+256", "ICON@392+128" }
            << QStringList { "ics#@56+64", "ICN#@128+256" } << QStringList { badEntry(40) };
        QTest::newRow("bad table entry, table past the device end")
            << root({ header("TOC ", 48) + header("ics#", 72) + zeros }) << true
            << QStringList { "ics#@64+64" } << QStringList { "ics#@64+64" }
            << QStringList { badEntry(32) };
        // A table length of 0 wraps to a count of half a billion entries: the first is
        // read from the next block's header, the second is zero and ends the table,
        // whose end lies far past the device's end.
        QTest::newRow("table length 0")
            << root({ header("TOC ", 0), block("ics#", QByteArray(64, '\0')), icn }) << true
            << QStringList { "ics#@16+64" } << QStringList { "ics#@16+64" }
            << QStringList { badEntry(32) };
        QTest::newRow("table without entries")
            << root({ block("TOC "), ics }) << true << QStringList { "ics#@24+64" }
            << QStringList { "ics#@24+64" } << QStringList();
        // A partial entry at the table's end is read as the start of the next header.
        QTest::newRow("table with a partial entry")
            << root({ header("TOC ", 20) + header("ics#", 72) + QByteArray(4, '\0'), ics }) << false
            << QStringList { "ics#@36+64" } << QStringList { "ics#@36+64" }
            << QStringList { badHeader(32, "", 0x69637323) };
        QTest::newRow("table with only a partial entry")
            << root({ header("TOC ", 12) + QByteArray(4, '\0'), ics }) << false << QStringList()
            << QStringList() << QStringList { badHeader(24, "", 0x69637323) };
        // Blocks are told apart by position: the walk skips what stands at a position
        // indexed from the table, whatever its own header says.
        QTest::newRow("table lies about a type")
            << root({ Icns::toc({ icn }), ics, icn }) << true
            << QStringList { "ICN#@32+256", "ICN#@104+256" }
            << QStringList { "ICN#@32+256", "ICN#@104+256" } << QStringList();
        // A listed block that is not filed carries no position to recognise it by, so
        // the walk classifies it once more.
        const QByteArray unmatched = block("i123", bytes(128));
        QTest::newRow("listed block classified twice")
            << root({ Icns::toc({ unmatched, ics }), unmatched, ics }) << true
            << QStringList { "ics#@176+64" } << QStringList { "ics#@176+64" }
            << QStringList { noMatch("i123"), noMatch("i123") };
        QTest::newRow("table entry past the device end")
            << root({ block("TOC ", header("ICN#", 264)) }) << true << QStringList { "ICN#@32+256" }
            << QStringList { "ICN#@32+256" } << QStringList();

        QTest::newRow("block runs past the device end")
            << root({ header("ICN#", 264) + bytes(100) }) << true << QStringList { "ICN#@16+256" }
            << QStringList { "ICN#@16+256" } << QStringList();
        QTest::newRow("zero-length block inside the root")
            << root({ header("icm#", 0), ics }) << false << QStringList { "icm#@16+4294967288" }
            << QStringList() << QStringList();
        QTest::newRow("zero-length block at the end")
            << root({ ics, header("icm#", 0) }) << true
            << QStringList { "ics#@16+64", "icm#@88+4294967288" } << QStringList { "ics#@16+64" }
            << QStringList();

        // Variant containers.
        const QByteArray ics8 = block("ics8", bytes(256));
        QTest::newRow("container, inner block past its end")
            << root({ container("tile", { ics, header("ic07", 150) + PngSignature + bytes(88) }),
                   ics8 })
            << true << QStringList { "tile-ics#@24+64", "tile-ic07@96+142", "ics8@204+256" }
            << QStringList { "tile-ics#@24+64" }
            << QStringList { containerWarning("tile", 238, -42) };
        QTest::newRow("container, inner length 4")
            << root({ container("tile", { ics, header("ICN#", 4), bytes(20) }), ics8 }) << true
            << QStringList { "tile-ics#@24+64", "ics8@124+256" }
            << QStringList { "tile-ics#@24+64" }
            << QStringList { containerWarning("tile", 96, 20) };
        QTest::newRow("container, inner length above its payload")
            << root({ container("odrp", { header("ics#", 81) + bytes(65) }) }) << true
            << QStringList() << QStringList() << QStringList { containerWarning("odrp", 24, 65) };
        QTest::newRow("container, inner block fills it")
            << root({ container("odrp", { ics }) }) << true << QStringList { "odrp-ics#@24+64" }
            << QStringList { "odrp-ics#@24+64" } << QStringList();
        QTest::newRow("container, zero header in its last 8 bytes")
            << root({ container("over", { ics, zeros }) }) << true
            << QStringList { "over-ics#@24+64" } << QStringList { "over-ics#@24+64" }
            << QStringList();
        QTest::newRow("container, inner type 0")
            << root({ container("drop", { zeros, ics }) }) << true << QStringList() << QStringList()
            << QStringList { containerWarning("drop", 24, 72) };
        QTest::newRow("container, inner skip count negative")
            << root({ header("open", 7) + header("ic07", 0x80000010) + PngSignature + bytes(20) })
            << false << QStringList { "open-ic07@24+2147483656" } << QStringList() << QStringList();
        QTest::newRow("container length 0")
            << root({ header("tile", 0) + ics }) << true << QStringList { "tile-ics#@24+64" }
            << QStringList { "tile-ics#@24+64" }
            << QStringList { containerWarning("tile", 88, 4294967304LL - 88) };

        // Skipped at top level, classified elsewhere.
        const QByteArray clut = block("clut", bytes(128)); // a 32x32 picture if classified
        QTest::newRow("clut and icnV skipped")
            << root({ clut, block("icnV", bytes(128)), ics }) << true
            << QStringList { "ics#@288+64" } << QStringList { "ics#@288+64" } << QStringList();
        QTest::newRow("clut listed, icnV in a container")
            << root({ Icns::toc({ clut }), clut, container("tile", { block("icnV", bytes(128)) }) })
            << true << QStringList { "clut@32+128", "tile-icnV@176+128" } << QStringList()
            << QStringList();
        // Metadata is never a picture: a 128-byte property list would otherwise make a
        // 32x32 1-bit picture, also where the table of contents lists it.
        const QByteArray info = block("info", bytes(128));
        QTest::newRow("info and name skipped")
            << root({ info, block("name", bytes(128)), ics }) << true
            << QStringList { "ics#@288+64" } << QStringList { "ics#@288+64" } << QStringList();
        QTest::newRow("info listed in the table")
            << root({ Icns::toc({ info, ics }), info, ics }) << true
            << QStringList { "ics#@176+64" } << QStringList { "ics#@176+64" } << QStringList();

        // Nested families: walked like variant containers, their metadata passed over.
        const QByteArray dark("\xfd\xd9\x2f\xa8", 4);
        const QByteArray actool("\xfb\xec\x73\x24", 4);
        const QByteArray actoolDark("\xf2\x29\x92\x8f", 4);
        QTest::newRow("selected family")
            << root({ ics, container("slct", { ics, info }) }) << true
            << QStringList { "ics#@16+64", "slct-ics#@96+64" }
            << QStringList { "ics#@16+64", "slct-ics#@96+64" } << QStringList();
        QTest::newRow("template family behind an icns header")
            << root({ container("sbtp", { header("icns", 80), ics }) }) << true
            << QStringList { "sbtp-ics#@32+64" } << QStringList { "sbtp-ics#@32+64" }
            << QStringList();
        QTest::newRow("dark family with its metadata") << root({ container(dark,
            { Icns::toc({ ics }), info, block("name", bytes(128)), ics, block("icnV", bytes(128)),
                block("clut", bytes(128)) }) }) << true << QStringList { "fdd92fa8-ics#@312+64" }
                                                       << QStringList { "fdd92fa8-ics#@312+64" }
                                                       << QStringList();
        QTest::newRow("dark family damaged")
            << root({ container(dark, { ics, header("ICN#", 4), bytes(20) }) }) << true
            << QStringList { "fdd92fa8-ics#@24+64" } << QStringList { "fdd92fa8-ics#@24+64" }
            << QStringList { containerWarning("\\xfd\\xd9/\\xa8", 96, 20) };
        QTest::newRow("selected family of no blocks")
            << root({ block("slct", bytes(128)), ics }) << true << QStringList { "ics#@152+64" }
            << QStringList { "ics#@152+64" } << QStringList { containerWarning("slct", 24, 120) };
        // A code outside the type-code pattern whose payload is a chain of blocks.
        QTest::newRow("unknown code holding a chain")
            << root({ container(actool, { block("info", bytes(20)), icn }) }) << true
            << QStringList { "fbec7324-ICN#@52+256" } << QStringList { "fbec7324-ICN#@52+256" }
            << QStringList();
        QTest::newRow("unknown code holding a chain behind an icns header")
            << root({ container(actoolDark, { header("icns", 80), ics }) }) << true
            << QStringList { "f229928f-ics#@32+64" } << QStringList { "f229928f-ics#@32+64" }
            << QStringList();
        QTest::newRow("unknown code, last inner block runs past")
            << root({ block(actool, header("ics#", 100) + bytes(64)), ics }) << true
            << QStringList { "ics#@96+64" } << QStringList { "ics#@96+64" }
            << QStringList { noMatch("\\xfb\\xecs$") };
        QTest::newRow("unknown code, inner block shorter than a header")
            << root({ block(actool, header("ics#", 4) + bytes(64)), ics }) << true
            << QStringList { "ics#@96+64" } << QStringList { "ics#@96+64" }
            << QStringList { noMatch("\\xfb\\xecs$") };
        QTest::newRow("unknown code, icns header alone")
            << root({ block(actool, header("icns", 8)), ics }) << true
            << QStringList { "ics#@32+64" } << QStringList { "ics#@32+64" }
            << QStringList { noMatch("\\xfb\\xecs$") };
        QTest::newRow("unknown code, empty")
            << root({ block(actool), ics }) << true << QStringList { "ics#@24+64" }
            << QStringList { "ics#@24+64" } << QStringList { noMatch("\\xfb\\xecs$") };
        // Variant containers stay flat: metadata inside them is classified like any block.
        QTest::newRow("info inside a variant container")
            << root({ container("odrp", { info }) }) << true << QStringList { "odrp-info@24+128" }
            << QStringList() << QStringList();

        QTest::newRow("icns inside the root")
            << root({ block("icns", ics), icn }) << true << QStringList { "ICN#@96+256" }
            << QStringList { "ICN#@96+256" } << QStringList();
        QTest::newRow("table not at offset 8")
            << root({ ics, block("TOC ", header("ICN#", 264)), icn }) << true
            << QStringList { "ics#@16+64", "ICN#@104+256" }
            << QStringList { "ics#@16+64", "ICN#@104+256" } << QStringList();
        QTest::newRow("table at offset 0")
            << QByteArray(block("TOC ", header("ICN#", 264)) + icn) << true
            << QStringList { "ICN#@24+256" } << QStringList { "ICN#@24+256" } << QStringList();
    }

    void scan()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, result);
        QFETCH(QStringList, icons);
        QFETCH(QStringList, masks);
        QFETCH(QStringList, warnings);

        MessageLog log;
        bool scanned = false;
        const IconIndex index = indexOf(file, &scanned);
        QCOMPARE(scanned, result);
        QCOMPARE(log.warnings(), warnings);
        // Entries found before a failure stay in the lists; nothing serves them.
        QCOMPARE(describe(index.icons), icons);
        QCOMPARE(describe(index.masks), masks);
        log.clear();
        BufferHandler h(file);
        QCOMPARE(h.handler.imageCount(), result ? icons.size() : 0);
        QCOMPARE(log.warnings(), warnings);
        QCOMPARE(h.handler.canRead(), result);
    }

    // What the handler's own writer produces indexes to its one PNG picture.
    void writerOutput()
    {
        QByteArray file;
        {
            QBuffer out(&file);
            out.open(QIODevice::WriteOnly);
            VorlixHandler writer;
            writer.setDevice(&out);
            QImage image(32, 32, QImage::Format_ARGB32);
            image.fill(Qt::red);
            QVERIFY(writer.write(image));
        }
        MessageLog log;
        const IconIndex index = indexOf(file);
        QCOMPARE(index.icons.size(), 1);
        QCOMPARE(log.warnings(), QStringList());
        const IconEntry &entry = index.icons.at(0);
        QCOMPARE(entry.dataOffset, qint64(32));
        QCOMPARE(entry.dataFormat, IconEntry::FormatPng);
        QCOMPARE(qint64(entry.dataLength), qint64(file.size() - 32));
        QVERIFY(index.masks.isEmpty());
    }

    void devices_data()
    {
        QTest::addColumn<bool>("sequential");
        QTest::addColumn<qint64>("refused");
        QTest::addColumn<qint64>("startPosition");
        QTest::addColumn<bool>("result");

        // The table entry's payload lies at 32, away from the scan's position (24).
        QTest::newRow("usable") << false << -1LL << 0LL << true;
        QTest::newRow("device moved before the scan") << false << -1LL << 40LL << true;
        QTest::newRow("sequential") << true << -1LL << 0LL << false;
        QTest::newRow("seek to 0 refused") << false << 0LL << 0LL << false;
        // The listed block's header and payload follow the table at once and are
        // read on; the walk then skips the whole block, more than a few kilobytes,
        // with one seek to the end.
        QTest::newRow("seek to the end refused")
            << false << qint64(devicesFile().size()) << 0LL << false;
    }

    void devices()
    {
        QFETCH(bool, sequential);
        QFETCH(qint64, refused);
        QFETCH(qint64, startPosition);
        QFETCH(bool, result);

        CountingBuffer buffer(devicesFile());
        buffer.seek(startPosition);
        buffer.seeks = 0;
        buffer.seeksToStart = 0;
        buffer.sequential = sequential;
        buffer.refused = refused;
        VorlixHandler handler;
        handler.setDevice(&buffer);

        MessageLog log;
        QCOMPARE(handler.imageCount(), result ? 1 : 0);
        QCOMPARE(handler.canRead(), result);
        QCOMPARE(log.warnings(), QStringList());
        // A pipe is refused before anything moves it.
        QCOMPARE(buffer.seeksToStart, sequential ? 0 : 1);
        if (sequential)
            QCOMPARE(buffer.seeks, 0);
    }

    // However the index is asked for, and however often, the device is walked once;
    // a failed walk is not tried again.
    void scanRunsOnce_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("scanned");
        QTest::addColumn<QString>("scanWarning");

        const QByteArray good = root({ block("i123", bytes(16)), block("ic07", Icns::png(8, 8)) });
        // Fails after indexing one entry: the entry stays, but is never served.
        const QByteArray bad = rootWithLength(8, { block("ics#", bytes(64)), QByteArray(8, '\0') });
        const QStringList orders[] = {
            { "count", "option", "read", "count", "option", "read" },
            { "option", "read", "count", "option", "count", "read" },
            { "read", "read", "count", "count", "option", "option" },
        };
        for (const QStringList &calls : orders) {
            const QByteArray tag = calls.first().toLatin1() + " first";
            QTest::newRow("scan succeeds, " + tag) << good << calls << true << noMatch("i123");
            QTest::newRow("scan fails, " + tag) << bad << calls << false << badHeader(88, "", 0);
        }
    }

    void scanRunsOnce()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, calls);
        QFETCH(bool, scanned);
        QFETCH(QString, scanWarning);

        CountingBuffer buffer(file);
        VorlixHandler handler;
        handler.setDevice(&buffer);
        MessageLog log;
        for (const QString &call : calls) {
            if (call == "count") {
                QCOMPARE(handler.imageCount(), scanned ? 1 : 0);
            } else if (call == "option") {
                const QVariant value = handler.option(QImageIOHandler::SubType);
                QCOMPARE(value.isValid(), scanned);
                if (scanned)
                    QCOMPARE(value.toByteArray(), QByteArray("ic07"));
            } else {
                QImage image;
                QCOMPARE(handler.read(&image), scanned);
            }
            QCOMPARE(buffer.seeksToStart, 1);
            QCOMPARE(log.warnings().count(scanWarning), 1);
        }
        QCOMPARE(handler.canRead(), scanned);
    }
};

QTEST_GUILESS_MAIN(ScanTest)
#include "tst_scan.moc"
