// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// The vorlix tool on every real-world file of the corpus: info and extract once over
// all of them, the commands that take one file at a time side by side.

#include "icnsfixture.h"
#include "toolrun.h"

#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// Whether the run's stderr has an error of the tool for file (its warnings aside).
bool failed(const Run &run, const QString &file)
{
    const QString prefix = QStringLiteral("vorlix: %1: ").arg(file);
    for (const QString &line : run.err.split(QLatin1Char('\n')))
        if (line.startsWith(prefix) && !line.startsWith(prefix + QStringLiteral("warning: ")))
            return true;
    return false;
}

// The readable pictures that info lists for each file, from its table.
QHash<QString, int> readableCounts(const QString &infoOut)
{
    static const QRegularExpression row(QStringLiteral(R"(^\s+\d+\s+\S+( \(\w+\))?\s+\d+x\d+\s)"));
    QHash<QString, int> counts;
    QString file;
    for (const QString &line : infoOut.split(QLatin1Char('\n'))) {
        if (!line.isEmpty() && !line.startsWith(QLatin1Char(' '))
            && !line.contains(QLatin1String(": "))) {
            file = line;
            counts[file] = 0;
        } else if (row.match(line).hasMatch()) {
            ++counts[file];
        }
    }
    return counts;
}

} // namespace

class ToolCorpusTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QStringList files;

    // What the runs on the i-th file write.
    QString output(const char *what, int i, const char *suffix) const
    {
        return dir.filePath(
            QStringLiteral("%1-%2%3").arg(QLatin1String(what)).arg(i).arg(QLatin1String(suffix)));
    }

