// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// The KDE thumbnailer through its real host: KIO::PreviewJob, as Dolphin runs it,
// with its thumbnail worker in a process of its own, the plugin found from the build
// tree through QT_PLUGIN_PATH, and a cache and settings of the test's own. For every
// real-world file the 256 px thumbnail is the icon's best picture scaled, which the
// generic image thumbnailer does not give.

#include "picker.h"

#include <KFileItem>
#include <KIO/PreviewJob>
#include <KPluginMetaData>
#include <KProtocolInfo>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImageReader>
#include <QPixmap>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Preview
{
    bool made = false;
    QImage image;
};

// One file's preview through a PreviewJob with the given plugins. Dolphin passes the
// plugins of the "Plugins" entry of its "PreviewSettings", which a user who never
// changed them does not have: then KIO::PreviewJob::defaultPlugins().
// Cached is what Dolphin asks for: the thumbnail is kept in the thumbnail cache, and
// a later job for the same file reads it from there, whatever its plugins.
Preview preview(const QString &path, int side,
    const QStringList &plugins = KIO::PreviewJob::defaultPlugins(), bool cached = true)
{
    KFileItem item(QUrl::fromLocalFile(path));
    auto *job = new KIO::PreviewJob(KFileItemList { item }, QSize(side, side), &plugins);
    job->setIgnoreMaximumSize(true);
    if (!cached)
        job->setScaleType(KIO::PreviewJob::Scaled);
    Preview result;
    QObject::connect(
        job, &KIO::PreviewJob::gotPreview, [&result](const KFileItem &, const QPixmap &pixmap) {
            result.made = true;
            result.image = pixmap.toImage();
        });
    QEventLoop loop;
    QObject::connect(job, &KJob::result, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    job->start();
    loop.exec();
    return result;
}

// The thumbnail the plugin must give: the library's choice for the size, read here
// through the image plugin from the same file at the size it fits into.
QImage expectedThumbnail(const QString &path, int side)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const ThumbnailSource source = thumbnailSource(&file, side);
    QImageReader reader(path, "icns");
    if (!reader.jumpToImage(source.picture))
        return {};
    reader.setScaledSize(source.size);
    const QImage picture = reader.read();
    return scaledPicture(picture, thumbnailSize(picture.size(), side))
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QString corpusFile(const char *name)
{
    return QStringLiteral(VORLIX_CORPUS_DIR "/") + QLatin1String(name);
}

} // namespace

class KioThumbnailTest : public QObject
{
    Q_OBJECT

private slots:
    // The thumbnail worker comes with KIO's extras (Debian: kio-extras), not with its
    // development files.
    void initTestCase()
    {
        if (!KProtocolInfo::isKnownProtocol(QStringLiteral("thumbnail")))
            QSKIP("no KIO thumbnail worker (kio-extras)");
    }

    // A user gets the plugin without changing any setting: it is among the default
    // plugins, and the one for its MIME type.
    void amongTheDefaultPlugins()
    {
        QVERIFY(KIO::PreviewJob::defaultPlugins().contains(QStringLiteral("vorlixthumbnail")));
        bool found = false;
        for (const KPluginMetaData &plugin : KIO::PreviewJob::availableThumbnailerPlugins())
            if (plugin.pluginId() == QLatin1String("vorlixthumbnail")) {
                found = true;
                QCOMPARE(plugin.mimeTypes(), QStringList { "image/x-icns" });
                QVERIFY2(plugin.fileName().startsWith(QStringLiteral(VORLIX_PLUGIN_ROOT)),
                    qPrintable(plugin.fileName()));
            }
        QVERIFY(found);
    }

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
        const QImage expected = expectedThumbnail(path, 256);
        const Preview got = preview(path, 256);
        if (expected.isNull()) {
            QVERIFY(!got.made);
            return;
        }
        QVERIFY(got.made);
        QCOMPARE(got.image.size(), expected.size());
        // Compared as the pixmap holds them, premultiplied: the straight form of a
        // premultiplied pixel under low alpha is not exact.
        QCOMPARE(got.image.convertToFormat(QImage::Format_ARGB32_Premultiplied), expected);
    }

    // IDLE's classic icon: the 128 px picture of it32, not the 16 px silhouette that
    // comes first, and not enlarged; the generic image thumbnailer, asked alone,
    // gives another picture.
    void classicIconFromIt32()
    {
        const QString path = corpusFile("classic-python-idle.icns");
        if (!QFile::exists(path))
            QSKIP("no corpus folder");
        const Preview ours = preview(path, 256, KIO::PreviewJob::defaultPlugins(), false);
        QVERIFY(ours.made);
        QCOMPARE(ours.image.size(), QSize(128, 128));
        const Preview other = preview(path, 256, { QStringLiteral("imagethumbnail") }, false);
        QVERIFY(!other.made || other.image.size() != ours.image.size());
    }
};

int main(int argc, char **argv)
{
    // The worker inherits the environment: the plugins of the build tree, no display,
    // and a cache and settings in a folder of the test's own, so that no thumbnail
    // made earlier and no user setting takes part. KDE_FORK_SLAVES starts the worker
    // without a session's launcher.
    QTemporaryDir home;
    qputenv("QT_PLUGIN_PATH", VORLIX_PLUGIN_ROOT);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath("cache")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    qputenv("KDE_FORK_SLAVES", "1");
    QApplication app(argc, argv);
    KioThumbnailTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kiothumbnail.moc"
