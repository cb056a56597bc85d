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

// The stream with the ancillary chunks that bear neither on its pixels nor on their
// colours left out (resolution, text, times, background, ...): IHDR, PLTE, tRNS, IDAT
// and IEND stay, and the colour information (iCCP, sRGB, gAMA, cHRM), in their order.
// Empty when the stream is not the signature and a chain of whole chunks ending in
// IEND, or holds a critical chunk of any other kind.
QByteArray essentialPngChunks(const QByteArray &png);

// Whether the stream's header announces a side x side picture of 8-bit samples,
// truecolour with or without alpha or a palette, not interlaced: a stream that may
// serve a slot of an icon family as it is.
bool fitsSlotAsIs(const QByteArray &png, int side);

#endif
