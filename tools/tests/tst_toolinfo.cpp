// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// vorlix info: the pictures as Qt reads them, their payloads, the blocks of the file,
// the reasons a picture cannot be read, and the same as JSON.

#include "toolfixture.h"

class ToolInfoTest : public ToolFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { writeFixtures(); }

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

QTEST_GUILESS_MAIN(ToolInfoTest)
#include "tst_toolinfo.moc"
