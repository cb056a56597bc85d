// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// vorlix pack and vorlix iconset on the fixture files: the slots they fill, from
// which picture, and what they refuse.

#include "toolfixture.h"

// Drives the tool from outside: the tests build icon files, pictures and .iconset folders, run a
// command through vorlix(), and check the exit code, the messages and the pixels read back with
// picturesOf() or QImage. initTestCase() has to come first, as Qt Test ensures, because later
// tests take ready-made files through fixture(). The tests and their data rows share the folder
// dir, so a path that may already be taken is removed, made fresh or overwritten with --force
// before the run. A function ending in _data supplies rows, and the function it is named after
// runs once for each of them.
class ToolFamilyTest : public ToolFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { writeFixtures(); }

    // A picture cut short by the end of the file: info tells why, pack, iconset and
    // thumbnail warn and take the next best picture for its slot.
    void cutShortPassedOver()
    {
        // Hides the fixture's red with a darker one. The ic05 below is filled with 0x22 bytes, so
        // this colour in an output shows that ic11 was its source.
        const QRgb red = qRgba(200, 0, 0, 255);
        QByteArray file = Icns::root({ Icns::block("ic11", Icns::png(32, 32, red)),
            Icns::block("ic05", "ARGB" + Icns::filled(32 * 32 * 4, 0x22)) });
        // The last 100 bytes belong to ic05, the last block, so ic11 before it stays whole.
        file.chop(100);
        // Bytes 4 to 7 of an icns file hold its total length, big-endian. They are set to the
        // shortened size so that the file header agrees with the file and only the ic05 block runs
        // past the end.
        file.replace(4, 4, Icns::be32(quint32(file.size())));
        const QString path = dir.filePath("cut.icns");
        QVERIFY(writeFile(path, file));
        const QString passedOver
            = QStringLiteral("vorlix: %1: warning: picture 1 (ic05): cut short; passed over\n")
                  .arg(path);

        // info ends with 1 because a picture is unreadable, while pack and iconset below end with
        // 0, as ic11 has the 32 pixels that ic05's slot needs.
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
        // The payload sizes follow from the types: ICN# holds 32x32 pixels at one bit plus a mask
        // of the same size, 2 * 128 = 256 bytes, and icm8 holds 16x12 pixels at one byte, 192
        // bytes. The container's four-byte type is unprintable, so info shows it in hex, as
        // fdd92fa8.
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
        // ih32 has an empty slot because an iconset has no 48-pixel file. The ic07 inside the
        // container gets the same slot as the outer one, with ~dark added.
        QCOMPARE(named,
            QStringList({ "ic11=icon_16x16@2x", "ICN#=icon_32x32", "icm8=icon_16x16",
                "ic07=icon_128x128", "ih32=", "fdd92fa8-ic07=icon_128x128~dark" }));

        const QString folder = dir.filePath("drawn.iconset");
        const Run iconset = vorlix({ "iconset", "--force", "-o", folder, path });
        EXPECT_EXIT(iconset, 0);
        // The mini has only 12 rows, but the file must have the full size of its slot, which
        // leaves 16 - 12 = 4 rows to pad.
        QCOMPARE(QImage(QDir(folder).filePath("icon_16x16.png")).size(), QSize(16, 16));
        const Run pack
            = vorlix({ "pack", "--force", "-o", dir.filePath("drawn-packed.icns"), path });
        EXPECT_EXIT(pack, 0);
        // Pictures count from 0, so icm8, the third block, is #2. The multiline option lets ^ and
        // $ match at the ends of this one line within the whole output.
        QVERIFY2(pack.out.contains(QRegularExpression(
                     "^ic04 .* #2 \\(icm8\\), as given$", QRegularExpression::MultilineOption)),
            qPrintable(describe(pack)));
    }

    void packOnePicture_data()
    {
        QTest::addColumn<int>("side");
        // Options go before the source on the command line; types lists the expected sub-types in
        // file order, joined by spaces.
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("types");

        QTest::newRow("1024 pixels")
            << 1024 << QStringList() << "ic04 ic11 ic05 ic12 ic07 ic13 ic08 ic14 ic09 ic10";
        // 300 pixels reach the 256-pixel slots ic13 and ic08, but not the 512-pixel ic14 and ic09
        // or the 1024-pixel ic10.
        QTest::newRow("never scaled up")
            << 300 << QStringList() << "ic04 ic11 ic05 ic12 ic07 ic13 ic08";
        // The classic types come after the others: is32, il32, ih32 and it32, of 16, 32, 48 and
        // 128 pixels, all within 256.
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
        // Every row writes the same logo.icns, and pack refuses an existing file without --force.
        QFile::remove(out);

        const Run run
            = vorlix(QStringList { "pack" } + options + QStringList { source }, dir.path());
        EXPECT_EXIT(run, 0);
        QCOMPARE(subTypesOf(out).join(' '), types);
        const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
        // The output has one line per picture and a closing summary. Types joined by n - 1 spaces
        // are n pictures, hence n + 1 lines: for the 300-pixel row, 6 spaces, 7 pictures, 8 lines.
        QCOMPARE(lines.size(), types.count(' ') + 2);
        QVERIFY2(lines.last().startsWith(
                     out + QStringLiteral(": %1 pictures, ").arg(types.count(' ') + 1)),
            qPrintable(run.out));
        // The first line is for ic04, whose 16 pixels are fewer than any source here has, so it
        // must be scaled.
        QVERIFY2(lines.first().contains(source + ", scaled from"), qPrintable(run.out));

        const QMap<QByteArray, QImage> pictures = picturesOf(out);
        for (auto it = pictures.begin(); it != pictures.end(); ++it) {
            QVERIFY(it.value().width() <= side);
            // This applies to ic10 in the 1024 row and to ic13 and ic08 in the 256 row; no slot
            // has 300 pixels.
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
        // ic12 is 64 pixels wide like the source, so nothing is scaled and the edges stay sharp.
        // The 32 spare rows split into 16 above and 16 below: rows 16 to 47 are red, and 15 and 48
        // are the nearest clear ones.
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
            // A new seed for each file gives slots of equal size, such as ic11 and ic05, different
            // pictures, so a mix-up between them shows.
            files.insert(name, testPicture(slot.side, ++seed));
            QVERIFY(files.value(name).save(QDir(folder).filePath(name)));
        }
        // Three slots of the dark appearance; they fill every slot of their sizes, as
        // iconset writes each slot that a picture of its size can fill.
        for (const char *name :
            { "icon_16x16~dark.png", "icon_256x256@2x~dark.png", "icon_512x512~dark.png" }) {
            // @2x doubles the side: icon_256x256@2x has 512 pixels, as icon_512x512 has.
            const int side = QByteArray(name).startsWith("icon_16x16") ? 16 : 512;
            files.insert(name, testPicture(side, ++seed));
            QVERIFY(files.value(name).save(QDir(folder).filePath(name)));
        }
        // A file that is no slot's picture only earns a note; the run still ends with 0.
        QVERIFY(writeFile(QDir(folder).filePath("notes.txt"), "not a picture"));

        // Without -o, the icon goes next to the folder.
        const Run packed = vorlix({ "pack", folder });
        EXPECT_EXIT(packed, 0);
        const QString icon = dir.filePath("app.icns");
        QVERIFY2(packed.err.contains("note: " + QDir(folder).filePath("notes.txt")),
            qPrintable(packed.err));
        const QMap<QByteArray, QImage> pictures = picturesOf(icon);
        // Ten slots of the normal appearance and three dark ones. The dark pictures have the
        // container's type in front of their own in the key.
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
        // The lists must match exactly, so iconset may neither drop a slot nor add one.
        QCOMPARE(filesIn(back), names);
        for (const QString &name : names)
            QVERIFY2(sameColours(QImage(QDir(back).filePath(name)), files.value(name)),
                qPrintable(name));

        const QString again = dir.filePath("again.icns");
        QFile::remove(again);
        const Run repack = vorlix({ "pack", icon, "-o", again });
        EXPECT_EXIT(repack, 0);
        const QMap<QByteArray, QImage> repacked = picturesOf(again);
        // QMap keys come sorted, so this compares which pictures there are, not their order in the
        // file.
        QCOMPARE(repacked.keys(), pictures.keys());
        for (auto it = pictures.begin(); it != pictures.end(); ++it)
            QVERIFY2(sameColours(repacked.value(it.key()), it.value()), it.key().constData());
    }

    // iconset fills a slot from a picture of another type of its size when the file has
    // none of the slot's own type, and never scales.
    void iconsetFromOtherTypes()
    {
        // Without -o, iconset names the folder after the icon and makes it in the working
        // directory, so this path has to match that choice.
        const QString out = freshFolder("icon.iconset");
        const Run run = vorlix({ "iconset", fixture("icon.icns") }, dir.path());
        EXPECT_EXIT(run, 0);
        // The file holds ic07 and ic11. ic11 fills its own slot, icon_16x16@2x, and also
        // icon_32x32, which has 32 pixels too; the other sizes stay out.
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
        // This file is right for its slot, so the 30-pixel one alone must make the folder fail.
        writeFile(QDir(wrong).filePath("icon_16x16.png"), Icns::png(16, 16));
        QTest::newRow("wrong size in an iconset")
            << wrong << QDir(wrong).filePath("icon_32x32.png") << true;
        QTest::newRow("unreadable source")
            << fixture("notes.icns") << fixture("notes.icns") << true;
        // 8 pixels are below the smallest slot of 16, and pack never scales up. The source itself
        // can be read, so the error names the output. A good source beside it would fill slots, so
        // none is added.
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
        // The rows share this path; the check at the end means something only if no file was there
        // before the run.
        QFile::remove(out);
        QStringList arguments { "pack", "-o", out, source };
        if (withGoodSource)
            arguments << fixture("picture256.png");
        const Run run = vorlix(arguments);
        EXPECT_EXIT(run, 1);
        QVERIFY2(run.err.contains("vorlix: " + named + ": "), qPrintable(run.err));
        QVERIFY(!QFile::exists(out));
    }

    // The refused run must leave the old contents as they were, and the same command with --force
    // must then replace them.
    void packRefusesToOverwrite()
    {
        const QString out = dir.filePath("taken.icns");
        QVERIFY(writeFile(out, "mine"));
        Run run = vorlix({ "pack", "-o", out, fixture("picture256.png") });
        EXPECT_EXIT(run, 1);
        QCOMPARE(readFile(out), QByteArray("mine"));
        run = vorlix({ "pack", "--force", "-o", out, fixture("picture256.png") });
        EXPECT_EXIT(run, 0);
        // A 256-pixel source fills the seven slots from ic04 to ic08, as in the 300-pixel row of
        // packOnePicture().
        QCOMPARE(subTypesOf(out).size(), 7);
    }
};

// The guiless main makes a QCoreApplication, which is enough for QImage and needs no display. The
// .moc file is included because a class with Q_OBJECT is defined in this .cpp file.
QTEST_GUILESS_MAIN(ToolFamilyTest)
#include "tst_toolfamily.moc"
