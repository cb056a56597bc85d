// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_DECODE_H
#define VORLIX_DECODE_H

// Reading the pictures of an index (picture.h tells what each is without decoding it).

#include "index.h"

#include <QImage>

class QIODevice;

// Decodes picture n, with its mask where it has one. False with *image untouched
// when there is no such picture or the device cannot get to its payload; otherwise
// *image is the result, null (with the warning that says why) when it cannot be
// made. The device is left after the bytes the decoder took.
//
// A caller that scales the picture to a size says so in scaledTo: a JPEG 2000 picture
// of four times that size or more then comes scaled to it already, decoded at a lower
// resolution of its stream (decodeJpeg2000ForSize); any other picture comes whole.
bool readPicture(QIODevice *device, const IconIndex &index, int n, QImage *image,
    const QSize &scaledTo = QSize());

#endif
