// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_PICKER_H
#define VORLIX_PICKER_H

// Which picture of a file best serves a wanted size: for programs that say what size
// they want (QImageReader::setScaledSize) and for the thumbnailers, which all follow
// the same rule.

#include "index.h"

#include <QImage>
#include <QSize>
#include <QVector>

class QIODevice;

// The picture of `pictures` (a file's, in file order) that best serves a picture of
// `wanted` size. Only pictures at the top level count, outside variant containers
// and nested families, and only those whose size is known (a valid sizes[i]): of
// these the smallest whose width and height both reach the wanted ones, else the
// largest. Pictures of the same size go to the deeper one (24-bit colour, PNG, JPEG
// 2000 and ARGB before 8-bit, 8 before 4 and 4 before 1-bit), then to the one drawn
// for that many pixels (@1x, slotchoice.h: "il32" before "ic11"), then to the earlier
// one. -1 when no picture counts.
int pickPicture(
    const QVector<IconEntry> &pictures, const QVector<QSize> &sizes, const QSize &wanted);

// The picture of the index that best serves `wanted`, by the rule above, among those
// this build can read (whose format is known) and that are whole (not cut short). The device is
// left where it stood.
int bestPicture(QIODevice *device, const IconIndex &index, const QSize &wanted);

// A picture scaled smoothly to exactly `size`. The colours are weighted by their alpha
// as they are mixed, so that transparent pixels lend their colour to no neighbour:
// the result of an alpha picture is premultiplied, as QImageReader's own scaling
// gives it. A picture already of that size comes back as it is.
QImage scaledPicture(const QImage &picture, const QSize &size);

// What a thumbnail of at most limit x limit pixels is made from: the picture of the
// file on the device that bestPicture() chooses for that size, and the size to read it
// at (QImageReader::setScaledSize(), the handler's ScaledSize), at which the plugin
// decodes a large JPEG 2000 picture at a lower resolution. picture is -1 where the
// device holds no picture that reads; size is invalid where the picture's size is not
// known before decoding. The device is left where the scan left it.
struct ThumbnailSource
{
    int picture = -1;
    QSize size;
};
ThumbnailSource thumbnailSource(QIODevice *device, int limit);

// The size a picture is shown at in a box: within it, the picture's aspect kept, and
// never larger than the picture itself (as Qt's icon engine draws its pixmaps).
QSize fittedSize(const QSize &picture, const QSize &box);

// The size of a thumbnail of a picture: fitted into limit x limit.
QSize thumbnailSize(const QSize &picture, int limit);

#endif
