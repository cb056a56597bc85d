// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// Every command that writes a file, made to fail while it writes: the file it would
// replace stays byte for byte as it was, and nothing else is left in its folder.
// thumbnail writes into its output itself, for the file managers that hold it open:
// a failed write leaves that file empty, never a part of a picture.

#include "icnsfixture.h"
#include "toolrun.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// Noise compresses badly, so that every file written here is several kilobytes long
// and a write cut short by a file size limit is cut in the middle.
QByteArray noisePng(int side, quint32 seed)
{
    QImage image(side, side, QImage::Format_ARGB32);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            seed = seed * 1103515245u + 12345u;
            image.setPixel(x, y, qRgba(seed >> 24, seed >> 16, seed >> 8, 255));
        }
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return out;
}

enum Failure { NoFailure, ReadOnlyFolder, FullDevice, Interrupted };

} // namespace

Q_DECLARE_METATYPE(Failure)

class ToolWritesTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        using namespace Icns;
        QVERIFY(writeFile(dir.filePath("icon.icns"),
            root({ block("ic07", noisePng(128, 1)), block("ic11", noisePng(32, 2)) })));
        QVERIFY(writeFile(dir.filePath("picture256.png"), noisePng(256, 3)));
    }

    void failedWrites_data()
    {
        QTest::addColumn<QStringList>("arguments"); // %T stands for the target folder
        QTest::addColumn<QString>("existing"); // the file in it that a run replaces
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<bool>("inPlace");

        const QString icon = dir.filePath("icon.icns");
        const QString picture = dir.filePath("picture256.png");
        const struct
        {
            const char *name;
            QStringList arguments;
            const char *existing;
            bool inPlace;
        } commands[] = {
            { "convert", { "convert", "--force", icon, "%T/out.icns" }, "out.icns", false },
            { "extract", { "extract", "--force", "-o", "%T", icon }, "icon-ic07-128x128.png",
                false },
            { "sheet", { "sheet", "--force", icon, "%T/sheet.png" }, "sheet.png", false },
            { "pack", { "pack", "--force", "-o", "%T/app.icns", picture }, "app.icns", false },
            { "iconset", { "iconset", "--force", "-o", "%T", icon }, "icon_128x128.png", false },
            { "thumbnail", { "thumbnail", "--force", "--size", "128", icon, "-o", "%T/thumb.png" },
                "thumb.png", true },
        };
        const struct
        {
            const char *name;
            Failure failure;
        } failures[] = { { "no failure", NoFailure }, { "read-only folder", ReadOnlyFolder },
            { "full device", FullDevice }, { "interrupted", Interrupted } };
        for (const auto &command : commands)
            for (const auto &failure : failures)
                QTest::addRow("%s, %s", command.name, failure.name)
                    << command.arguments << QString::fromLatin1(command.existing) << failure.failure
                    << command.inPlace;
    }

    void failedWrites()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, existing);
        QFETCH(Failure, failure);
        QFETCH(bool, inPlace);
        if (failure == ReadOnlyFolder && geteuid() == 0)
            QSKIP("root writes into read-only folders");

        const QString target
            = dir.filePath(QStringLiteral("target-%1").arg(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(target));
        const QString existingPath = QDir(target).filePath(existing);
        const QByteArray mine("the user's own file, kept unless replaced in full");
        QVERIFY(writeFile(existingPath, mine));
        arguments.replaceInStrings(QStringLiteral("%T"), target);

        Run run;
        if (failure == ReadOnlyFolder) {
            QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::ExeOwner));
            run = vorlix(arguments);
            QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        } else {
            // A file size limit of 512 bytes: writing past it fails with EFBIG where the
            // signal it raises is ignored (a full device, as the tool sees it), and kills
            // the tool in the middle of the write otherwise.
            QString script = QStringLiteral("ulimit -f 1; exec \"$0\" \"$@\"");
            if (failure == FullDevice)
                script.prepend(QStringLiteral("trap '' XFSZ; "));
            if (failure == NoFailure)
                script = QStringLiteral("exec \"$0\" \"$@\"");
            run = runProgram(QStringLiteral("sh"),
                QStringList { QStringLiteral("-c"), script, QStringLiteral(VORLIX_TOOL) }
                    + arguments);
        }

        if (failure == NoFailure) {
            EXPECT_EXIT(run, 0);
            QVERIFY(readFile(existingPath) != mine);
            return;
        }
        if (failure == Interrupted) {
            QVERIFY2(run.status == QProcess::CrashExit, qPrintable(describe(run)));
        } else {
            EXPECT_EXIT(run, 1);
            QVERIFY2(run.err.contains(QStringLiteral("vorlix: %1/").arg(target)),
                qPrintable(describe(run)));
            // The reason is the system's, not a placeholder of Qt's.
            const QString reason
                = QString::fromLocal8Bit(std::strerror(failure == FullDevice ? EFBIG : EACCES));
            QVERIFY2(run.err.contains(QStringLiteral("not written: ")), qPrintable(describe(run)));
            QVERIFY2(run.err.contains(reason), qPrintable(describe(run)));
            QVERIFY2(!run.err.contains(QStringLiteral("Unknown error")), qPrintable(describe(run)));
        }
        // A write in place that the system refused leaves the file empty; one killed in
        // the middle leaves what it wrote, which the caller, told of the crash, drops.
        if (!inPlace)
            QCOMPARE(readFile(existingPath), mine);
        else if (failure == FullDevice)
            QCOMPARE(readFile(existingPath), QByteArray());
        QVERIFY2(filesIn(target) == QStringList { existing },
            qPrintable(filesIn(target).join(" ") + "\n" + describe(run)));
    }
};

QTEST_GUILESS_MAIN(ToolWritesTest)
#include "tst_toolwrites.moc"
