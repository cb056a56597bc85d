// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_CHECKSUMS_H
#define VORLIX_CHECKSUMS_H

// The two checksums of PNG streams: CRC-32 of every chunk, Adler-32 of the inflated
// zlib stream.

#include <QtGlobal>

#include <cstddef>

// `previous` is the CRC of the bytes before, to go on from.
quint32 crc32Of(const uchar *data, size_t size, quint32 previous = 0);

// `previous` is the Adler-32 of the bytes before, to go on from (1 for none).
quint32 adler32Of(const uchar *data, size_t size, quint32 previous = 1);

#endif
