// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// libdeflate computes both checksums several times faster than zlib (with the CPU's
// vector and carry-less multiply instructions, chosen when it runs); zlib takes its
// place where the build lacks it.

#include "checksums.h"

#ifdef VORLIX_HAVE_LIBDEFLATE
#include <libdeflate.h>
#else
#include <zlib.h>
#endif

quint32 crc32Of(const uchar *data, size_t size, quint32 previous)
{
#ifdef VORLIX_HAVE_LIBDEFLATE
    return libdeflate_crc32(previous, data, size);
#else
    return quint32(crc32_z(previous, data, size));
#endif
}

quint32 adler32Of(const uchar *data, size_t size, quint32 previous)
{
#ifdef VORLIX_HAVE_LIBDEFLATE
    return libdeflate_adler32(previous, data, size);
#else
    return quint32(adler32_z(previous, data, size));
#endif
}
