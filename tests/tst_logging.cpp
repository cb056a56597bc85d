// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// A program that turns the plugin's logging category off sees none of its warnings,
// however many a damaged file would give: QT_LOGGING_RULES is read when the program
// starts, so this test sets it before its application exists.

#include "handlersupport.h"
#include "icnsfixture.h"

#include <QImageReader>

class LoggingTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { usePluginFromBuildTree(); }

    void rulesSilenceTheCategory()
    {
        // Every block warns: a code outside the pattern, a 32-bit picture of no known
        // group, and a picture whose data the file cuts short.
        QByteArray file = Icns::root({ Icns::block("\x01\x02\x03\x04", Icns::bytes(8)),
            Icns::block("ix32", Icns::bytes(8)), Icns::block("ic07", Icns::png(8, 8)) });
        file.chop(8);
        QBuffer buffer(&file);
        buffer.open(QIODevice::ReadOnly);
        MessageLog log;
        QImageReader reader(&buffer, "icns");
        for (int i = 0; i < 3; ++i) {
            reader.jumpToImage(i);
            reader.read();
        }
        QCOMPARE(log.warnings(), QStringList());
        QVERIFY(!QLoggingCategory("vorlix.icns").isWarningEnabled());
    }
};

int main(int argc, char **argv)
{
    qputenv("QT_LOGGING_RULES", "vorlix.icns.warning=false");
    QCoreApplication app(argc, argv);
    LoggingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_logging.moc"
