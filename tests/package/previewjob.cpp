// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// previewjob FILE SIZE: asks KDE for a preview of FILE as Dolphin does (KIO's
// PreviewJob with the default plugins) and prints the preview's size and the file of
// the thumbnailer that KDE has for Apple icons. Nothing here points at a build: KIO
// finds its plugins as it finds installed ones.

#include <KFileItem>
#include <KIO/PreviewJob>
#include <KPluginMetaData>

#include <QApplication>
#include <QEventLoop>
#include <QPixmap>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "previewjob: usage: previewjob FILE SIZE\n");
        return 2;
    }
    for (const KPluginMetaData &plugin : KIO::PreviewJob::availableThumbnailerPlugins())
        if (plugin.mimeTypes().contains(QStringLiteral("image/x-icns")))
            std::printf("thumbnailer %s\n", qPrintable(plugin.fileName()));

    const int side = QString::fromLocal8Bit(argv[2]).toInt();
    const QStringList plugins = KIO::PreviewJob::defaultPlugins();
    auto *job = new KIO::PreviewJob(
        KFileItemList { KFileItem(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1]))) },
        QSize(side, side), &plugins);
    job->setIgnoreMaximumSize(true);
    int status = 1;
    QObject::connect(
        job, &KIO::PreviewJob::gotPreview, [&status](const KFileItem &, const QPixmap &p) {
            std::printf("preview %dx%d\n", p.width(), p.height());
            status = 0;
        });
    QEventLoop loop;
    QObject::connect(job, &KJob::result, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    job->start();
    loop.exec();
    if (status != 0)
        std::fprintf(stderr, "previewjob: no preview\n");
    return status;
}
