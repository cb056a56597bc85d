// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_INFLATECASE_H
#define VORLIX_INFLATECASE_H

// One input of the inflater's fuzz target: three bytes of output size (low byte
// first, taken modulo MaxOutput + 1), one byte of how the stream's bytes come, then
// the zlib stream. The low seven bits of that byte give the pieces: 0 all at once,
// 1..99 that many bytes, 100..127 that many KiB less 99; its high bit makes the read
// after the last byte fail instead of ending the input.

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
    return piece < 100 ? piece : qint64(piece - 99) * 1024;
}

inline bool failsAtEnd(uchar mode)
{
    return mode & 0x80;
}

} // namespace InflateCase

#endif
