// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// Decoding speed: the classic pictures of a full icon family, and a 1024x1024 PNG
// through the plugin against Qt's own PNG decoding of the same bytes.
//   ./bench/bench_decode            (wall time)
//   ./bench/bench_decode -tickcounter

#include "benchsupport.h"
#include "handlersupport.h"
#include "icnsfixture.h"

#include <QFile>
#include <QImageReader>

namespace {

const char FamilyFile[] = "classic-python-idle.icns";

} // namespace

class DecodeBench : public QObject
{
    Q_OBJECT

    QByteArray family;
    QByteArray png;
    QByteArray pngIcns;

private slots:
    void initTestCase()
    {
        usePluginFromBuildTree();
        QFile file(corpusDir() + QLatin1Char('/') + FamilyFile);
        if (file.open(QIODevice::ReadOnly))
            family = file.readAll();
        png = detailedPng();
        pngIcns = Icns::root({ Icns::toc({ Icns::block("ic10", png) }), Icns::block("ic10", png) });
    }

    // One picture type, or every picture of the family ("all"), each read by a fresh
    // handler over the file's bytes in memory; the index is made once, outside the loop.
    void classicFamily_data()
    {
        QTest::addColumn<QByteArray>("type");
        for (const char *type : { "it32", "ih32", "il32", "is32", "ich#", "ICN#", "ics#", "all" })
            QTest::newRow(type) << QByteArray(type);
    }

    void classicFamily()
    {
        if (family.isEmpty())
            QSKIP("no corpus file");
        QFETCH(QByteArray, type);
        BufferHandler h(family);
        QVector<int> pictures;
        for (int i = 0; i < h.handler.imageCount(); ++i) {
            h.handler.jumpToImage(i);
            if (type == "all" || h.handler.option(QImageIOHandler::SubType).toByteArray() == type)
                pictures.append(i);
        }
        QVERIFY(!pictures.isEmpty());
        QImage image;
        QBENCHMARK
        {
            for (int i : pictures) {
                h.handler.jumpToImage(i);
                h.handler.read(&image);
            }
        }
        QVERIFY(!image.isNull());
    }

    void png1024_data()
    {
        QTest::addColumn<bool>("throughPlugin");
        QTest::newRow("QImage::fromData") << false;
        QTest::newRow("QImageReader, icns plugin") << true;
    }

    void png1024()
    {
        QFETCH(bool, throughPlugin);
        QImage image;
        if (throughPlugin) {
            QBENCHMARK
            {
                QBuffer buffer(&pngIcns);
                buffer.open(QIODevice::ReadOnly);
                QImageReader reader(&buffer, "icns");
                image = reader.read();
            }
        } else {
            QBENCHMARK
            {
                image = QImage::fromData(png);
            }
        }
        QCOMPARE(image.size(), QSize(1024, 1024));
    }
};

QTEST_GUILESS_MAIN(DecodeBench)
#include "bench_decode.moc"
