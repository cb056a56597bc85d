// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// A thumbnail decoded here, for the KDE thumbnailer. It lives apart from the choice of
// the picture (picker.cpp), which the tool uses too: the tool decodes through Qt's
// reader and so must not link the decoders this file pulls in.

#include "picker.h"

#include "picture.h"

#include <QIODevice>

QImage icnsThumbnail(QIODevice *device, int limit)
{
    if (limit <= 0 || !device || !device->isReadable() || device->isSequential()
        || device->peek(4) != "icns")
        return {};
    IconIndex index;
    if (!scanIcns(device, &index))
        return {};
    const int n = bestPicture(device, index, QSize(limit, limit));
    QImage picture;
    if (n < 0 || !readPicture(device, index, n, &picture) || picture.isNull())
        return {};
    return scaledPicture(picture, thumbnailSize(picture.size(), limit));
}
