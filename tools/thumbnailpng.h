// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_THUMBNAILPNG_H
#define VORLIX_THUMBNAILPNG_H

#include <QByteArray>

class QImage;

// The picture as the smallest PNG stream that a thumbnail needs, made fast: 8-bit RGB
// or, where the picture has an alpha channel, RGBA, every row unfiltered, the pixel
// data compressed at zlib's fastest level, and no chunk besides IHDR, IDAT and IEND.
// A file manager reads such a thumbnail once and keeps it as it saves it itself;
// Qt's PNG writer, which tries every row filter on every row, spends more time on the
// stream than reading the icon takes. Empty when zlib fails.
QByteArray thumbnailPng(const QImage &image);

#endif
