// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_PICTURE_H
#define VORLIX_PICTURE_H

// The pictures of an index: what each is without decoding it.

#include "index.h"

#include <QImage>
#include <QVariant>

// Whether a block gives a picture its transparency: it holds a mask of 1 or 8 bits a
// pixel.
inline bool servesAsMask(const IconEntry &block)
{
    return (block.flags & IconEntry::HoldsMask) && (block.depth == 1 || block.depth == 8);
}

// The mask block that serves a picture: an 8-bit mask of the same size and container
// for a 24-bit picture, a 1-bit one for the 1, 4 and 8-bit pictures. The picture
// itself when there is none (a picture and its mask may share one block).
const IconEntry &maskFor(const IconIndex &index, const IconEntry &picture);

// Whether the mask block of a classic picture gives it transparency: one of 1 or 8
// bits that is whole. A mask cut short serves no picture.
bool isMasked(const IconIndex &index, const IconEntry &picture);

// The format of a classic (1, 4, 8 or 24-bit) picture as read, with or without a mask.
QImage::Format classicFormat(quint32 depth, bool masked);

// Picture n's size and the format that reading it gives, for QImageReader::size()
// and imageFormat(): pixel pictures answer from the index, compressed streams from
// their own headers. An invalid QVariant where that is not known. The device is
// left where it stood.
QVariant pictureSize(QIODevice *device, const IconIndex &index, int n);
QVariant pictureFormat(QIODevice *device, const IconIndex &index, int n);

// Why a picture cannot be made, as far as its block, its stream's header and the
// limits tell without decoding it. None where they find nothing: a decoder may still
// refuse the stream.
enum class PictureProblem {
    None,
    NoPixels, // a size of 0 in either direction
    TooLarge, // more than MaxImageBytes decoded
    CutShort, // the file holds too little for a picture of its size
    Jpeg2000Unsupported, // a JPEG 2000 stream, in a build without OpenJPEG
    UnsupportedDepth, // a classic picture of a depth other than 1, 4, 8 or 24-bit colour
    UnknownFormat, // a payload of no known kind
};

// A picture's problem, with the size that its block or its stream's header declares
// (which the warnings name; a header may declare more than an int holds).
struct PictureCheck
{
    PictureProblem problem = PictureProblem::None;
    qint64 width = 0;
    qint64 height = 0;
};

// The problem of picture n: the one rule by which reading refuses a picture before
// decoding it, which the tool shows too. The device is left where it stood.
PictureCheck checkPicture(QIODevice *device, const IconIndex &index, int n);
PictureProblem pictureProblem(QIODevice *device, const IconIndex &index, int n);

// Logs the warning that says why the picture of this entry is refused: nothing for
// None, and nothing for Jpeg2000Unsupported, which leaves the stream to Qt's plugins.
void warnProblem(const PictureCheck &check, const IconEntry &entry);

#endif
