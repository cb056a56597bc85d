// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// vorlix.thumbnailer as a file manager runs it: the Exec line of the file, with the
// tool found on PATH as TryExec names it and %s, %i and %o filled in, on real-world
// files and on made ones: the thumbnail is the best picture for the size, scaled
// down, never up. Xfce's thumbnail service makes the output file itself, holds it
// open and reads the thumbnail back through that descriptor, so the tool must write
// into the file it is given rather than put a new one in its place.

#include "icnsfixture.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The entries of one group of the .thumbnailer file (a desktop-entry style key file),
// by key.
QMap<QString, QString> thumbnailerGroup(const QString &group)
{
    QMap<QString, QString> entry;
    QFile file(QStringLiteral(VORLIX_THUMBNAILER_FILE));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return entry;
    QString current;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')))
            current = line.mid(1, line.size() - 2);
        const int equals = line.indexOf(QLatin1Char('='));
        if (current == group && equals > 0)
            entry.insert(line.left(equals), line.mid(equals + 1));
    }
    return entry;
}

struct Run
{
    int code = -1;
    QString err;
};

// Runs the Exec line as file managers that read .thumbnailer files run it: split
// at blanks, %s the size, %i the input path, %o the output path, the program looked
// up on PATH.
Run runExecLine(const QString &exec, int size, const QString &in, const QString &out)
{
    QStringList words = exec.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString &word : words) {
        if (word == QLatin1String("%s"))
            word = QString::number(size);
        else if (word == QLatin1String("%i"))
            word = in;
        else if (word == QLatin1String("%o"))
            word = out;
    }
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"),
        QFileInfo(QStringLiteral(VORLIX_TOOL)).absolutePath() + QLatin1Char(':')
            + environment.value(QStringLiteral("PATH")));
    process.setProcessEnvironment(environment);
    const QString program = QStandardPaths::findExecutable(
        words.first(), { QFileInfo(QStringLiteral(VORLIX_TOOL)).absolutePath() });
    process.start(program, words.mid(1));
    Run run;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.code = process.exitCode();
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The size of the thumbnail of a file read through Qt: of the pictures that read and
// lie outside variant containers and nested families (no '-' in the sub-type), the
// smallest that reaches the size on both sides, else the largest, fitted into the
// size without growing. An invalid size when no picture reads.
QSize expectedThumbnailSize(const QString &path, int limit)
{
    QImageReader reader(path, "icns");
    QSize best;
    bool bestReaches = false;
    for (int i = 0; i < reader.imageCount(); ++i) {
        if (!reader.jumpToImage(i) || reader.subType().contains('-'))
            continue;
        QImageReader one(path, "icns");
        one.jumpToImage(i);
        const QSize size = one.read().size();
        if (size.isEmpty())
            continue;
        const bool reaches = size.width() >= limit && size.height() >= limit;
        const qint64 area = qint64(size.width()) * size.height();
        const qint64 bestArea = qint64(best.width()) * best.height();
        if (!best.isValid() || (reaches && !bestReaches)
            || (reaches == bestReaches && (reaches ? area < bestArea : area > bestArea))) {
            best = size;
            bestReaches = reaches;
        }
    }
    if (!best.isValid() || (best.width() <= limit && best.height() <= limit))
        return best;
    return best.scaled(limit, limit, Qt::KeepAspectRatio);
}

} // namespace

class ThumbnailerTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QMap<QString, QString> entry;

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QString();
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        qputenv("QT_PLUGIN_PATH", VORLIX_PLUGIN_ROOT);
        QCoreApplication::addLibraryPath(QStringLiteral(VORLIX_PLUGIN_ROOT));
        entry = thumbnailerGroup(QStringLiteral("Thumbnailer Entry"));
        QVERIFY2(!entry.isEmpty(), VORLIX_THUMBNAILER_FILE);
    }

    void entryKeys()
    {
        QCOMPARE(entry.value("TryExec"), QStringLiteral("vorlix"));
        QCOMPARE(entry.value("Exec"), QStringLiteral("vorlix thumbnail --force -s %s %i %o"));
        QCOMPARE(entry.value("MimeType"), QStringLiteral("image/x-icns;"));
        // Xfce's thumbnail service ranks the thumbnailers of these files below its own
        // gdk-pixbuf thumbnailer (priority 2), unless the file says otherwise.
        QCOMPARE(thumbnailerGroup(QStringLiteral("X-Tumbler Settings")).value("Priority"),
            QStringLiteral("3"));
        QCOMPARE(QFileInfo(QStandardPaths::findExecutable(entry.value("TryExec"),
                               { QFileInfo(QStringLiteral(VORLIX_TOOL)).absolutePath() }))
                     .canonicalFilePath(),
            QFileInfo(QStringLiteral(VORLIX_TOOL)).canonicalFilePath());
    }

    // Made files: the smallest picture that reaches the size, scaled down; the largest
    // one, never scaled up; an oblong one fitted; an existing output replaced.
    void madeFiles_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("size");
        QTest::addColumn<QSize>("thumbnail");
        QTest::addColumn<uint>("colour");
        const QByteArray three = Icns::root({ Icns::block("ic11", Icns::png(32, 32, 0xff102030)),
            Icns::block("ic07", Icns::png(128, 128, 0xff203040)),
            Icns::block("ic08", Icns::png(256, 256, 0xff304050)) });
        QTest::newRow("reaches 100") << three << 100 << QSize(100, 100) << 0xff203040u;
        QTest::newRow("exactly 128") << three << 128 << QSize(128, 128) << 0xff203040u;
        QTest::newRow("never up") << three << 512 << QSize(256, 256) << 0xff304050u;
        QTest::newRow("small") << three << 20 << QSize(20, 20) << 0xff102030u;
        const QByteArray oblong
            = Icns::root({ Icns::block("ic07", Icns::png(300, 100, 0xff405060)) });
        QTest::newRow("oblong") << oblong << 150 << QSize(150, 50) << 0xff405060u;
        // Written as they are, translucent and opaque pictures keep every channel.
        const QByteArray translucent
            = Icns::root({ Icns::block("ic07", Icns::png(128, 128, 0x80405060)) });
        QTest::newRow("translucent") << translucent << 128 << QSize(128, 128) << 0x80405060u;
        QTest::newRow("opaque oblong") << oblong << 300 << QSize(300, 100) << 0xff405060u;
    }
    void madeFiles()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, size);
        QFETCH(QSize, thumbnail);
        QFETCH(uint, colour);
        const QString in = writeFile(QStringLiteral("made.icns"), file);
        const QString out = dir.filePath(QStringLiteral("made.png"));
        QVERIFY(writeFile(QStringLiteral("made.png"), "an older thumbnail") == out);
        const Run run = runExecLine(entry.value("Exec"), size, in, out);
        QCOMPARE(run.code, 0);
        const QImage image(out, "png");
        QCOMPARE(image.size(), thumbnail);
        QCOMPARE(image.pixel(image.width() / 2, image.height() / 2), QRgb(colour));
    }

    // File managers pass the paths as the file system names them, in the locale's
    // encoding: both reach the tool as the same files.
    void localNames()
    {
        const QString name = QStringLiteral("Ic\u00f4ne \u00dcbersicht \u65e5\u672c");
        if (QFile::decodeName(QFile::encodeName(name)) != name)
            QSKIP("the locale's encoding cannot name these files");
        const QString in = writeFile(name + QStringLiteral(".icns"),
            Icns::root({ Icns::block("ic07", Icns::png(128, 128, 0xff203040)) }));
        const QString out = dir.filePath(name + QStringLiteral(".png"));
        const Run run = runExecLine(entry.value("Exec"), 64, in, out);
        QCOMPARE(run.code, 0);
        const QImage image(out, "png");
        QCOMPARE(image.size(), QSize(64, 64));
        QCOMPARE(image.pixel(32, 32), QRgb(0xff203040));
    }

    // A file that gives no thumbnail leaves no output behind.
    void failures_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("not an icon") << QByteArray("hello") << "unsupported image format";
        QTest::newRow("nothing readable") << Icns::root({ Icns::block("ic08", QByteArray(8, 'x')) })
                                          << "has no picture that reads";
    }
    void failures()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, message);
        const QString in = writeFile(QStringLiteral("bad.icns"), file);
        const QString out = dir.filePath(QStringLiteral("bad.png"));
        const Run run = runExecLine(entry.value("Exec"), 128, in, out);
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY(!QFile::exists(out));
    }

    // Every real-world file, as Xfce's thumbnail service asks (the output made empty and
    // held open, the thumbnail read back through it): the 256 px thumbnail is the best
    // picture, fitted.
    void corpus_data()
    {
        QTest::addColumn<QString>("path");
        const QDir corpus(QStringLiteral(VORLIX_CORPUS_DIR));
        // Qt Test refuses a test whose table has no rows.
        if (!corpus.exists())
            QSKIP("no corpus folder");
        for (const QString &name : corpus.entryList({ "*.icns" }, QDir::Files, QDir::Name))
            QTest::newRow(qPrintable(name)) << corpus.filePath(name);
    }
    void corpus()
    {
        QFETCH(QString, path);
        QFile held(dir.filePath(QFileInfo(path).completeBaseName() + ".png"));
        QVERIFY(held.open(QIODevice::ReadWrite | QIODevice::Truncate));
        const Run run = runExecLine(entry.value("Exec"), 256, path, held.fileName());
        const QSize expected = expectedThumbnailSize(path, 256);
        if (!expected.isValid()) {
            QCOMPARE(run.code, 1);
            return;
        }
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QVERIFY(held.seek(0));
        QCOMPARE(QImage::fromData(held.readAll(), "png").size(), expected);
    }

    // Like every command, the tool replaces no file unless told to; told to, it writes
    // into the file that is there, which a reader holding it open then sees whole.
    void existingOutput()
    {
        const QString in = writeFile(QStringLiteral("exists.icns"),
            Icns::root({ Icns::block("ic07", Icns::png(128, 128, 0xff203040)) }));
        const QString out = writeFile(QStringLiteral("exists.png"), "an older thumbnail");
        QProcess refused;
        refused.start(QStringLiteral(VORLIX_TOOL), { "thumbnail", in, out });
        QVERIFY(refused.waitForFinished(60000));
        QCOMPARE(refused.exitCode(), 1);
        QVERIFY(refused.readAllStandardError().contains("use --force"));
        QFile held(out);
        QVERIFY(held.open(QIODevice::ReadOnly));
        QCOMPARE(held.readAll(), QByteArray("an older thumbnail"));
        QCOMPARE(runExecLine(entry.value("Exec"), 64, in, out).code, 0);
        QVERIFY(held.seek(0));
        const QImage image = QImage::fromData(held.readAll(), "png");
        QCOMPARE(image.size(), QSize(64, 64));
        QCOMPARE(image.pixel(32, 32), QRgb(0xff203040));
    }

    // The 128 px picture of IDLE's classic icon, not its 16 px silhouette, and as it is.
    void classicIconAsItIs()
    {
        const QString path = QStringLiteral(VORLIX_CORPUS_DIR "/classic-python-idle.icns");
        if (!QFile::exists(path))
            QSKIP("no corpus folder");
        const QString out = dir.filePath(QStringLiteral("idle.png"));
        QCOMPARE(runExecLine(entry.value("Exec"), 256, path, out).code, 0);
        QImageReader reader(path);
        QVERIFY(reader.jumpToImage(6));
        QCOMPARE(reader.subType(), QByteArray("it32"));
        const QImage it32 = reader.read().convertToFormat(QImage::Format_ARGB32);
        const QImage thumbnail = QImage(out, "png").convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(thumbnail.size(), QSize(128, 128));
        QCOMPARE(thumbnail, it32);
    }
};

QTEST_GUILESS_MAIN(ThumbnailerTest)
#include "tst_thumbnailer.moc"
