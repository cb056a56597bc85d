// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// The vorlix tool as a whole: what it links, its usage texts and its words for the
// failures every command shares.

#include "toolfixture.h"

class ToolTest : public ToolFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { writeFixtures(); }

    // The tool reads pictures through the plugin and links the format library only:
    // no handler in it, and no JPEG 2000 codec.
    void linksTheLibraryOnly()
    {
        const Run symbols = runProgram("nm", { "-C", VORLIX_TOOL });
        EXPECT_EXIT(symbols, 0);
        // This check gives the next two their meaning: for a program stripped of its symbols nm
        // lists nothing, and a test for missing names alone would pass.
        QVERIFY(symbols.out.contains("scanIcns"));
        QVERIFY(!symbols.out.contains("VorlixHandler"));
        QVERIFY(!symbols.out.contains("opj_"));
        // ldd also lists libraries that come in through other libraries, which the program's own
        // symbols would not show.
        const Run libraries = runProgram("ldd", { VORLIX_TOOL });
        EXPECT_EXIT(libraries, 0);
        QVERIFY2(!libraries.out.contains("libopenjp2"), qPrintable(libraries.out));
    }

    // The commands that load the tool's own plugin themselves find it where an
    // application would: without /proc (a chroot or a sandbox), from how the tool was
    // started; and in the tool's own folder, which is on an application's plugin path.
    void findsItsPlugin()
    {
        const QStringList withoutProc { "-m", "sh", "-c", "umount -l /proc && exec \"$0\" \"$@\"" };
        const Run probe = runProgram("unshare", withoutProc + QStringList { "true" });
        const QString out = freshFolder("plugin-found");
        QVERIFY(QDir().mkpath(out));
        const QString thumbnail = QDir(out).filePath("thumbnail.png");
#ifdef VORLIX_SANITIZED
        // The sanitizers' runtime finds its options, and the threads LeakSanitizer stops,
        // under /proc: a sanitizer build cannot run without it.
        const bool runsWithoutProc = false;
#else
        const bool runsWithoutProc = true;
#endif
        if (runsWithoutProc && probe.status == QProcess::NormalExit && probe.code == 0) {
            Run run = runProgram("unshare",
                withoutProc
                    + QStringList { VORLIX_TOOL, "extract", "-o", out, fixture("icon.icns") });
            EXPECT_EXIT(run, 0);
            QCOMPARE(filesIn(out), QStringList({ "icon-ic07-128x128.png", "icon-ic11-32x32.png" }));
            run = runProgram("unshare",
                withoutProc
                    + QStringList { VORLIX_TOOL, "thumbnail", fixture("icon.icns"), thumbnail });
            EXPECT_EXIT(run, 0);
            QCOMPARE(QImage(thumbnail).size(), QSize(128, 128));
        } else {
            qInfo("/proc stays: no private mount namespace here (unshare -m needs root), or a "
                  "sanitizer build");
        }

        const QString bin = freshFolder("plugin-beside");
        QVERIFY(QDir().mkpath(bin + "/imageformats"));
        QVERIFY(QFile::copy(VORLIX_TOOL, bin + "/vorlix"));
        QVERIFY(QFile::setPermissions(bin + "/vorlix", QFile::ReadOwner | QFile::ExeOwner));
        QVERIFY(
            QFile::copy(QStringLiteral(VORLIX_PLUGIN_ROOT "/imageformats/" VORLIX_PLUGIN_FILE_NAME),
                bin + "/imageformats/" VORLIX_PLUGIN_FILE_NAME));
        QFile::remove(thumbnail);
        const Run run
            = runProgram(bin + "/vorlix", { "thumbnail", fixture("icon.icns"), thumbnail });
        EXPECT_EXIT(run, 0);
        QCOMPARE(QImage(thumbnail).size(), QSize(128, 128));
    }

    // Qt still logs while it unloads plugins, after the tool is done: those messages
    // go out through Qt's own handler again, and the tool ends normally.
    void messagesAfterTheRun()
    {
        // The shell takes the argument after its script as $0 and the rest as $@, so "$0" is the
        // tool and "$@" is info with the file. exec replaces the shell with the tool, so the exit
        // status is the tool's own. The variable turns on Qt's plugin messages for this one
        // process.
        const Run run = runProgram("sh",
            { "-c", "QT_DEBUG_PLUGINS=1 exec \"$0\" \"$@\"", VORLIX_TOOL, "info",
                fixture("icon.icns") });
        EXPECT_EXIT(run, 0);
        // Shows that debug messages did flow and were put in the tool's words during the run.
        // Without it the test would also pass with no message logged, and would say nothing about
        // those that come at unloading.
        QVERIFY2(run.err.contains("vorlix: debug: "), qPrintable(run.err));
    }

    // Each row gives the arguments, the exit code and a text. The text may stand anywhere in the
    // output of a help row but must begin stderr in an error row, so error texts have to start at
    // "vorlix".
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
        // The line break at the end pins the whole first line, so nothing may follow the option's
        // name. Rows without one check just the start of the message.
        QTest::newRow("unknown option") << QStringList { "info", "--bogus", "a.icns" } << 2
                                        << "vorlix info: unknown option '--bogus'\n";
        // One argument with two short options must be reported as two, each with its own dash, and
        // the message turns to the plural.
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
        // Holds for any version whose first number is 0; a release numbered 1 needs a new text
        // here.
        QTest::newRow("version") << QStringList { "--version" } << 0 << "vorlix 0.";
        // qVersion() is the Qt that this test process runs on, so the row also expects the tool to
        // be running on that same Qt.
        QTest::newRow("version names Qt") << QStringList { "--version" } << 0
                                          << QStringLiteral("running on Qt %1").arg(qVersion());
        QTest::newRow("pack without sources")
            << QStringList { "pack" } << 2 << "vorlix pack: no file given";
        QTest::newRow("iconset with two files") << QStringList { "iconset", "a.icns", "b.icns" }
                                                << 2 << "vorlix iconset: too many files";
        // Three rows for each command. In the last, -h stands between two file names that are not
        // in the folder: exit code 0 and an empty stderr mean that help wins before any file is
        // opened.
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

        // Runs in the temporary folder, because some rows name files without a path; anything
        // written by mistake would land there and be removed with it.
        const Run run = vorlix(arguments, dir.path());
        EXPECT_EXIT(run, exitCode);
        if (exitCode == 0) {
            QVERIFY2(run.out.contains(expected), qPrintable(describe(run)));
            QVERIFY2(run.err.isEmpty(), qPrintable(describe(run)));
        } else {
            QVERIFY2(run.out.isEmpty(), qPrintable(describe(run)));
            QVERIFY2(run.err.startsWith(expected), qPrintable(describe(run)));
            const QStringList lines = run.err.split('\n', Qt::SkipEmptyParts);
            // One line for the message and one for the hint. A stray warning from Qt or from a
            // plugin would make a third and fail the test.
            QCOMPARE(lines.size(), 2);
            QVERIFY2(lines.last().startsWith("Try 'vorlix "), qPrintable(describe(run)));
        }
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
};

// Runs on a QCoreApplication, so no display is needed; QImage and QImageReader work without a GUI
// application.
QTEST_GUILESS_MAIN(ToolTest)
#include "tst_tool.moc"
