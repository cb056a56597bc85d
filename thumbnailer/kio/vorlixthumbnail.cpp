// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// The KDE thumbnailer for Apple icons: a KIO thumbnail plugin (the thumbnail worker
// that KIO::PreviewJob runs loads it) that gives the picture of the icon that best
// serves the size asked for, scaled down to it and never up beyond the largest
// picture, by the same rule as vorlix thumbnail. The picture is chosen from the file's
// index and read through the installed image plugin, as every Qt program reads it.

#include "picker.h"

#include <KIO/ThumbnailCreator>
#include <KPluginFactory>

#include <QFile>
#include <QImageReader>

class VorlixThumbnailCreator : public KIO::ThumbnailCreator
{
    Q_OBJECT

public:
    VorlixThumbnailCreator(QObject *parent, const QVariantList &arguments)
        : KIO::ThumbnailCreator(parent, arguments)
    { }

    KIO::ThumbnailResult create(const KIO::ThumbnailRequest &request) override
    {
        // The worker hands local paths; other URLs it has copied to a local file.
        QFile file(request.url().toLocalFile());
        if (!file.open(QIODevice::ReadOnly))
            return KIO::ThumbnailResult::fail();
        const QSize target = request.targetSize();
        const QImage image = thumbnail(&file, qMax(target.width(), target.height()));
        return image.isNull() ? KIO::ThumbnailResult::fail() : KIO::ThumbnailResult::pass(image);
    }

private:
    static QImage thumbnail(QFile *file, int limit)
    {
        if (limit <= 0 || file->peek(4) != "icns")
            return {};
        const ThumbnailSource source = thumbnailSource(file, limit);
        if (source.picture < 0 || !file->seek(0))
            return {};
        QImageReader reader(file, "icns");
        if (!reader.jumpToImage(source.picture))
            return {};
        // Told the size, the plugin decodes a large JPEG 2000 picture at a lower
        // resolution; every other picture it scales as below.
        if (source.size.isValid())
            reader.setScaledSize(source.size);
        const QImage picture = reader.read();
        return scaledPicture(picture, thumbnailSize(picture.size(), limit));
    }
};

K_PLUGIN_CLASS_WITH_JSON(VorlixThumbnailCreator, "vorlixthumbnail.json")

#include "vorlixthumbnail.moc"
