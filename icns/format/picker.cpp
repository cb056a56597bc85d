// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// The choice of the picture for a wanted size, and the thumbnails made with it.

#include "picker.h"

#include "picture.h"
#include "slotchoice.h"

#include <QIODevice>

namespace {

// How deep a picture's colours are: the pictures in full colour (24-bit colour, PNG,
// JPEG 2000, ARGB) count as 32, the indexed ones by their depth.
quint32 colourDepth(const IconEntry &entry)
{
    switch (entry.dataFormat) {
    case IconEntry::FormatPng:
    case IconEntry::FormatJpeg2000:
    case IconEntry::FormatArgb:
        return 32;
    default:
        return entry.depth;
    }
}

qint64 area(const QSize &size)
{
    return qint64(size.width()) * size.height();
}

} // namespace

int pickPicture(
    const QVector<IconEntry> &pictures, const QVector<QSize> &sizes, const QSize &wanted)
{
    int best = -1;
    bool bestReaches = false;
    for (int i = 0; i < pictures.size() && i < sizes.size(); ++i) {
        const QSize &size = sizes.at(i);
        if (pictures.at(i).variant != 0 || !size.isValid() || size.isEmpty())
            continue;
        const bool reaches = size.width() >= wanted.width() && size.height() >= wanted.height();
        if (best < 0) {
            best = i;
            bestReaches = reaches;
            continue;
        }
        const qint64 a = area(size), b = area(sizes.at(best));
        bool better;
        if (reaches != bestReaches)
            better = reaches;
        else if (a != b)
            better = reaches ? a < b : a > b;
        else if (colourDepth(pictures.at(i)) != colourDepth(pictures.at(best)))
            better = colourDepth(pictures.at(i)) > colourDepth(pictures.at(best));
        else
            better = drawnScale(pictures.at(i).ostype) < drawnScale(pictures.at(best).ostype);
        if (better) {
            best = i;
            bestReaches = reaches;
        }
    }
    return best;
}

int bestPicture(QIODevice *device, const IconIndex &index, const QSize &wanted)
{
    // The sizes come from the index and the streams' headers. Whether this build reads
    // a picture is asked of the one that wins alone: since the rule orders the
    // pictures strictly, passing over one that does not read and choosing again gives
    // the choice among those that do.
    QVector<QSize> sizes(index.icons.size());
    for (int i = 0; i < index.icons.size(); ++i)
        if (index.icons.at(i).variant == 0 && !index.icons.at(i).cutShort)
            sizes[i] = pictureSize(device, index, i).toSize();
    for (;;) {
        const int best = pickPicture(index.icons, sizes, wanted);
        if (best < 0 || pictureFormat(device, index, best).isValid())
            return best;
        sizes[best] = QSize();
    }
}

ThumbnailSource thumbnailSource(QIODevice *device, int limit)
{
    ThumbnailSource source;
    IconIndex index;
    if (limit <= 0 || !scanIcns(device, &index))
        return source;
    source.picture = bestPicture(device, index, QSize(limit, limit));
    if (source.picture >= 0)
        source.size = thumbnailSize(pictureSize(device, index, source.picture).toSize(), limit);
    return source;
}

QImage scaledPicture(const QImage &picture, const QSize &size)
{
    if (picture.isNull() || picture.size() == size)
        return picture;
    // Qt's smooth scaling mixes premultiplied pixels, converting pictures with alpha
    // to that form first.
    const QImage source = picture.hasAlphaChannel()
        ? picture.convertToFormat(QImage::Format_ARGB32_Premultiplied)
        : picture;
    return source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QSize fittedSize(const QSize &picture, const QSize &box)
{
    if (picture.width() <= box.width() && picture.height() <= box.height())
        return picture;
    const QSize fitted = picture.scaled(box, Qt::KeepAspectRatio);
    return QSize(qMax(1, fitted.width()), qMax(1, fitted.height()));
}

QSize thumbnailSize(const QSize &picture, int limit)
{
    return fittedSize(picture, QSize(limit, limit));
}
