// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_INFLATER_H
#define VORLIX_INFLATER_H

// An inflater for zlib streams whose output size is known (or bounded) and whose
// input comes in pieces: the pixel data of a PNG stream, spread over IDAT chunks, or
// a compressed colour profile or text of a few kilobytes. The whole output lies in
// one buffer, so matches copy from the output itself and no window is kept; the
// input passes through a small buffer of its own. Beside the output it needs
// about 30 KiB, whatever the stream's size.
//
// It accepts exactly the streams that zlib accepts (the checks are zlib's, one by
// one), so a picture it gives is the one Qt's PNG reader would give.

#include <QtGlobal>

#include <cstddef>

class InflaterInput
{
public:
    virtual ~InflaterInput() = default;
    // Copies up to `max` further bytes of the stream to `to` and returns their count:
    // 0 at the end of the stream's bytes, -1 when they cannot be read.
    virtual qint64 read(uchar *to, qint64 max) = 0;
};

// Told while a stream is inflated how much of the output's start is settled: matches
// reach at most 32 KiB back, so the inflater neither reads nor writes those bytes
// again (their share of the checksum is taken before it tells). The one who is told
// may change them while the rest is inflated, for instance to undo PNG's row filters
// while the rows are still in the cache.
class InflaterProgress
{
public:
    virtual ~InflaterProgress() = default;
    // The first `bytes` of the output are settled; `bytes` never decreases.
    virtual void settled(size_t bytes) = 0;
};

// Whether the two header bytes of a zlib stream are ones zlib takes: method 8
// (deflate), a window of at most 32 KiB, the check bits, and no preset dictionary.
bool isZlibHeader(const uchar *header);

// Inflates the zlib stream that `input` gives into `out`. True only when the stream
// fills `out` exactly, its Adler-32 checksum matches, and the input ends right after
// it. The window size the header declares is not enforced on distances (zlib and
// libpng accept them too). On false `out` holds anything. With `progress`, the
// inflater tells it about every 64 KiB of output how much of `out` is settled.
bool inflateStream(
    InflaterInput *input, uchar *out, size_t outSize, InflaterProgress *progress = nullptr);

// Inflates a zlib stream whose output size is not known beforehand into `out`, which
// holds `capacity` bytes, and sets `*size` to the bytes it made. True only when the
// stream ends within `capacity`, its Adler-32 checksum matches, and the input ends
// right after it: exactly the streams that zlib inflates to at most `capacity` bytes.
bool inflateStreamUpTo(InflaterInput *input, uchar *out, size_t capacity, size_t *size);

#endif
