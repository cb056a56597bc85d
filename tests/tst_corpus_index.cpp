// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// Every real-world file of the corpus, indexed through Qt's image reader with the
// plugin from the build tree: how many pictures each lists, and the sub-type of each,
// in order. The files are read where they lie.
//
// The expectations follow from the classification rules, block by block:
// - classic 1/4/8-bit types with whole-square payloads are pictures ("ics#", "ICN#",
//   "ich#" as picture plus mask), and the "?8mk" masks stand only in the mask list;
// - 32-bit "is32"/"il32"/"ih32"/"it32" payloads are run-length coded and never a whole
//   square here, so they are pictures by their group letter;
// - PNG and JPEG 2000 payloads are pictures whatever the type code ("sb24", "is32");
// - ARGB payloads ("ARGB" first) are pictures whose side the type code names
//   ("ic04" 16, "ic05" 32, "icsB" 36);
// - run-length "icp4"/"icp5" and the "info" property lists fit no geometry and are
//   dropped without a word;
// - blocks with non-ASCII type codes that hold a chain of blocks are nested families:
//   their pictures are named with the container's code in hex, their "info" skipped;
// - a root longer than the file fails the whole scan.

#include "handlersupport.h"

#include <algorithm>

#include <QFile>
#include <QImageReader>

namespace {

QString noMatch(const QByteArray &text)
{
    return QString::asprintf(IcnsWarning::TypeCodeMismatch, text.constData());
}

QString incomplete()
{
    return QString::fromLatin1(IcnsWarning::FileIncomplete);
}

QByteArrayList split(const char *types)
{
    return QByteArray(types).split(' ');
}

QByteArrayList inVariant(const QByteArray &variant, const QByteArrayList &types)
{
    QByteArrayList out;
    for (const QByteArray &type : types)
        out << variant + '-' + type;
    return out;
}

} // namespace

class CorpusIndexTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!haveCorpus())
            QSKIP("no corpus folder");
        usePluginFromBuildTree();
        QVERIFY(QImageReader::supportedImageFormats().contains("icns"));
    }

    void index_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArrayList>("subTypes");
        QTest::addColumn<QStringList>("warnings");

        const QByteArrayList classic
            = split("ics# ics4 ics8 is32 ICN# icl4 icl8 il32 ich# ich4 ich8 ih32 it32"); // no ?8mk
        const QByteArrayList none;
        QStringList listed;
        auto row = [&listed](const char *file, const QByteArrayList &types,
                       const QStringList &warnings = {}) {
            QTest::newRow(file) << QString::fromLatin1(file) << types << warnings;
            listed << QString::fromLatin1(file);
        };

        row("classic-python-idle.icns", split("ics# is32 ICN# il32 ich# ih32 it32"));
        row("variant-odrp-python-BuildApplet.icns", classic + inVariant("odrp", classic));
        row("classic-transmission-2007.icns", classic);
        row("classic-nv-soviet.icns",
            split("ICN# icl4 icl8 il32 ich# ich4 ich8 ih32 ics# ics4 ics8 is32 it32"));
        row("classic-basiliskii-2008.icns", split("ICN# il32 it32"));
        row("classic-it32only-transmission-doc.icns", split("it32"));
        row("classic-ih32only-rbsplitview.icns", split("is32 ih32"));
        row("classic-leadingLiteral-libreoffice-calc.icns", split("is32 il32 ih32 it32"));
        // Mini icons: 96 and 192 bytes are one 16x12 picture, "icm#" 48 bytes picture
        // and mask.
        row("fixture-rustIcns-icm4.icns", split("icm4 icm#"));
        row("fixture-rustIcns-icm8.icns", split("icm8 icm#"));
        row("fixture-rustIcns-ICON.icns", split("ICON"));

        row("jp2-pillow3.icns", split("ic07 ic08 ic09 ic10 ic11 ic12 ic13 ic14"));
        row("jp2-tk-2012.icns", split("is32 il32 it32 ic08 ic09"));
        row("jp2-flycut-2011.icns", split("ics# ics8 is32 ICN# icl8 il32 it32 ic08 ic09"));
        row("jp2-nv-2011.icns", classic + split("ic08 ic09"));
        row("jp2-openinterminal-ic09only.icns", split("ic09"));
        row("fixture-rustIcns-ic12-jp2.icns", split("ic12"));
        // JPEG 2000 with ICC profiles in their colour boxes.
        row("jp2-icc-wireshark.icns", split("ic08 ic10 ic13 ic09 ic12 ic07 il32 ic11 is32 ic14"));
        row("jp2-brokenIcc-seamonkey.icns", split("is32 il32 ih32 it32 ic08 ic09 ic10"));

        // With a table of contents the order is the table's, which is the file's.
        row("modern-pillow2.icns", split("is32 il32 it32 ic08 ic09"));
        row("modern-basiliskii-2020.icns",
            split("ic08 ic10 ic13 ic09 ic12 ic07 il32 ic11 is32 ic14"));
        row("modern-alephone-2011.icns", split("is32 il32 it32 ic08 ic09"));
        row("modern-doughnut-2017.icns", split("is32 ic11 il32 ic12 it32 ic13 ic08 ic14 ic09"));
        row("modern-dupTypes-electron.icns", split("ic10 ic14 ic14 ic13 ic13 ic12 ic11"));
        // The "info" block is no picture.
        row("modern-argb-transmission-2020.icns",
            split("ic12 ic07 ic13 ic08 ic04 ic14 ic09 ic05 ic10 ic11"));
        row("modern-argb-kitty.icns", split("ic13 ic11 ic04 ic07"));
        row("modern-icp4-tauri.icns", split("icp4 ic11 icp5 ic12 ic07 ic13 ic08 ic14 ic09 ic10"));
        row("modern-sparkle-autoupdate.icns", split("is32 il32 ic09 ic07"));

        row("odd-maskFirst-transmission-2021.icns",
            split("is32 il32 ic07 ic08 ic09 ic10 ic11 ic12 ic13 ic14"));
        // The asset compiler's blocks FB EC 73 24 (a rendition for the 256@2x slot) and
        // F2 29 92 8F (the dark appearance) each nest a picture and an "info".
        row("odd-actoolNested-tauri.icns",
            split("ic12 ic07 ic13 ic08 ic04 ic09 ic05 ic10 ic11 fbec7324-ic14"));
        row("odd-darkVariant-openinterminal.icns", split("ic09 f229928f-ic09"));

        row("fixture-icnsutil-sb24-png.icns", split("sb24"));
        row("fixture-icnsutil-icsB-argb.icns", split("icsB"));
        row("fixture-icnsutil-is32-png.icns", split("is32"));
        // A bare JPEG 2000 codestream.
        row("fixture-icnsutil-it32-j2k.icns", split("it32"));
        row("fixture-icnsutil-icp4-rgb.icns", none);
        row("fixture-icnsutil-icp4rgb.icns", none);

        // Roots longer than the file: nothing is served.
        row("odd-truncated-pillow-oom.icns", none, { incomplete() });
        row("odd-crlf-tk-wish.icns", none, { incomplete() });
        row("odd-crlf-python-IDLE.icns", none, { incomplete() });
        // An AppleSingle wrapper: its first eight bytes are read as a block header whose
        // type code begins with a zero byte, and the block runs past the end.
        row("odd-appleSingle-alephone.icns", none, { noMatch("") });

        // Every file of the corpus has its row.
        listed.sort();
        QCOMPARE(QDir(corpusDir()).entryList({ "*.icns" }, QDir::Files, QDir::Name), listed);
    }

    void index()
    {
        QFETCH(QString, file);
        QFETCH(QByteArrayList, subTypes);
        QFETCH(QStringList, warnings);

        const QString path = corpusDir() + QLatin1Char('/') + file;
        QFile probe(path);
        QVERIFY2(probe.open(QIODevice::ReadOnly), qPrintable(path));
        const bool startsWithRoot = probe.peek(4) == "icns";
        probe.close();

        MessageLog log;
        QImageReader reader(path);
        if (!startsWithRoot)
            reader.setFormat("icns");
        QCOMPARE(reader.imageCount(), subTypes.size());
        for (int i = 0; i < subTypes.size(); ++i) {
            QVERIFY(reader.jumpToImage(i));
            QCOMPARE(reader.subType(), subTypes.at(i));
        }
        QVERIFY(!reader.jumpToImage(subTypes.size()));
        if (subTypes.isEmpty())
            QCOMPARE(reader.subType(), QByteArray());
        QCOMPARE(log.warnings(), warnings);
    }

    // Listing the blocks changes nothing else the walk does: the index, the warnings
    // and where the device is left are those of the walk without the list, on every
    // file of the corpus.
    void listingBlocksChangesNothing()
    {
        const QDir corpus(corpusDir());
        for (const QString &name : corpus.entryList({ "*.icns" }, QDir::Files, QDir::Name)) {
            QFile plain(corpus.filePath(name)), listed(corpus.filePath(name));
            QVERIFY(plain.open(QIODevice::ReadOnly) && listed.open(QIODevice::ReadOnly));
            IconIndex first, second;
            QVector<BlockRecord> blocks;
            MessageLog log;
            const bool scanned = scanIcns(&plain, &first);
            const QStringList warnings = log.warnings();
            log.clear();
            QCOMPARE(scanIcns(&listed, &second, &blocks), scanned);
            QCOMPARE(log.warnings(), warnings);
            QCOMPARE(listed.pos(), plain.pos());
            QCOMPARE(second.icons, first.icons);
            QCOMPARE(second.masks, first.masks);
            QCOMPARE(second.declaredSizes, first.declaredSizes);
            QCOMPARE(second.families.size(), first.families.size());
            // Every picture and mask has its block in the list.
            for (const IconEntry &entry : first.icons + first.masks) {
                const bool found = std::any_of(blocks.begin(), blocks.end(),
                    [&](const BlockRecord &b) { return b.offset + 8 == entry.dataOffset; });
                QVERIFY2(found, qPrintable(name));
            }
        }
    }
};

QTEST_GUILESS_MAIN(CorpusIndexTest)
#include "tst_corpus_index.moc"
