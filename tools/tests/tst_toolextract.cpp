// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// vorlix extract: the names of the pictures it saves, the raw payloads, the streams
// it writes as they are, and what it refuses.

#include "toolfixture.h"

#include <sys/stat.h>

namespace {

// The mode bits of a file (permissions, set-user-ID, set-group-ID, sticky), 0 when it
// is missing.
mode_t modeOf(const QString &path)
{
    struct stat facts = {};
    return ::stat(QFile::encodeName(path).constData(), &facts) == 0 ? facts.st_mode & 07777 : 0;
}

} // namespace

class ToolExtractTest : public ToolFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { writeFixtures(); }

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

    // A picture replaced with --force keeps the permissions of the file it replaces,
    // a link keeps pointing where it did and its target gets the picture, and a new
    // file is made as the umask allows; no other file is left behind.
    void extractReplacesInPlace()
    {
        const QString out = freshFolder("replace");
        const QString otherFolder = freshFolder("replace-target");
        QVERIFY(QDir().mkpath(out));
        QVERIFY(QDir().mkpath(otherFolder));
        const QString kept = QDir(out).filePath("icon-ic07-128x128.png");
        const QString link = QDir(out).filePath("icon-ic11-32x32.png");
        const QString linked = QDir(otherFolder).filePath("linked.png");
        QVERIFY(writeFile(kept, "mine"));
        // The permissions pass to the new contents; a set-user-ID bit does not.
        QCOMPARE(::chmod(QFile::encodeName(kept).constData(), 04600), 0);
        QVERIFY(writeFile(linked, "mine too"));
        QVERIFY(QFile::link(linked, link));

        Run run = vorlix({ "extract", "--force", "-o", out, fixture("icon.icns") });
        EXPECT_EXIT(run, 0);
        QCOMPARE(QImage(kept).size(), QSize(128, 128));
        QCOMPARE(modeOf(kept), mode_t(0600));
        QCOMPARE(QFileInfo(link).symLinkTarget(), linked);
        QCOMPARE(QImage(linked).size(), QSize(32, 32));
        QCOMPARE(filesIn(out), QStringList({ "icon-ic07-128x128.png", "icon-ic11-32x32.png" }));
        QCOMPARE(filesIn(otherFolder), QStringList { "linked.png" });

        const mode_t mask = ::umask(022);
        ::umask(mask);
        const QString fresh = freshFolder("replace-new");
        run = vorlix({ "extract", "-o", fresh, fixture("photo.png"), fixture("icon.icns") });
        EXPECT_EXIT(run, 0);
        QCOMPARE(filesIn(fresh).size(), 3);
        for (const QString &name : filesIn(fresh))
            QCOMPARE(modeOf(QDir(fresh).filePath(name)), mode_t(0666 & ~mask));
    }

    // Names up to the system's limit of 255 bytes are written, new or replaced: the
    // file is never first named longer than its target.
    void extractLongNames()
    {
        const QString out = freshFolder("long-names");
        const QString from = freshFolder("long-source");
        QVERIFY(QDir().mkpath(from));
        // "-ic07-128x128.png" adds 17 bytes to the base name: 255 in all.
        const QString base = QString(238, QLatin1Char('a'));
        const QString source = QDir(from).filePath(base + QStringLiteral(".icns"));
        QVERIFY(QFile::copy(fixture("icon.icns"), source));
        for (const char *force : { "", "--force" }) {
            QStringList arguments { "extract", "-o", out, source };
            if (*force)
                arguments.insert(1, force);
            const Run run = vorlix(arguments);
            EXPECT_EXIT(run, 0);
            QCOMPARE(filesIn(out),
                QStringList({ base + "-ic07-128x128.png", base + "-ic11-32x32.png" }));
        }
        QCOMPARE(QImage(QDir(out).filePath(base + "-ic07-128x128.png")).size(), QSize(128, 128));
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
};

QTEST_GUILESS_MAIN(ToolExtractTest)
#include "tst_toolextract.moc"
