// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_PNG_H
#define VORLIX_PNG_H

// What a PNG stream tells about itself without being decoded.

#include <QByteArray>
#include <QIODevice>

// What a PNG stream's header (IHDR) announces: the size, and the bytes of raw scan
// lines (a filter byte and the packed pixels of each row). Not valid when the stream
// does not start with a header.
struct PngHeader
{
    qint64 width = 0;
    qint64 height = 0;
    qint64 rawBytes = -1;
    bool isValid() const { return rawBytes >= 0; }
};

// Reads the header from the first 29 bytes of a stream (the signature, then IHDR).
PngHeader parsePngHeader(const QByteArray &start);

// The bytes of pixel data (IDAT) that a PNG stream holds, chunk by chunk up to IEND
// or the stream's end.
qint64 pngImageDataBytes(QIODevice *stream);

#endif
