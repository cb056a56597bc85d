// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_TOOLRUN_H
#define VORLIX_TOOLRUN_H

// Running the built vorlix tool as a separate program, and the file helpers its tests
// share.

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QMap>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

struct Run
{
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QString out;
    QString err;
};

// Runs program with arguments and waits for it; a run that does not end within a
// minute is killed and says so in err.
inline Run runProgram(const QString &program, const QStringList &arguments,
    const QString &workingDirectory = QString())
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start();
    Run run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("did not finish: ") + process.errorString();
        return run;
    }
    run.status = process.exitStatus();
    run.code = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

inline Run vorlix(const QStringList &arguments, const QString &workingDirectory = QString())
{
    return runProgram(QStringLiteral(VORLIX_TOOL), arguments, workingDirectory);
}

// The tool once for each list of arguments, as many runs at a time as there are
// processors; the results in the order of the lists.
inline QVector<Run> vorlixEach(const QVector<QStringList> &argumentLists)
{
    QVector<Run> runs(argumentLists.size());
    std::atomic<int> next { 0 };
    const auto work = [&] {
        for (int i = next++; i < argumentLists.size(); i = next++)
            runs[i] = vorlix(argumentLists.at(i));
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < qMax(1, QThread::idealThreadCount()); ++t)
        threads.emplace_back(work);
    for (std::thread &thread : threads)
        thread.join();
    return runs;
}

inline QString describe(const Run &run)
{
    return QStringLiteral("exit %1\n--- stdout\n%2--- stderr\n%3")
        .arg(run.code)
        .arg(run.out, run.err);
}

#define EXPECT_EXIT(run, expected)                                                                 \
    do {                                                                                           \
        QVERIFY2((run).status == QProcess::NormalExit && (run).code == (expected),                 \
            qPrintable(describe(run)));                                                            \
    } while (false)

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The names of the files in folder, hidden ones too, sorted.
inline QStringList filesIn(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    names.sort();
    return names;
}

// The pixels alone, whatever the formats and colour spaces.
inline bool sameColours(const QImage &a, const QImage &b)
{
    QString why;
    return samePixels(a, b, &why);
}

// Every picture of a file by sub-type, as Qt reads them.
QMap<QByteArray, QImage> picturesOf(const QString &path)
{
    QMap<QByteArray, QImage> pictures;
    QImageReader reader(path);
    for (int i = 0; i < reader.imageCount(); ++i) {
        reader.jumpToImage(i);
        const QByteArray type = reader.subType();
        pictures.insert(type, reader.read());
    }
    return pictures;
}

#endif
