// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_PNG_H
#define VORLIX_PNG_H

// What a PNG stream tells about itself without being decoded.

#include <QByteArray>
#include <QIODevice>
#include <QImage>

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
PngHeader parsePngHeader(const char *start, qint64 size);

// The format that Qt's PNG reader gives the stream (QImageReader::imageFormat()): it
// follows from the header and the chunks before the pixel data as libpng reads them,
// and is Format_Invalid where libpng refuses the stream before its pixel data (a
// damaged or missing header, a critical chunk it does not know or that fails its
// checksum, a chunk longer than the stream or than libpng allows, no pixel data).
// The stream is the `length` bytes at `offset` on the device (cut where the device
// ends); only the chunk headers are read, and the bodies of IHDR, PLTE and tRNS. The
// device is left wherever the reading stopped.
QImage::Format pngImageFormat(QIODevice *device, qint64 offset, qint64 length);

// The header of a stream whose first chunk is not IHDR: ancillary chunks may stand
// before it, which Qt's reader passes over. Found by a walk over at most the first
// 32 chunks, up to the pixel data; not valid where it finds none. The stream is a
// device of the PNG stream alone (a window), left wherever the walk stopped.
PngHeader findPngHeader(QIODevice *stream);

// The bytes of pixel data (IDAT) that a PNG stream holds, chunk by chunk up to IEND
// or the stream's end.
qint64 pngImageDataBytes(QIODevice *stream);

// The stream with the ancillary chunks that bear neither on its pixels nor on their
// colours left out (resolution, text, times, background, ...): IHDR, PLTE, tRNS, IDAT
// and IEND stay, and the colour information (iCCP, sRGB, gAMA, cHRM), in their order.
// Empty when the stream is not the signature and a chain of whole chunks ending in
// IEND, or holds a critical chunk of any other kind.
QByteArray essentialPngChunks(const QByteArray &png);

// The chunks before the pixel data that say what the stream's colours mean (iCCP,
// sRGB, gAMA, cHRM), whole and in the order the stream holds them: what a picture made
// from it keeps, in the same form. Empty where there are none, or where
// essentialPngChunks() gives nothing.
QByteArray colourChunksOf(const QByteArray &png);

// Whether the stream's header announces a side x side picture of 8-bit samples,
// truecolour with or without alpha or a palette, not interlaced: a stream that may
// serve a slot of an icon family as it is.
bool fitsSlotAsIs(const QByteArray &png, int side);

#endif
