// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_INFLATER_H
#define VORLIX_INFLATER_H

// The zlib streams of PNG files, inflated by libdeflate where the build has it and by
// zlib otherwise, and the CRC-32 of PNG chunks.

#include <QByteArray>

#include <cstddef>

// Which library inflates pixel data: "libdeflate" or "zlib".
const char *inflaterName();

quint32 crc32Of(const uchar *data, size_t size);

// Inflates a zlib stream that must fill `out` exactly and end exactly at the end of
// `in`, its Adler-32 checksum verified. The window size the header declares is not
// enforced on distances (libpng accepts them too). False for any other stream; then
// `out` holds anything.
bool inflateExactly(const uchar *in, size_t inSize, uchar *out, size_t outSize);

// Inflates a zlib stream of unknown size that must end exactly at the end of `in`
// and inflate to at most `limit` bytes (text and colour profiles, which zlib
// inflates piece by piece). False for any other stream.
bool inflateSmall(const uchar *in, size_t inSize, size_t limit, QByteArray *out);

#endif
