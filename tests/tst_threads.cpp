// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// Handlers are reentrant: several threads, each with a QImageReader of its own on a
// different file, read through the plugin at the same time and get exactly what one
// thread alone gets. Run under ThreadSanitizer by scripts/test.sh.

#include "handlersupport.h"
#include "icnsfixture.h"

#include <QDirIterator>
#include <QImageReader>
#include <QTemporaryDir>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Everything a reader gave for one file: each picture's sub-type and image.
struct FileResult
{
    QByteArrayList subTypes;
    QVector<QImage> images;
};

FileResult readFile(const QString &path)
{
    FileResult result;
    QImageReader reader(path, "icns");
    const int count = reader.imageCount();
    for (int i = 0; i < count; ++i) {
        reader.jumpToImage(i);
        result.subTypes.append(reader.subType());
        result.images.append(reader.read());
    }
    return result;
}

void quietMessages(QtMsgType, const QMessageLogContext &, const QString &) { }

} // namespace

class ThreadsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir fixtureDir;
    QStringList files;

private slots:
    void initTestCase()
    {
        usePluginFromBuildTree();
        // Pictures that cannot be read warn; the threads stay quiet.
        qInstallMessageHandler(quietMessages);
        if (haveCorpus()) {
            QDirIterator it(corpusDir(), { QStringLiteral("*.icns") }, QDir::Files);
            while (it.hasNext())
                files.append(it.next());
        } else {
            QVERIFY(fixtureDir.isValid());
            using namespace Icns;
            const QByteArray fixtures[] = {
                root({ block("ICN#", bytes(256)), block("icl4", bytes(512)),
                    block("icl8", bytes(1024)) }),
                root({ toc({ block("ic07", png(128, 128)) }), block("ic07", png(128, 128)) }),
                root({ block("il32", bytes(4096)), block("l8mk", bytes(1024)) }),
                root({ block("ics#", bytes(64)), container("odrp", { block("ics#", bytes(64)) }) }),
                root({ block("icp4", png(16, 16, qRgba(200, 0, 0, 128))), block("ic08", jp2()) }),
                root({ block("icm#", bytes(48)), block("icm8", bytes(192)) }),
            };
            for (const QByteArray &data : fixtures) {
                QFile file(fixtureDir.filePath(QStringLiteral("%1.icns").arg(files.size())));
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(data);
                files.append(file.fileName());
            }
        }
        files.sort();
        QVERIFY(files.size() >= 2);
    }
    void cleanupTestCase() { qInstallMessageHandler(nullptr); }

    // The threads start together on a fresh plugin, each on its own files, and every
    // file is read by two threads in turn; afterwards one thread reads each file alone
    // and the results must match picture for picture.
    void concurrentReadersAgree()
    {
        const int threadCount = 8;
        const int rounds = 2;
        QVector<QVector<FileResult>> results(threadCount);
        std::atomic<int> waiting { threadCount };
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t) {
            threads.emplace_back([&, t] {
                waiting.fetch_sub(1);
                while (waiting.load() > 0)
                    std::this_thread::yield();
                for (int round = 0; round < rounds; ++round)
                    for (int f = (t + round) % threadCount; f < files.size(); f += threadCount)
                        results[t].append(readFile(files.at(f)));
            });
        }
        for (std::thread &thread : threads)
            thread.join();

        QVector<FileResult> expected;
        for (const QString &file : qAsConst(files))
            expected.append(readFile(file));
        int pictures = 0;
        for (const FileResult &file : qAsConst(expected))
            for (const QImage &image : file.images)
                pictures += image.isNull() ? 0 : 1;
        QVERIFY(pictures > 0);

        for (int t = 0; t < threadCount; ++t) {
            int next = 0;
            for (int round = 0; round < rounds; ++round)
                for (int f = (t + round) % threadCount; f < files.size(); f += threadCount) {
                    const FileResult &got = results[t].at(next++);
                    const QString what = QStringLiteral("%1 in thread %2").arg(files.at(f)).arg(t);
                    QVERIFY2(got.subTypes == expected[f].subTypes, qPrintable(what));
                    QVERIFY2(got.images == expected[f].images, qPrintable(what));
                }
        }
    }
};

QTEST_GUILESS_MAIN(ThreadsTest)
#include "tst_threads.moc"
