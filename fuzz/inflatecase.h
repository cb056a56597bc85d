// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_INFLATECASE_H
#define VORLIX_INFLATECASE_H

// One input of the inflater's fuzz target: three bytes of output size (low byte
// first, taken modulo MaxOutput + 1), one byte of how the stream's bytes come, then
// the zlib stream. The low seven bits of that byte give the pieces: 0 all at once,
// 1..7 that many bytes, 8..63 that many times 64 bytes less 7, 64..127 that many
// times 512 bytes less 63, and one more (95: 16385 bytes, one more than the
// inflater's input buffer); its high bit makes the read after the last byte fail
// instead of ending the input. Pieces of a few bytes are slow, so that only a few of
// the values give them.

#include <QByteArray>

#include <cstddef>

namespace InflateCase {

constexpr size_t MaxOutput = 1 << 20;
constexpr int HeaderBytes = 4;

inline size_t outSize(const uchar *data)
{
    return (size_t(data[0]) | size_t(data[1]) << 8 | size_t(data[2]) << 16) % (MaxOutput + 1);
}

inline void setOutSize(uchar *data, size_t size)
{
    data[0] = uchar(size);
    data[1] = uchar(size >> 8);
    data[2] = uchar(size >> 16);
}

inline qint64 pieceSize(uchar mode)
{
    const int piece = mode & 0x7f;
    if (piece < 8)
        return piece;
    return piece < 64 ? qint64(piece - 7) * 64 : qint64(piece - 63) * 512 + 1;
}

inline bool failsAtEnd(uchar mode)
{
    return mode & 0x80;
}

} // namespace InflateCase

#endif