private slots:
    void initTestCase()
    {
        const QDir corpus(corpusDir());
        if (!corpus.exists())
            QSKIP("no corpus folder");
        usePluginFromBuildTree();
        QVERIFY(dir.isValid());
        for (const QString &name : corpus.entryList({ "*.icns" }, QDir::Files, QDir::Name))
            files << corpus.filePath(name);
        QVERIFY(!files.isEmpty());
    }

    // Every command ends normally on every file and names each failure; extract writes
    // one PNG for each picture that info lists as readable, and sheet fails exactly
    // where info does.
    void everyCommand()
    {
        const Run info = vorlix(QStringList { "info" } + files);
        QCOMPARE(info.status, QProcess::NormalExit);
        QVERIFY2(info.code == 0 || info.code == 1, qPrintable(describe(info)));
        const QHash<QString, int> readable = readableCounts(info.out);
        // The files with no picture to show; every picture of every other file reads
        // (JPEG 2000 ones through OpenJPEG).
        const QStringList unreadable { "fixture-icnsutil-icp4-rgb.icns",
            "fixture-icnsutil-icp4rgb.icns", "odd-appleSingle-alephone.icns",
            "odd-crlf-python-IDLE.icns", "odd-crlf-tk-wish.icns", "odd-truncated-pillow-oom.icns" };
        int total = 0;
        for (const QString &file : files) {
            QVERIFY2(readable.contains(file) || failed(info, file), qPrintable(file));
#ifdef VORLIX_HAVE_OPENJPEG
            QVERIFY2(failed(info, file) == unreadable.contains(QFileInfo(file).fileName()),
                qPrintable(file));
#endif
            total += readable.value(file);
        }

        const QString out = dir.filePath("extract");
        const Run extract = vorlix(QStringList { "extract", "-o", out } + files);
        QCOMPARE(extract.status, QProcess::NormalExit);
        QCOMPARE(extract.code, info.code);
        QCOMPARE(filesIn(out).size(), total);

        QVector<QStringList> sheets;
        for (int i = 0; i < files.size(); ++i)
            sheets << QStringList { "sheet", files.at(i), "-o", output("sheet", i, ".png") };
        const QVector<Run> sheetRuns = vorlixEach(sheets);
        for (int i = 0; i < files.size(); ++i) {
            const QString &file = files.at(i);
            QVERIFY2(failed(extract, file) == failed(info, file), qPrintable(file));
            QCOMPARE(sheetRuns.at(i).status, QProcess::NormalExit);
            QVERIFY2(sheetRuns.at(i).code == (failed(info, file) ? 1 : 0),
                qPrintable(describe(sheetRuns.at(i))));
        }
    }

    // Packing a file keeps every slot it fills: the .iconset of the packed icon is the
    // .iconset of the file, name for name and pixel for pixel.
    void packKeepsEverySlot()
    {
        QVector<QStringList> first;
        for (int i = 0; i < files.size(); ++i) {
            first << QStringList { "pack", "-o", output("packed", i, ".icns"), files.at(i) };
            first << QStringList { "iconset", "-o", output("original", i, ".iconset"),
                files.at(i) };
        }
        const QVector<Run> firstRuns = vorlixEach(first);
        QVector<QStringList> second;
        QVector<int> compared;
        for (int i = 0; i < files.size(); ++i) {
            const Run &pack = firstRuns.at(2 * i);
            const Run &iconset = firstRuns.at(2 * i + 1);
            QCOMPARE(pack.status, QProcess::NormalExit);
            QCOMPARE(iconset.status, QProcess::NormalExit);
            if (pack.code != 0) {
                // The source at fault, or nothing in it that fits a slot.
                QVERIFY2(pack.code == 1
                        && (failed(pack, files.at(i))
                            || failed(pack, output("packed", i, ".icns"))),
                    qPrintable(describe(pack)));
                continue;
            }
            if (iconset.code != 0) {
                // Pictures that pack centred on a square (mini icons) fill no slot as
                // they are.
                QVERIFY2(iconset.err.contains("no picture fits"), qPrintable(describe(iconset)));
                continue;
            }
            second << QStringList { "iconset", "-o", output("packed", i, ".iconset"),
                output("packed", i, ".icns") };
            compared << i;
        }
        QVERIFY(!compared.isEmpty());
        const QVector<Run> secondRuns = vorlixEach(second);
        for (int k = 0; k < compared.size(); ++k) {
            const int i = compared.at(k);
            EXPECT_EXIT(secondRuns.at(k), 0);
            const QString original = output("original", i, ".iconset");
            const QString repacked = output("packed", i, ".iconset");
            QCOMPARE(filesIn(repacked), filesIn(original));
            for (const QString &name : filesIn(original))
                QVERIFY2(sameColours(QImage(QDir(repacked).filePath(name)),
                             QImage(QDir(original).filePath(name))),
                    qPrintable(files.at(i) + ": " + name));
        }
    }

    // What info says of each picture's payload agrees with the corpus inventory's
    // record of the file's blocks: the block at that place, of that length, of that
    // kind, and the mask block it names; --blocks lists the inventory's blocks.
    void payloadFactsMatchTheInventory()
    {
        QFile inventoryFile(QDir(corpusDir()).filePath("inventory.json"));
        QVERIFY(inventoryFile.open(QIODevice::ReadOnly));
        QHash<QString, QHash<qint64, QJsonObject>> blocks; // by file, by block offset
        for (const QJsonValue &file : QJsonDocument::fromJson(inventoryFile.readAll()).array())
            for (const QJsonValue &block : file["blocks"].toArray())
                blocks[file["file"].toString()].insert(
                    qint64(block["offset"].toDouble()), block.toObject());

        const Run info = vorlix(QStringList { "info", "--json", "--blocks" } + files);
        int pictures = 0, masked = 0;
        for (const QJsonValue &file : QJsonDocument::fromJson(info.out.toUtf8()).array()) {
            const QString name = QFileInfo(file["file"].toString()).fileName();
            // Every block of a file that reads, where the inventory has it and of its
            // length and type, and none left out.
            if (file["error"].isUndefined()) {
                int listed = 0;
                for (const QJsonValue &block : file["blocks"].toArray()) {
                    if (block["what"].toString().contains("header"))
                        continue;
                    const QJsonObject known
                        = blocks[name].value(qint64(block["offset"].toDouble()));
                    QVERIFY2(!known.isEmpty() && known["length"] == block["length"]
                            && known["type"].toString().trimmed().compare(
                                   block["type"].toString().trimmed(), Qt::CaseInsensitive)
                                == 0,
                        qPrintable(name + ": " + QJsonDocument(block.toObject()).toJson()));
                    ++listed;
                }
                QCOMPARE(listed, blocks[name].size());
            }
            for (const QJsonValue &picture : file["pictures"].toArray()) {
                const QString where
                    = QStringLiteral("%1 #%2").arg(name).arg(picture["index"].toInt());
                const qint64 offset = qint64(picture["offset"].toDouble()) - 8;
                QVERIFY2(blocks[name].contains(offset), qPrintable(where));
                const QJsonObject block = blocks[name].value(offset);
                QCOMPARE(picture["bytes"].toDouble() + 8, block["length"].toDouble());
                const QString kind = block["kind"].toString();
                const QString payload = picture["payload"].toString();
                const bool agrees = kind == "png"    ? payload == "PNG"
                    : kind == "jp2" || kind == "j2k" ? payload == "JPEG 2000"
                    : kind == "argb"
                    ? payload == "ARGB"
                    : kind == "raw" && (payload == "RLE24" || payload.startsWith("raw "));
                QVERIFY2(agrees, qPrintable(where + ": " + kind + " vs " + payload));
                ++pictures;
                if (picture["mask"].isNull())
                    continue;
                const QJsonObject mask
                    = blocks[name].value(qint64(picture["mask"]["offset"].toDouble()) - 8);
                QVERIFY2(mask["type"].toString().compare(
                             picture["mask"]["type"].toString(), Qt::CaseInsensitive)
                        == 0,
                    qPrintable(where));
                ++masked;
            }
        }
        QVERIFY(pictures > 0 && masked > 0);
    }

    // extract --raw writes each PNG and JPEG 2000 picture byte for byte as the file
    // holds it.
    void extractRawKeepsPayloads()
    {
        const Run info = vorlix(QStringList { "info", "--json" } + files);
        const QJsonArray infos = QJsonDocument::fromJson(info.out.toUtf8()).array();
        QCOMPARE(infos.size(), files.size());
        QVector<QStringList> runs;
        for (int i = 0; i < files.size(); ++i)
            runs << QStringList { "extract", "--raw", "-o", output("raw", i, ""), files.at(i) };
        const QVector<Run> extracts = vorlixEach(runs);
        int streams = 0;
        for (int i = 0; i < files.size(); ++i) {
            QCOMPARE(extracts.at(i).status, QProcess::NormalExit);
            const QByteArray bytes = readFile(files.at(i));
            QSet<QByteArray> payloads;
            for (const QJsonValue &picture : infos.at(i)["pictures"].toArray()) {
                const QString kind = picture["payload"].toString();
                if (kind == "PNG" || kind == "JPEG 2000")
                    payloads.insert(bytes.mid(picture["offset"].toInt(), picture["bytes"].toInt()));
            }
            QSet<QByteArray> written;
            for (const QString &name : filesIn(output("raw", i, "")))
                written.insert(readFile(QDir(output("raw", i, "")).filePath(name)));
            QVERIFY2((written & payloads) == payloads, qPrintable(files.at(i)));
            streams += payloads.size();
        }
        QVERIFY(streams > 0);
    }

    // Re-packing an icon file never makes a slot's PNG payload larger than the source
    // file's payload of that type: a stream that already fits is kept as it is.
    void repackingNeverGrowsAPayload()
    {
        const auto pngPayloads = [](const QString &path) {
            QHash<QString, qint64> smallest; // by type, top-level pictures only
            const Run info = vorlix({ "info", "--json", path });
            for (const QJsonValue &picture :
                QJsonDocument::fromJson(info.out.toUtf8()).array().at(0)["pictures"].toArray()) {
                if (picture["payload"] != "PNG" || !picture["family"].isNull())
                    continue;
                const QString type = picture["subtype"].toString();
                const qint64 bytes = qint64(picture["bytes"].toDouble());
                smallest[type] = smallest.contains(type) ? qMin(smallest[type], bytes) : bytes;
            }
            return smallest;
        };
        QStringList modern = files.filter(QRegularExpression("/modern-[^/]*$"));
        QVERIFY(!modern.isEmpty());
        QVector<QStringList> packs;
        for (int i = 0; i < modern.size(); ++i)
            packs << QStringList { "pack", "-o", output("repacked", i, ".icns"), modern.at(i) };
        const QVector<Run> runs = vorlixEach(packs);
        for (int i = 0; i < modern.size(); ++i) {
            EXPECT_EXIT(runs.at(i), 0);
            const QHash<QString, qint64> before = pngPayloads(modern.at(i));
            const QHash<QString, qint64> after = pngPayloads(output("repacked", i, ".icns"));
            int compared = 0;
            for (auto it = after.begin(); it != after.end(); ++it) {
                if (!before.contains(it.key()))
                    continue;
                QVERIFY2(it.value() <= before.value(it.key()),
                    qPrintable(QStringLiteral("%1 %2: %3 > %4")
                                   .arg(modern.at(i), it.key())
                                   .arg(it.value())
                                   .arg(before.value(it.key()))));
                ++compared;
            }
            QVERIFY2(compared > 0, qPrintable(modern.at(i)));
        }
    }

    // A file's own 32 px picture for 1x screens (il32 with its mask) fills icon_32x32,
    // not its 16 px picture for 2x screens (ic11), wherever the two differ; an
    // .iconset's own icon_32x32.png still wins over both.
    void eachSlotFromThePictureDrawnForIt()
    {
        int differing = 0;
        for (int i = 0; i < files.size(); ++i) {
            const QMap<QByteArray, QImage> pictures = picturesOf(files.at(i));
            const QImage il32 = pictures.value("il32").convertToFormat(QImage::Format_ARGB32);
            const QImage ic11 = pictures.value("ic11").convertToFormat(QImage::Format_ARGB32);
            if (il32.isNull() || ic11.isNull() || il32 == ic11 || pictures.contains("ic05"))
                continue;
            ++differing;
            const QString packed = output("drawn", i, ".icns");
            const Run pack = vorlix({ "pack", "--force", "-o", packed, files.at(i) });
            EXPECT_EXIT(pack, 0);
            QCOMPARE(picturesOf(packed).value("ic05").convertToFormat(QImage::Format_ARGB32), il32);

            const QString folder = output("drawn", i, ".iconset");
            const Run iconset = vorlix({ "iconset", "--force", "-o", folder, files.at(i) });
            EXPECT_EXIT(iconset, 0);
            const QString written = QDir(folder).filePath("icon_32x32.png");
            QCOMPARE(QImage(written).convertToFormat(QImage::Format_ARGB32), il32);

            // The folder's own picture of the slot goes first.
            QImage blue(32, 32, QImage::Format_ARGB32);
            blue.fill(qRgba(0, 0, 255, 255));
            const QString own = output("own", i, ".iconset");
            QVERIFY(QDir().mkpath(own));
            QVERIFY(blue.save(QDir(own).filePath("icon_32x32.png")));
            const Run both = vorlix({ "pack", "--force", "-o", packed, files.at(i), own });
            EXPECT_EXIT(both, 0);
            QCOMPARE(picturesOf(packed).value("ic05").pixel(3, 3), qRgba(0, 0, 255, 255));
        }
        QVERIFY(differing > 0);
    }

    // Of two pictures of one slot, the PNG stream goes before the JPEG 2000 one, in
    // iconset and in pack, whichever comes first in the file.
    void pngBeforeJpeg2000()
    {
        const QString tk = QDir(corpusDir()).filePath("jp2-tk-2012.icns");
        const Run info = vorlix({ "info", "--json", tk });
        EXPECT_EXIT(info, 0);
        QJsonObject ic08;
        for (const QJsonValue &picture :
            QJsonDocument::fromJson(info.out.toUtf8()).array().at(0)["pictures"].toArray())
            if (picture["subtype"] == "ic08")
                ic08 = picture.toObject();
        QCOMPARE(ic08["payload"].toString(), QStringLiteral("JPEG 2000"));
        const QByteArray jpeg2000 = readFile(tk).mid(ic08["offset"].toInt(), ic08["bytes"].toInt());
        const QString file = dir.filePath("both.icns");
        QVERIFY(writeFile(file,
            Icns::root(
                { Icns::block("ic08", jpeg2000), Icns::block("ic08", Icns::png(256, 256)) })));

        const QString folder = dir.filePath("both.iconset");
        const Run iconset = vorlix({ "iconset", "-o", folder, file });
        EXPECT_EXIT(iconset, 0);
        QVERIFY2(
            iconset.out.contains(QDir(folder).filePath("icon_256x256.png") + "  picture 1 (ic08)"),
            qPrintable(iconset.out));
        const Run pack = vorlix({ "pack", "-o", dir.filePath("both-packed.icns"), file });
        EXPECT_EXIT(pack, 0);
        QVERIFY2(pack.out.contains(QRegularExpression(
                     "^ic08 .* #1 \\(ic08\\), as given$", QRegularExpression::MultilineOption)),
            qPrintable(pack.out));
    }

    // The dark picture that the asset compiler nests under a code of its own, named
    // dark by the family's property list: info says so, iconset writes it under the
    // dark name, and pack puts it into the dark family.
    void darkAppearanceAgrees()
    {
        const QString file = QDir(corpusDir()).filePath("odd-darkVariant-openinterminal.icns");
        const Run info = vorlix({ "info", file });
        EXPECT_EXIT(info, 0);
        QVERIFY2(info.out.contains(QRegularExpression("^   1  f229928f-ic09 \\(dark\\)  512x512 ",
                     QRegularExpression::MultilineOption)),
            qPrintable(info.out));

        const QString folder = dir.filePath("dark.iconset");
        const Run iconset = vorlix({ "iconset", "-o", folder, file });
        EXPECT_EXIT(iconset, 0);
        QCOMPARE(filesIn(folder),
            QStringList({ "icon_256x256@2x.png", "icon_256x256@2x~dark.png", "icon_512x512.png",
                "icon_512x512~dark.png" }));

        const QString packed = dir.filePath("dark.icns");
        const Run pack = vorlix({ "pack", "-o", packed, file });
        EXPECT_EXIT(pack, 0);
        QVERIFY2(pack.out.contains(packed + ": 2 pictures and 2 dark, "), qPrintable(pack.out));
        const QString again = dir.filePath("dark-again.iconset");
        const Run unpacked = vorlix({ "iconset", "-o", again, packed });
        EXPECT_EXIT(unpacked, 0);
        QCOMPARE(filesIn(again), filesIn(folder));
        QVERIFY(sameColours(QImage(QDir(again).filePath("icon_512x512~dark.png")),
            QImage(QDir(folder).filePath("icon_512x512~dark.png"))));
        QVERIFY(!sameColours(QImage(QDir(folder).filePath("icon_512x512~dark.png")),
            QImage(QDir(folder).filePath("icon_512x512.png"))));
    }
};

QTEST_GUILESS_MAIN(ToolCorpusTest)
#include "tst_toolcorpus.moc"
