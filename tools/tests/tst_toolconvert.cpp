// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// vorlix convert: any picture Qt reads, written as an icon through the plugin.

#include "toolfixture.h"

// Runs the tool's convert command on fixture files and checks its exit code, its messages and what
// it leaves on disk. Qt Test calls initTestCase first, so the fixtures exist by the time a
// conversion runs, then calls each test once for every row of the _data function that shares its
// name. The rows work in one shared folder, so each test clears its output path before it starts
// the tool.
class ToolConvertTest : public ToolFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { writeFixtures(); }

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
        // Without --index the 128x128 picture is the source, and index 1 in the next row picks the
        // 32x32 one: indexes count from zero.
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
        // Every row writes to this path, and convert refuses an existing output (see the "output
        // exists" row below), so a file left by the row before would make this run exit with 1.
        QFile::remove(out);

        // With -o the input is the only positional argument; a second one would be a usage error.
        const QStringList files = outputOption ? QStringList { "-o", out, fixture(input) }
                                               : QStringList { fixture(input), out };
        const Run run = vorlix(QStringList { "convert" } + options + files);
        EXPECT_EXIT(run, 0);
        QImageReader reader(out);
        QCOMPARE(reader.format(), QByteArray("icns"));
        // One picture is written even when the input is an icon that holds several.
        QCOMPARE(reader.imageCount(), 1);
        const QByteArray type = reader.subType();
        QVERIFY(!type.isEmpty());
        const QImage written = reader.read();
        QVERIFY(!written.isNull());
        // Type, width and height come from the file just read back, the source size from the row:
        // the oblong PNG must end in "(from the 100x60 picture of ...)". Only the start of the
        // output is compared, so more text may follow.
        const QString report = QStringLiteral("%1: %2 %3x%4 (from the %5 picture of %6)")
                                   .arg(out, QString::fromLatin1(type))
                                   .arg(written.width())
                                   .arg(written.height())
                                   .arg(from, fixture(input));
        QVERIFY2(run.out.startsWith(report), qPrintable(describe(run)));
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
        // The input is named here, since the output path is fine and the picture asked for is not
        // in the icon.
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
        // Each row has to end with the output path: whatever stands last is deleted next, which
        // would destroy a fixture if an input stood there.
        const QString output = arguments.last();
        QFile::remove(output);
        if (outputExists)
            QVERIFY(writeFile(output, "mine"));

        const Run run = vorlix(QStringList { "convert" } + arguments);
        EXPECT_EXIT(run, 1);
        QVERIFY2(run.err.contains("vorlix: " + named + ": "), qPrintable(run.err));
        // A refused overwrite must leave the old content untouched, not just the file in place.
        if (outputExists)
            QCOMPARE(readFile(output), QByteArray("mine"));
        else
            QVERIFY(!QFile::exists(output));
    }
};

QTEST_GUILESS_MAIN(ToolConvertTest)
#include "tst_toolconvert.moc"
