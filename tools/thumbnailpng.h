// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_THUMBNAILPNG_H
#define VORLIX_THUMBNAILPNG_H

#include <QByteArray>

class QImage;

// The picture as the PNG stream that a thumbnail needs, made fast: 8-bit RGB or, where
// the picture has an alpha channel, RGBA, every row unfiltered, the pixel data in
// deflate's stored blocks, not compressed, and no chunk besides IHDR, IDAT and IEND.
// A file manager reads such a thumbnail once, from a file of its own, and saves it in
// its cache itself, compressed as it compresses. Compressing it here first, even at
// zlib's fastest level, took longer than reading a classic icon (0.4 ms for a 128 px
// thumbnail, 1 ms for a 256 px one) and makes the reader inflate it again; Qt's PNG
// writer, which tries every row filter on every row, takes longer still. Empty when
// zlib fails.
QByteArray thumbnailPng(const QImage &image);

#endif
