// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// vorlix sheet: every picture of an icon side by side on one PNG.

#include "toolfixture.h"

class ToolSheetTest : public ToolFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { writeFixtures(); }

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
};

QTEST_GUILESS_MAIN(ToolSheetTest)
#include "tst_toolsheet.moc"
