// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// The vorlix tool end to end: it runs as a separate program on fixture files, and its
// answers are checked against what Qt's image reader gives this process.

#include "icnsfixture.h"
#include "testsupport.h"
#include "toolrun.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QImageReader>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// 32x32: the left half fully transparent, the right half opaque blue.
QImage halfTransparent()
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < 32; ++y)
        for (int x = 16; x < 32; ++x)
            image.setPixel(x, y, qRgba(0, 0, 255, 255));
    return image;
}

// A PNG stream whose pixel data no longer matches its checksum.
QByteArray damagedPng()
{
    QByteArray stream = Icns::png(32, 32, qRgba(0, 0, 255, 255));
    const int data = stream.indexOf("IDAT") + 4;
    stream[data + 2] = char(stream.at(data + 2) ^ 0x55);
    return stream;
}

const QRgb red = qRgba(255, 0, 0, 255);
const QRgb green = qRgba(0, 160, 0, 255);

// One row of the info table as this process reads the picture.
QStringList expectedRow(QImageReader &reader, int index)
{
    if (reader.imageCount() > 1)
        reader.jumpToImage(index);
    const QByteArray type = reader.subType();
    const QImage image = reader.read();
    QString format;
    QDebug(&format).noquote().nospace() << image.format();
    format.remove(QStringLiteral("QImage::Format_"));
    return { QString::number(index),
        type.isEmpty() ? QStringLiteral("-") : QString::fromLatin1(type),
        QStringLiteral("%1x%2").arg(image.width()).arg(image.height()), format,
        image.hasAlphaChannel() ? QStringLiteral("yes") : QStringLiteral("no") };
}

// The slots of an app icon in the order pack writes them: type, .iconset name, side.
struct Slot
{
    const char *type;
    const char *name;
    int side;
};
const Slot appSlots[] = { { "ic04", "icon_16x16", 16 }, { "ic11", "icon_16x16@2x", 32 },
    { "ic05", "icon_32x32", 32 }, { "ic12", "icon_32x32@2x", 64 }, { "ic07", "icon_128x128", 128 },
    { "ic13", "icon_128x128@2x", 256 }, { "ic08", "icon_256x256", 256 },
    { "ic14", "icon_256x256@2x", 512 }, { "ic09", "icon_512x512", 512 },
    { "ic10", "icon_512x512@2x", 1024 } };

QStringList subTypesOf(const QString &path)
{
    QStringList types;
    QImageReader reader(path);
    for (int i = 0; i < reader.imageCount(); ++i) {
        reader.jumpToImage(i);
        types << QString::fromLatin1(reader.subType());
    }
    return types;
}

} // namespace

// Nested families of every kind the tool names: selected, template, the dark
// appearance by its code, and two blocks of the asset compiler whose property list
// names the dark asset or another one.
QByteArray families()
{
    using namespace Icns;
    const QByteArray ic11 = block("ic11", png(32, 32, green));
    const QByteArray darkInfo
        = block("info", "bplist00\xd4\x01" + hex("5F1011") + "icon_512x512~dark");
    const QByteArray otherInfo
        = block("info", "bplist00\xd4\x01" + hex("5F100F") + "icon_256x256@2x");
    return root({ ic11, container("slct", { ic11 }), container("sbtp", { ic11 }),
        container(hex("FDD92FA8"), { ic11 }), container(hex("F229928F"), { ic11, darkInfo }),
        container(hex("FBEC7324"), { otherInfo, ic11 }) });
}

// Blocks of every kind, behind a table of contents that lists them all: pictures, a
// mask, metadata, a code outside the pattern, a variant and a nested family.
QByteArray blocksFile()
{
    using namespace Icns;
    const QByteArray ic07 = block("ic07", png(128, 128, red));
    const QByteArray info = block("info", "bplist00");
    const QByteArray is32 = block("is32", filled(16 * 16 * 4, 0x80));
    const QByteArray s8mk = block("s8mk", filled(256, 0xff));
    const QByteArray icnV = block("icnV", hex("42C80000"));
    const QByteArray name = block("name", "app");
    const QByteArray odd = block("ic!!", filled(64, 1));
    const QByteArray odd2 = block("icl8", filled(100, 5));
    const QByteArray odrp = container("odrp", { block("ICN#", filled(256, 0x0f)) });
    const QByteArray dark = container(hex("FDD92FA8"), { block("ic11", png(32, 32, green)) });
    return root({ toc({ ic07, info, is32, s8mk, icnV, name, odd, odd2, odrp, dark }), ic07, info,
        is32, s8mk, icnV, name, odd, odd2, odrp, dark });
}

class ToolTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    QString fixture(const QString &name) const { return dir.filePath(name); }
    QString freshFolder(const QString &name) const
    {
        const QString path = dir.filePath(name);
        QDir(path).removeRecursively();
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QFileInfo(QStringLiteral(VORLIX_TOOL)).isExecutable());
        QCoreApplication::addLibraryPath(QStringLiteral(VORLIX_PLUGIN_ROOT));
        QVERIFY(dir.isValid());
        using namespace Icns;
        const QByteArray ic07 = block("ic07", png(128, 128, red));
        const QByteArray ic11 = block("ic11", pngBytes(halfTransparent()));
        const QByteArray ic11green = block("ic11", png(32, 32, green));
        const QVector<QPair<QString, QByteArray>> files {
            { "icon.icns", root({ ic07, ic11 }) },
            { "dup.icns", root({ ic11, ic11green }) },
            { "variant.icns", root({ ic11, container("odrp", { ic11green }) }) },
            { "partly.icns", root({ ic07, block("ic08", jp2()) }) },
            { "jp2only.icns", root({ block("ic08", jp2()) }) },
            { "damaged.icns", rootWithLength(5000, { ic07 }) },
            { "notes.icns", "hello, this is not an icon\n" },
            { "photo.png", png(40, 30, red) },
            { "picture100x60.png", png(100, 60, green) },
            { "picture256.png", png(256, 256, green) },
            { "families.icns", families() },
            { "classic.icns",
                root({ block("is32", filled(16 * 16 * 4, 0x80)), block("s8mk", filled(256, 0xff)),
                    block("ICN#", filled(256, 0x0f)),
                    container("odrp", { block("il32", filled(3000, 0x40)) }),
                    block("icl8", filled(1024, 0x05)) }) },
            { "streams.icns",
                root({ ic07, block("ic08", jp2()), block("ic09", codestreamHeader(512, 512)),
                    block("is32", filled(16 * 16 * 4, 0x80)) }) },
            { "reasons.icns",
                root({ block("ic10", codestreamHeader(2048, 2048)),
                    block("ic09", codestreamHeader(16384, 16384)),
                    block("ic08", png(1, 1).left(16) + be32(0) + be32(0) + png(1, 1).mid(24)),
                    block("ic07", damagedPng()), block("ic14", jp2()) }) },
            { "blocks.icns", blocksFile() },
            { "unprintable.icns",
                root({ container(
                    hex("FDD92FA8"), { block(hex("696300FE"), png(16, 16, green)) }) }) },
        };
        for (const auto &file : files)
            QVERIFY(writeFile(fixture(file.first), file.second));
    }

    // The tool reads pictures through the plugin and links the format library only:
    // no handler in it, and no JPEG 2000 codec.
    void linksTheLibraryOnly()
    {
        const Run symbols = runProgram("nm", { "-C", VORLIX_TOOL });
        EXPECT_EXIT(symbols, 0);
        QVERIFY(symbols.out.contains("scanIcns"));
        QVERIFY(!symbols.out.contains("VorlixHandler"));
        QVERIFY(!symbols.out.contains("opj_"));
        const Run libraries = runProgram("ldd", { VORLIX_TOOL });
        EXPECT_EXIT(libraries, 0);
        QVERIFY2(!libraries.out.contains("libopenjp2"), qPrintable(libraries.out));
    }

    // Qt still logs while it unloads plugins, after the tool is done: those messages
    // go out through Qt's own handler again, and the tool ends normally.
    void messagesAfterTheRun()
    {
        const Run run = runProgram("sh",
            { "-c", "QT_DEBUG_PLUGINS=1 exec \"$0\" \"$@\"", VORLIX_TOOL, "info",
                fixture("icon.icns") });
        EXPECT_EXIT(run, 0);
        QVERIFY2(run.err.contains("vorlix: debug: "), qPrintable(run.err));
    }

    void usage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("expected"); // on stdout for help, on stderr for errors

        QTest::newRow("no arguments") << QStringList() << 2 << "vorlix: no command given";
        QTest::newRow("unknown command")
            << QStringList { "frobnicate" } << 2 << "vorlix: no such command: frobnicate";
        QTest::newRow("unknown tool option")
            << QStringList { "--bogus" } << 2 << "vorlix: unknown option '--bogus'";
        QTest::newRow("-v is not --version")
            << QStringList { "-v" } << 2 << "vorlix: unknown option '-v'";
        QTest::newRow("help for unknown command")
            << QStringList { "help", "frobnicate" } << 2 << "vorlix: no such command";
        QTest::newRow("info without files")
            << QStringList { "info" } << 2 << "vorlix info: no file given";
        QTest::newRow("extract without files")
            << QStringList { "extract", "-o", "x" } << 2 << "vorlix extract: no file given";
        QTest::newRow("convert with one file")
            << QStringList { "convert", "a.png" } << 2 << "vorlix convert: missing OUT.icns";
        QTest::newRow("convert with -o and two files") << QStringList { "convert", "a.png",
            "b.icns", "-o", "c.icns" } << 2 << "vorlix convert: too many files";
        QTest::newRow("thumbnail with one file")
            << QStringList { "thumbnail", "a.icns" } << 2 << "vorlix thumbnail: missing OUT.png";
        QTest::newRow("sheet with one file")
            << QStringList { "sheet", "a.icns" } << 2 << "vorlix sheet: missing OUT.png";
        QTest::newRow("sheet with three files")
            << QStringList { "sheet", "a", "b", "c" } << 2 << "vorlix sheet: too many files";
        QTest::newRow("unknown option") << QStringList { "info", "--bogus", "a.icns" } << 2
                                        << "vorlix info: unknown option '--bogus'\n";
        QTest::newRow("unknown short options") << QStringList { "info", "-xy", "a.icns" } << 2
                                               << "vorlix info: unknown options '-x', '-y'\n";
        QTest::newRow("option without value") << QStringList { "extract", "a.icns", "-o" } << 2
                                              << "vorlix extract: missing value after '-o'\n";
        QTest::newRow("value for a switch") << QStringList { "info", "--json=yes", "a.icns" } << 2
                                            << "vorlix info: unexpected value after '--json'\n";
        QTest::newRow("index not a number") << QStringList { "convert", "--index", "two", "a.png",
            "b.icns" } << 2 << "vorlix convert: --index";

        QTest::newRow("tool help") << QStringList { "--help" } << 0 << "Usage: vorlix COMMAND";
        QTest::newRow("help alone") << QStringList { "help" } << 0 << "Usage: vorlix COMMAND";
        QTest::newRow("version") << QStringList { "--version" } << 0 << "vorlix 0.";
        QTest::newRow("version names Qt") << QStringList { "--version" } << 0
                                          << QStringLiteral("running on Qt %1").arg(qVersion());
        QTest::newRow("pack without sources")
            << QStringList { "pack" } << 2 << "vorlix pack: no file given";
        QTest::newRow("iconset with two files") << QStringList { "iconset", "a.icns", "b.icns" }
                                                << 2 << "vorlix iconset: too many files";
        for (const char *command :
            { "info", "extract", "convert", "sheet", "pack", "iconset", "thumbnail" }) {
            const QString usage = QStringLiteral("Usage: vorlix %1").arg(QLatin1String(command));
            QTest::addRow("help %s", command) << QStringList { "help", command } << 0 << usage;
            QTest::addRow("%s --help", command) << QStringList { command, "--help" } << 0 << usage;
            QTest::addRow("%s -h among files", command)
                << QStringList { command, "a.icns", "-h", "b.png" } << 0 << usage;
        }
    }

    // Help goes to stdout and nothing else happens; usage errors go to stderr in the
    // tool's words, every line led by "vorlix", with a hint at the help.
    void usage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, expected);

        const Run run = vorlix(arguments, dir.path());
        EXPECT_EXIT(run, exitCode);
        if (exitCode == 0) {
            QVERIFY2(run.out.contains(expected), qPrintable(describe(run)));
            QVERIFY2(run.err.isEmpty(), qPrintable(describe(run)));
        } else {
            QVERIFY2(run.out.isEmpty(), qPrintable(describe(run)));
            QVERIFY2(run.err.startsWith(expected), qPrintable(describe(run)));
            const QStringList lines = run.err.split('\n', Qt::SkipEmptyParts);
            QCOMPARE(lines.size(), 2);
            QVERIFY2(lines.last().startsWith("Try 'vorlix "), qPrintable(describe(run)));
        }
    }

    void infoShowsWhatQtReads_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("format");
        QTest::newRow("two PNG pictures") << "icon.icns"
                                          << "icns";
        QTest::newRow("duplicate types") << "dup.icns"
                                         << "icns";
        QTest::newRow("variant container") << "variant.icns"
                                           << "icns";
        QTest::newRow("foreign but readable") << "photo.png"
                                              << "png";
    }

    // Every table row matches what QImageReader gives an application for that picture.
    void infoShowsWhatQtReads()
    {
        QFETCH(QString, file);
        QFETCH(QString, format);
        const QString path = fixture(file);

        QImageReader reader(path);
        const int count = reader.imageCount();
        QVERIFY(count > 0);
        QVector<QStringList> expected;
        for (int i = 0; i < count; ++i)
            expected.append(expectedRow(reader, i));

        const Run run = vorlix({ "info", path });
        EXPECT_EXIT(run, 0);
        const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), count + 3); // file name, heading, rows, summary
        QCOMPARE(lines.first(), path);
        QCOMPARE(lines.at(1).split(' ', Qt::SkipEmptyParts),
            QStringList({ "#", "type", "size", "format", "alpha" }));
        for (int i = 0; i < count; ++i)
            QCOMPARE(lines.at(i + 2).split(' ', Qt::SkipEmptyParts), expected.at(i));
        const QString summary = QStringLiteral("%1: %2 %3 (%4)")
                                    .arg(path)
                                    .arg(count)
                                    .arg(count == 1 ? "picture" : "pictures", format);
        QVERIFY2(lines.last().startsWith(summary), qPrintable(lines.last()));
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    }

    void infoLong_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("rows"); // payload, bytes, offset, mask of each
        QTest::newRow("classic pictures and their masks")
            << "classic.icns"
            << QStringList { "raw 24-bit 1024 16 s8mk@1048", "raw 1-bit 256 1312 ICN#@1312",
                   "RLE24 3000 1584 -", "raw 8-bit 1024 4592 ICN#@1312" };
        const qint64 ic07 = Icns::png(128, 128, red).size();
        QTest::newRow("PNG pictures") << "icon.icns"
                                      << QStringList { QStringLiteral("PNG %1 16 -").arg(ic07),
                                             QStringLiteral("PNG %1 %2 -")
                                                 .arg(pngBytes(halfTransparent()).size())
                                                 .arg(16 + ic07 + 8) };
        QTest::newRow("unreadable picture")
            << "partly.icns"
            << QStringList { QStringLiteral("PNG %1 16 -").arg(ic07),
                   QStringLiteral("JPEG 2000 %1 %2 -").arg(Icns::jp2().size()).arg(16 + ic07 + 8) };
        QTest::newRow("no index") << "photo.png" << QStringList { "- - - -" };
    }

    // With --long each row tells the picture's payload: its kind, its length and where
    // it starts, and the mask block that serves it.
    void infoLong()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, rows);
        const Run run = vorlix({ "info", "--long", fixture(file) });
        const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), rows.size() + 3);
        QCOMPARE(lines.at(1).split(' ', Qt::SkipEmptyParts),
            QStringList(
                { "#", "type", "payload", "bytes", "offset", "mask", "size", "format", "alpha" }));
        for (int i = 0; i < rows.size(); ++i) {
            const QStringList columns = lines.at(i + 2).split(QRegularExpression("  +"));
            QCOMPARE(columns.mid(3, 4).join(' '), rows.at(i));
        }
    }

    // A picture that cannot be read says why, in the tool's words: what the format
    // library finds without decoding it, else what kind of stream failed.
    void infoSaysWhy()
    {
        const Run run = vorlix({ "info", fixture("reasons.icns") });
        EXPECT_EXIT(run, 1);
        QStringList reasons;
        for (const QString &line : run.out.split('\n', Qt::SkipEmptyParts).mid(2, 5))
            reasons << line.section("unreadable: ", 1);
        QCOMPARE(reasons,
            QStringList({ "cut short", "exceeds the size limit", "no pixels (0x0)",
                "damaged PNG stream", "JPEG 2000 stream that cannot be decoded" }));
        QVERIFY2(run.err.contains(fixture("reasons.icns") + ": picture 2 (ic08): no pixels (0x0)"),
            qPrintable(run.err));
    }

    // With --blocks every block of the file is listed in file order, what it is, and
    // for a block that makes no picture why; --json lists the same.
    void infoBlocks()
    {
        const QString file = fixture("blocks.icns");
        const Run run = vorlix({ "info", "--blocks", file });
        EXPECT_EXIT(run, 0);
        QStringList what;
        for (const QString &line : run.out.split('\n', Qt::SkipEmptyParts))
            if (line.contains(QRegularExpression("^   \\d+  +\\d+  ")))
                what << line.split(QRegularExpression("  +")).mid(3).join("  ");
        QCOMPARE(what,
            QStringList({ "icns  -  file header", "TOC  -  table of contents", "ic07  -  picture 0",
                "info  -  property list", "is32  -  picture 1", "s8mk  -  mask", "icnV  -  version",
                "name  -  name", "ic!!  -  type code refused", "icl8  -  no picture in its payload",
                "odrp  -  variant", "ICN#  odrp  picture 2 with its mask",
                "fdd92fa8  -  nested family (dark)", "ic11  fdd92fa8  picture 3" }));

        const Run json = vorlix({ "info", "--json", "--blocks", file });
        EXPECT_EXIT(json, 0);
        const QJsonArray blocks
            = QJsonDocument::fromJson(json.out.toUtf8()).array().at(0)["blocks"].toArray();
        QCOMPARE(blocks.size(), what.size());
        QCOMPARE(blocks.at(11).toObject(),
            QJsonObject({ { "offset", blocks.at(10)["offset"].toInt() + 8 }, { "length", 264 },
                { "type", "ICN#" }, { "family", "odrp" }, { "what", "picture 2 with its mask" } }));
    }

    // Pictures of nested families say which family they lie in, where that is known.
    void infoNamesFamilies()
    {
        const Run run = vorlix({ "info", fixture("families.icns") });
        EXPECT_EXIT(run, 0);
        QStringList types;
        for (const QString &line : run.out.split('\n', Qt::SkipEmptyParts).mid(2, 6))
            types << line.section(QRegularExpression("  +"), 2, 2);
        QCOMPARE(types,
            QStringList({ "ic11", "slct-ic11 (selected)", "sbtp-ic11 (template)",
                "fdd92fa8-ic11 (dark)", "f229928f-ic11 (dark)", "fbec7324-ic11" }));

        const Run json = vorlix({ "info", "--json", fixture("families.icns") });
        EXPECT_EXIT(json, 0);
        QStringList names;
        const QJsonArray pictures
            = QJsonDocument::fromJson(json.out.toUtf8()).array().at(0)["pictures"].toArray();
        for (const QJsonValue &picture : pictures)
            names << picture["family"].toString() + ':' + picture["familyName"].toString();
        QCOMPARE(names,
            QStringList({ ":", "slct:selected", "sbtp:template", "fdd92fa8:dark", "f229928f:dark",
                "fbec7324:" }));
    }

    // A picture cut short by the end of the file: info tells why, pack, iconset and
    // thumbnail warn and take the next best picture for its slot.
    void cutShortPassedOver()
    {
        const QRgb red = qRgba(200, 0, 0, 255);
        QByteArray file = Icns::root({ Icns::block("ic11", Icns::png(32, 32, red)),
            Icns::block("ic05", "ARGB" + Icns::filled(32 * 32 * 4, 0x22)) });
        file.chop(100);
        file.replace(4, 4, Icns::be32(quint32(file.size())));
        const QString path = dir.filePath("cut.icns");
        QVERIFY(writeFile(path, file));
        const QString passedOver
            = QStringLiteral("vorlix: %1: warning: picture 1 (ic05): cut short; passed over\n")
                  .arg(path);

        const Run info = vorlix({ "info", "--blocks", path });
        EXPECT_EXIT(info, 1);
        QVERIFY2(info.out.contains("unreadable: cut short"), qPrintable(describe(info)));
        QVERIFY2(info.out.contains("picture 1, cut short"), qPrintable(describe(info)));

        const QString packed = dir.filePath("cut-packed.icns");
        const Run pack = vorlix({ "pack", "--force", "-o", packed, path });
        EXPECT_EXIT(pack, 0);
        QVERIFY2(pack.err.contains(passedOver), qPrintable(describe(pack)));
        QVERIFY2(pack.out.contains(QRegularExpression("ic05 .* #0 \\(ic11\\)")),
            qPrintable(describe(pack)));
        QCOMPARE(picturesOf(packed).value("ic05").pixel(5, 5), red);

        const QString folder = dir.filePath("cut.iconset");
        const Run iconset = vorlix({ "iconset", "--force", "-o", folder, path });
        EXPECT_EXIT(iconset, 0);
        QVERIFY2(iconset.err.contains(passedOver), qPrintable(describe(iconset)));
        QCOMPARE(QImage(QDir(folder).filePath("icon_32x32.png")).pixel(5, 5), red);

        const QString thumbnail = dir.filePath("cut-thumbnail.png");
        const Run thumb = vorlix({ "thumbnail", "--size", "32", path, thumbnail });
        EXPECT_EXIT(thumb, 0);
        QCOMPARE(QImage(thumbnail).pixel(5, 5), red);
    }

    // info --json names the slot each picture is drawn for; the 16x12 mini fills
    // icon_16x16 in iconset as in pack, centred.
    void slotsDrawnFor()
    {
        const QString path = dir.filePath("drawn.icns");
        QVERIFY(writeFile(path,
            Icns::root({ Icns::block("ic11", Icns::png(32, 32)),
                Icns::block("ICN#", Icns::filled(256, 0xf0)), Icns::block("icm8", Icns::bytes(192)),
                Icns::block("ic07", Icns::png(128, 128)),
                Icns::block("ih32", Icns::bytes(48 * 48 * 4)),
                Icns::container(
                    "\xfd\xd9\x2f\xa8", { Icns::block("ic07", Icns::png(128, 128)) }) })));
        const Run info = vorlix({ "info", "--json", path });
        EXPECT_EXIT(info, 0);
        QStringList named;
        for (const QJsonValue &picture :
            QJsonDocument::fromJson(info.out.toUtf8()).array().at(0)["pictures"].toArray())
            named << picture["subtype"].toString() + '=' + picture["slot"].toString();
        QCOMPARE(named,
            QStringList({ "ic11=icon_16x16@2x", "ICN#=icon_32x32", "icm8=icon_16x16",
                "ic07=icon_128x128", "ih32=", "fdd92fa8-ic07=icon_128x128~dark" }));

        const QString folder = dir.filePath("drawn.iconset");
        const Run iconset = vorlix({ "iconset", "--force", "-o", folder, path });
        EXPECT_EXIT(iconset, 0);
        QCOMPARE(QImage(QDir(folder).filePath("icon_16x16.png")).size(), QSize(16, 16));
        const Run pack
            = vorlix({ "pack", "--force", "-o", dir.filePath("drawn-packed.icns"), path });
        EXPECT_EXIT(pack, 0);
        QVERIFY2(pack.out.contains(QRegularExpression(
                     "^ic04 .* #2 \\(icm8\\), as given$", QRegularExpression::MultilineOption)),
            qPrintable(describe(pack)));
    }

    // The plugin's warning that a file is incomplete reaches the user in the tool's
    // words, with the sizes; counts agree with their nouns.
    void toolWords()
    {
        const QString damaged = fixture("damaged.icns");
        const Run info = vorlix({ "info", damaged });
        EXPECT_EXIT(info, 1);
        QVERIFY2(
            info.err.contains(QStringLiteral("vorlix: %1: warning: file is incomplete: the "
                                             "root block claims 5000 bytes, the file holds %2\n")
                                  .arg(damaged)
                                  .arg(QFileInfo(damaged).size())),
            qPrintable(describe(info)));
        QVERIFY2(!info.err.contains("scanDevice"), qPrintable(describe(info)));

        const QString small = dir.filePath("small.png");
        QVERIFY(writeFile(small, Icns::png(16, 16)));
        const QString packed = dir.filePath("small.icns");
        const Run pack = vorlix({ "pack", "--force", "-o", packed, small });
        EXPECT_EXIT(pack, 0);
        QVERIFY2(pack.out.contains(packed + ": 1 picture, "), qPrintable(describe(pack)));
    }

    void blockLengths_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("length"); // of the ic11 block, as --blocks shows it
        QTest::addColumn<QString>("walkedBy");
        const QByteArray png = Icns::png(32, 32);
        const QByteArray ic11 = Icns::block("ic11", png);
        const QByteArray icnV = Icns::block("icnV", "abcd");
        const QString whole = QString::number(ic11.size());
        // The table claims 2 bytes more; the walk goes on by the header to icnV.
        QTest::newRow("walked by the header")
            << Icns::root({ Icns::block("TOC ", Icns::header("ic11", quint32(ic11.size() + 2))),
                   ic11, icnV })
            << QStringLiteral("%1 (table) %2 (header), walked by the header")
                   .arg(ic11.size() + 2)
                   .arg(whole)
            << "header";
        // The table's lengths end where the root does, so the walk ends with the table.
        QTest::newRow("walked by the table")
            << Icns::root({ Icns::block("TOC ", Icns::header("ic11", quint32(png.size()))), ic11 })
            << QStringLiteral("%1 (table) %2 (header), walked by the table")
                   .arg(png.size())
                   .arg(whole)
            << "table";
    }

    // Where a block's own header and the table of contents disagree on its length,
    // --blocks shows both and the one the walk went on by.
    void blockLengths()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, length);
        QFETCH(QString, walkedBy);
        const QString path = dir.filePath("lengths.icns");
        QVERIFY(writeFile(path, file));
        const Run table = vorlix({ "info", "--blocks", path });
        QVERIFY2(table.out.contains(
                     QRegularExpression("^ +24 +" + QRegularExpression::escape(length) + " +ic11 ",
                         QRegularExpression::MultilineOption)),
            qPrintable(describe(table)));
        const Run json = vorlix({ "info", "--json", "--blocks", path });
        QJsonObject ic11;
        for (const QJsonValue &block :
            QJsonDocument::fromJson(json.out.toUtf8()).array().at(0)["blocks"].toArray())
            if (block["type"] == "ic11")
                ic11 = block.toObject();
        QCOMPARE(ic11["walkedBy"].toString(), walkedBy);
        QVERIFY(ic11["headerLength"].toInt() != ic11["length"].toInt());
    }

    void infoFailures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("pluginWarns");
        QTest::newRow("damaged") << "damaged.icns"
                                 << "no pictures found" << true;
        QTest::newRow("not an image") << "notes.icns"
                                      << "unsupported image format" << false;
        QTest::newRow("missing") << "missing.icns"
                                 << "no such file" << false;
        QTest::newRow("one picture unreadable") << "partly.icns"
                                                << "picture 1 (ic08)" << true;
    }

    // A failing file gives one line naming it; the plugin's own warnings stay visible,
    // each naming the file too.
    void infoFailures()
    {
        QFETCH(QString, file);
        QFETCH(QString, error);
        QFETCH(bool, pluginWarns);
        const QString path = fixture(file);

        const Run run = vorlix({ "info", path });
        EXPECT_EXIT(run, 1);
        const QStringList lines = run.err.split('\n', Qt::SkipEmptyParts);
        const QString prefix = QStringLiteral("vorlix: %1: ").arg(path);
        for (const QString &line : lines)
            QVERIFY2(line.startsWith(prefix), qPrintable(run.err));
        const QStringList warnings = lines.filter(
            QRegularExpression("^" + QRegularExpression::escape(prefix) + "warning: "));
        QCOMPARE(lines.size() - warnings.size(), 1);
        QVERIFY2(run.err.contains(prefix + error), qPrintable(run.err));
        QCOMPARE(!warnings.isEmpty(), pluginWarns);
    }

    // One bad file among good ones fails the run but not the others, and no progress
    // line is drawn when stderr is not a terminal.
    void infoManyFiles()
    {
        const QStringList files { fixture("icon.icns"), fixture("notes.icns"),
            fixture("dup.icns") };
        const Run run = vorlix(QStringList { "info" } + files);
        EXPECT_EXIT(run, 1);
        QVERIFY(run.out.contains(files.at(0) + ": 2 pictures (icns)"));
        QVERIFY(run.out.contains(files.at(2) + ": 2 pictures (icns)"));
        QVERIFY(!run.out.contains(files.at(1)));
        QVERIFY(run.err.contains("vorlix: " + files.at(1) + ": "));
        QVERIFY(!run.err.contains('\r'));
    }

    void extractNames_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("names"); // in picture order

        QTest::newRow("types and sizes")
            << "icon.icns" << QStringList { "icon-ic07-128x128.png", "icon-ic11-32x32.png" };
        QTest::newRow("duplicate type keeps both")
            << "dup.icns" << QStringList { "dup-ic11-32x32.png", "dup-ic11-32x32-1.png" };
        QTest::newRow("variant joined by a dot")
            << "variant.icns"
            << QStringList { "variant-ic11-32x32.png", "variant-odrp.ic11-32x32.png" };
        QTest::newRow("no sub-type") << "photo.png" << QStringList { "photo-40x30.png" };
        QTest::newRow("nested families joined by a dot")
            << "families.icns"
            << QStringList { "families-ic11-32x32.png", "families-slct.ic11-32x32.png",
                   "families-sbtp.ic11-32x32.png", "families-fdd92fa8.ic11-32x32.png",
                   "families-f229928f.ic11-32x32.png", "families-fbec7324.ic11-32x32.png" };
        QTest::newRow("unprintable codes in lower-case hex")
            << "unprintable.icns" << QStringList { "unprintable-fdd92fa8.696300fe-16x16.png" };
    }

    // Each picture lands in its own PNG, into a folder made on the way, with the pixels
    // Qt reads from the source.
    void extractNames()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, names);
        const QString out = freshFolder("extract/deeper");

        const Run run = vorlix({ "extract", fixture(file), "-o", out });
        EXPECT_EXIT(run, 0);
        QStringList sorted = names;
        sorted.sort();
        QCOMPARE(filesIn(out), sorted);
        QStringList listed;
        for (const QString &name : names)
            listed << QDir(out).filePath(name);
        QCOMPARE(run.out.split('\n', Qt::SkipEmptyParts), listed);

        QImageReader reader(fixture(file));
        for (int i = 0; i < names.size(); ++i) {
            if (names.size() > 1)
                reader.jumpToImage(i);
            const QImage expected = reader.read();
            const QImage written(listed.at(i), "png");
            QVERIFY2(sameColours(written, expected), qPrintable(names.at(i)));
        }
    }

    // With --raw, PNG and JPEG 2000 payloads land byte for byte under the suffix their
    // signature calls for, the JPEG 2000 ones although no decoder reads them, named by
    // the size their headers declare; other pictures are decoded as without it.
    void extractRaw()
    {
        const QString out = freshFolder("raw");
        const Run run = vorlix({ "extract", "--raw", "-o", out, fixture("streams.icns") });
        EXPECT_EXIT(run, 0);
        QCOMPARE(filesIn(out),
            QStringList({ "streams-ic07-128x128.png", "streams-ic08.jp2",
                "streams-ic09-512x512.j2k", "streams-is32-16x16.png" }));
        QCOMPARE(
            readFile(QDir(out).filePath("streams-ic07-128x128.png")), Icns::png(128, 128, red));
        QCOMPARE(readFile(QDir(out).filePath("streams-ic08.jp2")), Icns::jp2());
        QCOMPARE(readFile(QDir(out).filePath("streams-ic09-512x512.j2k")),
            Icns::codestreamHeader(512, 512));
        QCOMPARE(QImage(QDir(out).filePath("streams-is32-16x16.png")).pixel(3, 3),
            qRgba(0x80, 0x80, 0x80, 255));
    }

    void extractPlainStreams_data()
    {
        QTest::addColumn<QByteArray>("payload"); // of an ic11, 32 pixels
        QTest::addColumn<bool>("asStored");

        QImage tagged = testPicture(32);
        tagged.setText(QStringLiteral("Comment"), QStringLiteral("drawn by hand"));
        QTest::newRow("8-bit with alpha and text") << pngBytes(tagged) << true;
        QTest::newRow("palette") << pngBytes(testPicture(32).convertToFormat(
            QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither))
                                 << true;
        QTest::newRow("16-bit") << pngBytes(testPicture(32).convertToFormat(QImage::Format_RGBA64))
                                << false;
        QTest::newRow("gray") << pngBytes(
            testPicture(32).convertToFormat(QImage::Format_Grayscale8))
                              << false;
    }

    // A PNG payload that already is the picture Qt reads from it is written byte for
    // byte; any other is encoded anew. Either way the file holds the picture read.
    void extractPlainStreams()
    {
        QFETCH(QByteArray, payload);
        QFETCH(bool, asStored);
        const QString icon = fixture("plain.icns");
        QVERIFY(writeFile(icon, Icns::root({ Icns::block("ic11", payload) })));
        const QString out = freshFolder("plain");
        const Run run = vorlix({ "extract", "-o", out, icon });
        EXPECT_EXIT(run, 0);
        const QString written = QDir(out).filePath("plain-ic11-32x32.png");
        QCOMPARE(readFile(written) == payload, asStored);
        COMPARE_PIXELS(QImage(written).convertToFormat(QImage::Format_ARGB32),
            picturesOf(icon).value("ic11").convertToFormat(QImage::Format_ARGB32));
    }

    // Without a folder the pictures go into the working directory.
    void extractToWorkingDirectory()
    {
        const QString out = freshFolder("cwd");
        QVERIFY(QDir().mkpath(out));
        const Run run = vorlix({ "extract", fixture("photo.png") }, out);
        EXPECT_EXIT(run, 0);
        QCOMPARE(filesIn(out), QStringList { "photo-40x30.png" });
    }

    // An existing file is left alone unless --force is given; the other pictures of
    // the file are still written.
    void extractRefusesToOverwrite()
    {
        const QString out = freshFolder("overwrite");
        QVERIFY(QDir().mkpath(out));
        const QString taken = QDir(out).filePath("icon-ic07-128x128.png");
        const QString other = QDir(out).filePath("icon-ic11-32x32.png");
        QVERIFY(writeFile(taken, "mine"));

        Run run = vorlix({ "extract", "-o", out, fixture("icon.icns") });
        EXPECT_EXIT(run, 1);
        QCOMPARE(readFile(taken), QByteArray("mine"));
        QVERIFY(QImage(other).size() == QSize(32, 32));
        QVERIFY2(run.err.contains(taken + ": exists; not overwritten"), qPrintable(run.err));
        QVERIFY2(run.err.contains(fixture("icon.icns") + ": 1 of 2 pictures written"),
            qPrintable(run.err));

        run = vorlix({ "extract", "--force", "-o", out, fixture("icon.icns") });
        EXPECT_EXIT(run, 0);
        QCOMPARE(QImage(taken).pixel(5, 5), red);
    }

    // Two sources with the same base name must not overwrite each other in one run,
    // even with --force.
    void extractSameNameFromTwoFiles()
    {
        const QString out = freshFolder("same-name");
        const QString otherFolder = freshFolder("elsewhere");
        QVERIFY(QDir().mkpath(otherFolder));
        const QString twin = QDir(otherFolder).filePath("photo.png");
        QVERIFY(writeFile(twin, Icns::png(40, 30, green)));

        const Run run = vorlix({ "extract", "--force", "-o", out, fixture("photo.png"), twin });
        EXPECT_EXIT(run, 1);
        QCOMPARE(filesIn(out), QStringList { "photo-40x30.png" });
        QCOMPARE(QImage(QDir(out).filePath("photo-40x30.png")).pixel(0, 0), red);
        QVERIFY2(run.err.contains("another file of this run"), qPrintable(run.err));
    }

    // Unreadable files and pictures are named; everything readable is still written.
    void extractFailures()
    {
        const QString out = freshFolder("failures");
        const Run run = vorlix({ "extract", "-o", out, fixture("damaged.icns"),
            fixture("partly.icns"), fixture("notes.icns") });
        EXPECT_EXIT(run, 1);
        QCOMPARE(filesIn(out), QStringList { "partly-ic07-128x128.png" });
        for (const char *name : { "damaged.icns", "partly.icns", "notes.icns" })
            QVERIFY2(run.err.contains("vorlix: " + fixture(name) + ": "), qPrintable(run.err));
    }

    void convert_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("from"); // size of the picture taken from the input
        QTest::addColumn<bool>("outputOption"); // OUT given with -o

        QTest::newRow("square PNG") << QStringList() << "picture256.png"
                                    << "256x256" << false;
        QTest::newRow("oblong PNG") << QStringList() << "picture100x60.png"
                                    << "100x60" << false;
        QTest::newRow("first picture of an icon") << QStringList() << "icon.icns"
                                                  << "128x128" << false;
        QTest::newRow("picture chosen by index") << QStringList { "--index", "1" } << "icon.icns"
                                                 << "32x32" << false;
        QTest::newRow("output named by -o") << QStringList() << "icon.icns"
                                            << "128x128" << true;
    }

    // The report tells the type code and size that a reader finds in the written file,
    // whatever size the writer chose, and which picture it came from.
    void convert()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, input);
        QFETCH(QString, from);
        QFETCH(bool, outputOption);
        const QString out = dir.filePath("converted.icns");
        QFile::remove(out);

        const QStringList files = outputOption ? QStringList { "-o", out, fixture(input) }
                                               : QStringList { fixture(input), out };
        const Run run = vorlix(QStringList { "convert" } + options + files);
        EXPECT_EXIT(run, 0);
        QImageReader reader(out);
        QCOMPARE(reader.format(), QByteArray("icns"));
        QCOMPARE(reader.imageCount(), 1);
        const QByteArray type = reader.subType();
        QVERIFY(!type.isEmpty());
        const QImage written = reader.read();
        QVERIFY(!written.isNull());
        const QString report = QStringLiteral("%1: %2 %3x%4 (from the %5 picture of %6)")
                                   .arg(out, QString::fromLatin1(type))
                                   .arg(written.width())
                                   .arg(written.height())
                                   .arg(from, fixture(input));
        QVERIFY2(run.out.startsWith(report), qPrintable(describe(run)));
    }

    void sameWords_data()
    {
        QTest::addColumn<QStringList>("arguments"); // %IN and %OUT stand for the files
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out"); // a folder that stands where a file goes
        QTest::addColumn<QString>("error"); // the one line, after "vorlix: FILE: "

        const QString folder = dir.filePath("a folder.icns");
        QVERIFY(QDir().mkpath(folder));
        const struct
        {
            const char *name;
            QStringList arguments;
        } commands[] = {
            { "info", { "info", "%IN" } },
            { "extract", { "extract", "-o", dir.filePath("words"), "%IN" } },
            { "convert", { "convert", "%IN", "%OUT" } },
            { "sheet", { "sheet", "%IN", "%OUT" } },
            { "pack", { "pack", "-o", "%OUT", "%IN" } },
            { "iconset", { "iconset", "-o", dir.filePath("words.iconset"), "%IN" } },
            { "thumbnail", { "thumbnail", "%IN", "%OUT" } },
        };
        for (const auto &command : commands) {
            const QStringList arguments = command.arguments;
            QTest::addRow("%s, missing file", command.name)
                << arguments << fixture("missing.icns") << QString() << "no such file";
            QTest::addRow("%s, text file", command.name)
                << arguments << fixture("notes.icns") << QString() << "unsupported image format";
            // pack reads a folder as an .iconset.
            if (qstrcmp(command.name, "pack") != 0)
                QTest::addRow("%s, a folder as input", command.name)
                    << arguments << dir.filePath("words-input.iconset") << QString()
                    << "is a folder";
            if (arguments.contains("%OUT") && qstrcmp(command.name, "pack") != 0)
                QTest::addRow("%s, a folder as output", command.name)
                    << arguments << fixture("icon.icns") << folder
                    << "is a folder; not overwritten (name a file inside it)";
        }
        QTest::addRow("pack, a folder as output")
            << QStringList { "pack", "-o", "%OUT", "%IN" } << fixture("photo.png") << folder
            << "is a folder; not overwritten (name a file inside it)";
    }

    // The same failure is told in the same words by every command, in the tool's words
    // after the file's name.
    void sameWords()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, in);
        QFETCH(QString, out);
        QFETCH(QString, error);
        if (in.endsWith(".iconset"))
            QVERIFY(QDir().mkpath(in));
        arguments.replaceInStrings("%IN", in);
        arguments.replaceInStrings("%OUT", out.isEmpty() ? dir.filePath("words.out") : out);
        const Run run = vorlix(arguments);
        EXPECT_EXIT(run, 1);
        const QString named = out.isEmpty() ? in : out;
        QVERIFY2(run.err.contains(QStringLiteral("vorlix: %1: %2\n").arg(named, error)),
            qPrintable(describe(run)));
    }

    void convertFailures_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("named"); // the file the error names
        QTest::addColumn<bool>("outputExists");

        const QString taken = dir.filePath("taken.icns");
        QTest::newRow("unreadable input")
            << QStringList { fixture("notes.icns"), dir.filePath("n.icns") }
            << fixture("notes.icns") << false;
        QTest::newRow("index past the end")
            << QStringList { "--index", "5", fixture("icon.icns"), dir.filePath("n.icns") }
            << fixture("icon.icns") << false;
        QTest::newRow("output exists")
            << QStringList { fixture("photo.png"), taken } << taken << true;
        QTest::newRow("output folder missing")
            << QStringList { fixture("photo.png"), dir.filePath("nowhere/n.icns") }
            << dir.filePath("nowhere/n.icns") << false;
    }

    // A failed conversion names the file at fault and leaves no new file behind.
    void convertFailures()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, named);
        QFETCH(bool, outputExists);
        const QString output = arguments.last();
        QFile::remove(output);
        if (outputExists)
            QVERIFY(writeFile(output, "mine"));

        const Run run = vorlix(QStringList { "convert" } + arguments);
        EXPECT_EXIT(run, 1);
        QVERIFY2(run.err.contains("vorlix: " + named + ": "), qPrintable(run.err));
        if (outputExists)
            QCOMPARE(readFile(output), QByteArray("mine"));
        else
            QVERIFY(!QFile::exists(output));
    }

    // The sheet of icon.icns: margins of 12, the 128 pixel picture, then the 32 pixel
    // one centred in a cell as wide as its label "32x32" (5 glyphs of 6 pixels at scale 2,
    // less the last gap: 58), each label in two lines of 14, 6 under its picture.
    void sheetLayout()
    {
        const QString out = dir.filePath("sheet.png");
        QFile::remove(out);
        const Run run = vorlix({ "sheet", fixture("icon.icns"), "-o", out });
        EXPECT_EXIT(run, 0);
        QVERIFY2(run.out.contains(out + ": sheet of 2 pictures, 222x190"), qPrintable(run.out));

        const QImage sheet(out, "png");
        QCOMPARE(sheet.size(), QSize(12 + 128 + 12 + 58 + 12, 12 + 128 + 6 + 14 + 4 + 14 + 12));
        QCOMPARE(sheet.pixel(2, 2), qRgba(255, 255, 255, 255));
        QCOMPARE(sheet.pixel(12, 12), red);
        QCOMPARE(sheet.pixel(12 + 127, 12 + 127), red);
        const int left = 12 + 128 + 12 + (58 - 32) / 2;
        QCOMPARE(sheet.pixel(left - 1, 12), qRgba(255, 255, 255, 255));
        // The transparent half shows the checkerboard, the opaque half the picture.
        QCOMPARE(sheet.pixel(left + 1, 13), qRgba(230, 230, 230, 255));
        QCOMPARE(sheet.pixel(left + 9, 13), qRgba(190, 190, 190, 255));
        QCOMPARE(sheet.pixel(left + 1, 21), qRgba(190, 190, 190, 255));
        QCOMPARE(sheet.pixel(left + 20, 13), qRgba(0, 0, 255, 255));
        QCOMPARE(sheet.pixel(left + 20, 12 + 32), qRgba(255, 255, 255, 255));

        // Each label sits under its own picture: two lines of black text, nothing in
        // the gap above them.
        const auto blackIn = [&](const QRect &area) {
            int count = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    count += sheet.pixel(x, y) == qRgba(0, 0, 0, 255);
            return count;
        };
        for (const QRect &picture : { QRect(12, 12, 128, 128), QRect(left - 13, 12, 58, 32) }) {
            const int labelTop = picture.bottom() + 1 + 6;
            QCOMPARE(blackIn(QRect(picture.left(), picture.bottom() + 1, picture.width(), 6)), 0);
            QVERIFY(blackIn(QRect(picture.left(), labelTop, picture.width(), 14)) > 0);
            QVERIFY(blackIn(QRect(picture.left(), labelTop + 18, picture.width(), 14)) > 0);
        }
    }

    // Unreadable pictures get a red label; the sheet is still made but the run fails.
    void sheetWithUnreadablePicture()
    {
        const QString out = dir.filePath("partly-sheet.png");
        QFile::remove(out);
        const Run run = vorlix({ "sheet", fixture("partly.icns"), out });
        EXPECT_EXIT(run, 1);
        QVERIFY2(run.err.contains("vorlix: " + fixture("partly.icns") + ": picture 1 (ic08)"),
            qPrintable(run.err));
        const QImage sheet(out, "png");
        QVERIFY(!sheet.isNull());
        QCOMPARE(sheet.pixel(12, 12), red);
        bool redText = false;
        for (int y = 0; y < sheet.height() && !redText; ++y)
            for (int x = 12 + 128 + 12; x < sheet.width() && !redText; ++x)
                redText = sheet.pixel(x, y) == qRgba(200, 0, 0, 255);
        QVERIFY(redText);
    }

    void sheetFailures_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("outputExists");
        QTest::newRow("damaged") << "damaged.icns" << false;
        QTest::newRow("nothing readable") << "jp2only.icns" << false;
        QTest::newRow("output exists") << "icon.icns" << true;
    }

    void sheetFailures()
    {
        QFETCH(QString, input);
        QFETCH(bool, outputExists);
        const QString out = dir.filePath("failed-sheet.png");
        QFile::remove(out);
        if (outputExists)
            QVERIFY(writeFile(out, "mine"));

        const Run run = vorlix({ "sheet", fixture(input), out });
        EXPECT_EXIT(run, 1);
        QVERIFY2(run.err.contains("vorlix: " + (outputExists ? out : fixture(input)) + ": "),
            qPrintable(run.err));
        if (outputExists)
            QCOMPARE(readFile(out), QByteArray("mine"));
        else
            QVERIFY(!QFile::exists(out));
    }

    void packOnePicture_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("types");

        QTest::newRow("1024 pixels")
            << 1024 << QStringList() << "ic04 ic11 ic05 ic12 ic07 ic13 ic08 ic14 ic09 ic10";
        QTest::newRow("never scaled up")
            << 300 << QStringList() << "ic04 ic11 ic05 ic12 ic07 ic13 ic08";
        QTest::newRow("with classic pictures")
            << 256 << QStringList { "--classic" }
            << "ic04 ic11 ic05 ic12 ic07 ic13 ic08 is32 il32 ih32 it32";
    }

    // One picture fills every slot up to its size, the one of its own size unscaled.
    void packOnePicture()
    {
        QFETCH(int, side);
        QFETCH(QStringList, options);
        QFETCH(QString, types);
        const QString source = dir.filePath("logo.png");
        const QImage picture = testPicture(side);
        QVERIFY(picture.save(source));
        const QString out = dir.filePath("logo.icns");
        QFile::remove(out);

        const Run run
            = vorlix(QStringList { "pack" } + options + QStringList { source }, dir.path());
        EXPECT_EXIT(run, 0);
        QCOMPARE(subTypesOf(out).join(' '), types);
        const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), types.count(' ') + 2);
        QVERIFY2(lines.last().startsWith(
                     out + QStringLiteral(": %1 pictures, ").arg(types.count(' ') + 1)),
            qPrintable(run.out));
        QVERIFY2(lines.first().contains(source + ", scaled from"), qPrintable(run.out));

        const QMap<QByteArray, QImage> pictures = picturesOf(out);
        for (auto it = pictures.begin(); it != pictures.end(); ++it) {
            QVERIFY(it.value().width() <= side);
            if (it.value().width() == side)
                QVERIFY2(sameColours(it.value(), picture), it.key().constData());
        }
    }

    // A non-square picture sits in the middle of a transparent square.
    void packOblongPicture()
    {
        QImage oblong(64, 32, QImage::Format_ARGB32);
        oblong.fill(red);
        const QString source = dir.filePath("oblong.png");
        QVERIFY(oblong.save(source));
        const QString out = dir.filePath("oblong.icns");
        QFile::remove(out);
        const Run run = vorlix({ "pack", source, "-o", out });
        EXPECT_EXIT(run, 0);
        const QImage ic12 = picturesOf(out).value("ic12");
        QCOMPARE(ic12.size(), QSize(64, 64));
        QCOMPARE(ic12.pixel(0, 15), qRgba(0, 0, 0, 0));
        QCOMPARE(ic12.pixel(0, 16), red);
        QCOMPARE(ic12.pixel(63, 47), red);
        QCOMPARE(ic12.pixel(63, 48), qRgba(0, 0, 0, 0));
    }

    // An .iconset folder goes in and comes out with the same pixels: pack reads each file
    // into its slot, iconset writes each slot back under its name, and packing the icon
    // file again keeps every slot.
    void iconsetRoundTrip()
    {
        const QString folder = freshFolder("app.iconset");
        QVERIFY(QDir().mkpath(folder));
        QMap<QString, QImage> files;
        quint32 seed = 7;
        for (const Slot &slot : appSlots) {
            const QString name = QString::fromLatin1(slot.name) + ".png";
            files.insert(name, testPicture(slot.side, ++seed));
            QVERIFY(files.value(name).save(QDir(folder).filePath(name)));
        }
        // Three slots of the dark appearance; they fill every slot of their sizes, as
        // iconset writes each slot that a picture of its size can fill.
        for (const char *name :
            { "icon_16x16~dark.png", "icon_256x256@2x~dark.png", "icon_512x512~dark.png" }) {
            const int side = QByteArray(name).startsWith("icon_16x16") ? 16 : 512;
            files.insert(name, testPicture(side, ++seed));
            QVERIFY(files.value(name).save(QDir(folder).filePath(name)));
        }
        QVERIFY(writeFile(QDir(folder).filePath("notes.txt"), "not a picture"));

        // Without -o, the icon goes next to the folder.
        const Run packed = vorlix({ "pack", folder });
        EXPECT_EXIT(packed, 0);
        const QString icon = dir.filePath("app.icns");
        QVERIFY2(packed.err.contains("note: " + QDir(folder).filePath("notes.txt")),
            qPrintable(packed.err));
        const QMap<QByteArray, QImage> pictures = picturesOf(icon);
        QCOMPARE(pictures.size(), 13);
        for (const Slot &slot : appSlots)
            QVERIFY2(sameColours(pictures.value(slot.type),
                         files.value(QString::fromLatin1(slot.name) + ".png")),
                slot.type);
        QVERIFY(sameColours(pictures.value("fdd92fa8-ic04"), files.value("icon_16x16~dark.png")));
        QVERIFY(
            sameColours(pictures.value("fdd92fa8-ic14"), files.value("icon_256x256@2x~dark.png")));
        QVERIFY(sameColours(pictures.value("fdd92fa8-ic09"), files.value("icon_512x512~dark.png")));
        QVERIFY2(packed.out.contains(icon + ": 10 pictures and 3 dark, "), qPrintable(packed.out));

        const QString back = freshFolder("back.iconset");
        const Run unpacked = vorlix({ "iconset", icon, "-o", back });
        EXPECT_EXIT(unpacked, 0);
        QStringList names = files.keys();
        names.sort();
        QCOMPARE(filesIn(back), names);
        for (const QString &name : names)
            QVERIFY2(sameColours(QImage(QDir(back).filePath(name)), files.value(name)),
                qPrintable(name));

        const QString again = dir.filePath("again.icns");
        QFile::remove(again);
        const Run repack = vorlix({ "pack", icon, "-o", again });
        EXPECT_EXIT(repack, 0);
        const QMap<QByteArray, QImage> repacked = picturesOf(again);
        QCOMPARE(repacked.keys(), pictures.keys());
        for (auto it = pictures.begin(); it != pictures.end(); ++it)
            QVERIFY2(sameColours(repacked.value(it.key()), it.value()), it.key().constData());
    }

    // iconset fills a slot from a picture of another type of its size when the file has
    // none of the slot's own type, and never scales.
    void iconsetFromOtherTypes()
    {
        const QString out = freshFolder("icon.iconset");
        const Run run = vorlix({ "iconset", fixture("icon.icns") }, dir.path());
        EXPECT_EXIT(run, 0);
        QCOMPARE(filesIn(out),
            QStringList({ "icon_128x128.png", "icon_16x16@2x.png", "icon_32x32.png" }));
        QVERIFY(sameColours(QImage(QDir(out).filePath("icon_32x32.png")), halfTransparent()));
        QVERIFY2(run.out.contains("icon_32x32.png  picture 1 (ic11)"), qPrintable(run.out));
    }

    void packFailures_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("named"); // the file the error names
        QTest::addColumn<bool>("withGoodSource");

        const QString wrong = freshFolder("wrong.iconset");
        QDir().mkpath(wrong);
        writeFile(QDir(wrong).filePath("icon_32x32.png"), Icns::png(30, 30));
        writeFile(QDir(wrong).filePath("icon_16x16.png"), Icns::png(16, 16));
        QTest::newRow("wrong size in an iconset")
            << wrong << QDir(wrong).filePath("icon_32x32.png") << true;
        QTest::newRow("unreadable source")
            << fixture("notes.icns") << fixture("notes.icns") << true;
        writeFile(fixture("tiny.png"), Icns::png(8, 8));
        QTest::newRow("too small for any slot")
            << fixture("tiny.png") << dir.filePath("out.icns") << false;
    }

    // A source that cannot be used fails the whole run, and nothing is written.
    void packFailures()
    {
        QFETCH(QString, source);
        QFETCH(QString, named);
        QFETCH(bool, withGoodSource);
        const QString out = dir.filePath("out.icns");
        QFile::remove(out);
        QStringList arguments { "pack", "-o", out, source };
        if (withGoodSource)
            arguments << fixture("picture256.png");
        const Run run = vorlix(arguments);
        EXPECT_EXIT(run, 1);
        QVERIFY2(run.err.contains("vorlix: " + named + ": "), qPrintable(run.err));
        QVERIFY(!QFile::exists(out));
    }

    void packRefusesToOverwrite()
    {
        const QString out = dir.filePath("taken.icns");
        QVERIFY(writeFile(out, "mine"));
        Run run = vorlix({ "pack", "-o", out, fixture("picture256.png") });
        EXPECT_EXIT(run, 1);
        QCOMPARE(readFile(out), QByteArray("mine"));
        run = vorlix({ "pack", "--force", "-o", out, fixture("picture256.png") });
        EXPECT_EXIT(run, 0);
        QCOMPARE(subTypesOf(out).size(), 7);
    }

    void infoJson_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("expected"); // the document, compact

        const QString icon = fixture("icon.icns");
        const QString variant = fixture("variant.icns");
        const QString partly = fixture("partly.icns");
        const QString notes = fixture("notes.icns");
        const QString photo = fixture("photo.png");
        // A picture's payload: kind, bytes and offset, all null for a file without an
        // index. No picture here has a mask.
        struct Payload
        {
            const char *kind;
            qint64 bytes;
            qint64 offset;
        };
        const auto text = [](const char *value) {
            return value ? QStringLiteral("\"%1\"").arg(QLatin1String(value))
                         : QStringLiteral("null");
        };
        const auto number = [](const Payload &p, qint64 value) {
            return p.kind ? QString::number(value) : QStringLiteral("null");
        };
        // The slot of a top-level picture follows from its type and size.
        const auto picture
            = [&](int index, const char *type, const char *family, int side, const Payload &p) {
                  const char *slot = family || !type ? nullptr
                      : qstrcmp(type, "ic07") == 0   ? "icon_128x128"
                                                     : "icon_16x16@2x";
                  return QStringLiteral("{\"alpha\":true,\"bytes\":%1,\"family\":%2,"
                                        "\"format\":\"ARGB32\",\"height\":%3,\"index\":%4,"
                                        "\"mask\":null,\"offset\":%5,\"payload\":%6,"
                                        "\"slot\":%8,\"subtype\":%7,\"width\":%3}")
                      .arg(number(p, p.bytes), text(family))
                      .arg(side)
                      .arg(index)
                      .arg(number(p, p.offset), text(p.kind), text(type), text(slot));
              };
        const qint64 ic07 = Icns::png(128, 128, red).size();
        const qint64 ic11 = pngBytes(halfTransparent()).size();
        const qint64 ic11green = Icns::png(32, 32, green).size();
        QTest::newRow("two files")
            << QStringList { icon, variant } << 0
            << QStringLiteral("[{\"file\":\"%1\",\"pictures\":[%2,%3]},"
                              "{\"file\":\"%4\",\"pictures\":[%5,%6]}]")
                   .arg(icon, picture(0, "ic07", nullptr, 128, { "PNG", ic07, 16 }),
                       picture(1, "ic11", nullptr, 32, { "PNG", ic11, 16 + ic07 + 8 }), variant,
                       picture(0, "ic11", nullptr, 32, { "PNG", ic11, 16 }),
                       picture(1, "odrp-ic11", "odrp", 32, { "PNG", ic11green, 16 + ic11 + 16 }));
        QTest::newRow("no sub-type")
            << QStringList { photo } << 0
            << QStringLiteral("[{\"file\":\"%1\",\"pictures\":[%2]}]")
                   .arg(photo, picture(0, nullptr, nullptr, 40, { nullptr, 0, 0 }))
                   .replace("\"height\":40", "\"height\":30");
        QTest::newRow("unreadable picture and file")
            << QStringList { partly, notes } << 1
            << QStringLiteral("[{\"file\":\"%1\",\"pictures\":[%2,{\"bytes\":%3,\"error\":\"%x\","
                              "\"family\":null,\"index\":1,\"mask\":null,\"offset\":%4,"
                              "\"payload\":\"JPEG 2000\",\"slot\":null,\"subtype\":\"ic08\"}]},"
                              "{\"error\":\"%x\",\"file\":\"%5\",\"pictures\":[]}]")
                   .arg(partly, picture(0, "ic07", nullptr, 128, { "PNG", ic07, 16 }))
                   .arg(Icns::jp2().size())
                   .arg(16 + ic07 + 8)
                   .arg(notes);
    }

    // One JSON document for the whole run with the facts of the table.
    void infoJson()
    {
        QFETCH(QStringList, files);
        QFETCH(int, exitCode);
        QFETCH(QString, expected);

        const Run run = vorlix(QStringList { "info", "--json" } + files);
        EXPECT_EXIT(run, exitCode);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(run.out.toUtf8(), &error);
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(run.out));
        QString actual = QString::fromUtf8(document.toJson(QJsonDocument::Compact));
        // The texts of the errors are Qt's; that they are there is the point.
        actual.replace(QRegularExpression("\"error\":\"[^\"]+\""), "\"error\":\"%x\"");
        QCOMPARE(actual, expected);
    }
};

QTEST_GUILESS_MAIN(ToolTest)
#include "tst_tool.moc"
