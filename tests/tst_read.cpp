// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// The small icon files of read/, made by read/make_read.cpp, read through Qt's image
// reader as any program reads them: picture N of NAME.icns must equal NAME-N.png
// pixel for pixel, and a picture without its PNG must fail to read. They hold one
// file of each kind of payload, so that a tree without the corpus still tests real
// decoding.

#include "buildconfig.h"
#include "testsupport.h"

#include <QDir>
#include <QImageReader>
#include <QtTest>

class ReadTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { usePluginFromBuildTree(); }

    void pictures_data()
    {
        QTest::addColumn<QString>("path");
        const QDir folder(QStringLiteral(VORLIX_READ_DIR));
        const QStringList files = folder.entryList({ "*.icns" }, QDir::Files, QDir::Name);
        QVERIFY(files.size() >= 6);
        for (const QString &name : files)
            QTest::newRow(qPrintable(name)) << folder.filePath(name);
    }
    void pictures()
    {
        QFETCH(QString, path);
        if (path.endsWith(QLatin1String("jpeg2000.icns")) && !DecodesJpeg2000)
            QSKIP("this build decodes no JPEG 2000");
        const QString base = path.chopped(5);
        QImageReader reader(path);
        QCOMPARE(reader.format(), QByteArray("icns"));
        const int count = reader.imageCount();
        int compared = 0;
        for (int i = 0; i < count; ++i) {
            QVERIFY(reader.jumpToImage(i));
            const QImage image = reader.read();
            const QString expectedPath = QStringLiteral("%1-%2.png").arg(base).arg(i);
            if (!QFile::exists(expectedPath)) {
                QVERIFY2(image.isNull(), qPrintable(QStringLiteral("picture %1 read").arg(i)));
                continue;
            }
            QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
            const QImage expected = QImage(expectedPath).convertToFormat(QImage::Format_ARGB32);
            QCOMPARE(image.size(), expected.size());
            QString why;
            QVERIFY2(samePixels(image.convertToFormat(QImage::Format_ARGB32), expected, &why),
                qPrintable(QStringLiteral("picture %1: %2").arg(i).arg(why)));
            ++compared;
        }
        // Every PNG stands for a picture of the file.
        QCOMPARE(QDir(QFileInfo(path).path())
                     .entryList({ QFileInfo(base).fileName() + "-*.png" }, QDir::Files)
                     .size(),
            compared);
    }
};

QTEST_GUILESS_MAIN(ReadTest)
#include "tst_read.moc"
