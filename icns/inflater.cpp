// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// Inflating PNG's zlib streams. libdeflate inflates a whole stream at once, about
// three times faster than zlib; zlib takes its place where the build lacks it, and
// inflates text and colour profiles, whose size is not known ahead.

#include "inflater.h"

#include <zlib.h>

#ifdef VORLIX_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include <limits>

namespace {

// The two header bytes: method 8 (deflate), a window of at most 32 KiB, the check
// bits, and no preset dictionary. Both inflaters check this too; checking it here
// keeps the rule the same for either.
bool plainHeader(const uchar *in, size_t inSize)
{
    return inSize >= 2 && (in[0] & 0x0f) == 8 && (in[0] >> 4) <= 7 && (in[0] << 8 | in[1]) % 31 == 0
        && !(in[1] & 0x20);
}

// zlib counts its buffers in unsigned int.
bool fitsZlib(size_t size)
{
    return size <= std::numeric_limits<uInt>::max();
}

} // namespace

const char *inflaterName()
{
#ifdef VORLIX_HAVE_LIBDEFLATE
    return "libdeflate";
#else
    return "zlib";
#endif
}

quint32 crc32Of(const uchar *data, size_t size)
{
#ifdef VORLIX_HAVE_LIBDEFLATE
    return libdeflate_crc32(0, data, size);
#else
    uLong crc = crc32(0, nullptr, 0);
    while (size > 0) {
        const uInt piece = uInt(qMin<size_t>(size, 1u << 30));
        crc = crc32(crc, data, piece);
        data += piece;
        size -= piece;
    }
    return quint32(crc);
#endif
}

bool inflateExactly(const uchar *in, size_t inSize, uchar *out, size_t outSize)
{
    if (!plainHeader(in, inSize))
        return false;
#ifdef VORLIX_HAVE_LIBDEFLATE
    libdeflate_decompressor *inflater = libdeflate_alloc_decompressor();
    if (!inflater)
        return false;
    size_t consumed = 0;
    size_t produced = 0;
    const libdeflate_result result
        = libdeflate_zlib_decompress_ex(inflater, in, inSize, out, outSize, &consumed, &produced);
    libdeflate_free_decompressor(inflater);
    return result == LIBDEFLATE_SUCCESS && consumed == inSize && produced == outSize;
#else
    if (!fitsZlib(inSize) || !fitsZlib(outSize))
        return false;
    z_stream stream {};
    if (inflateInit2(&stream, 15) != Z_OK)
        return false;
    stream.next_in = const_cast<uchar *>(in);
    stream.avail_in = uInt(inSize);
    stream.next_out = out;
    stream.avail_out = uInt(outSize);
    const int result = inflate(&stream, Z_FINISH);
    const bool whole = result == Z_STREAM_END && stream.avail_in == 0 && stream.avail_out == 0;
    inflateEnd(&stream);
    return whole;
#endif
}

bool inflateSmall(const uchar *in, size_t inSize, size_t limit, QByteArray *out)
{
    if (!plainHeader(in, inSize) || !fitsZlib(inSize))
        return false;
    z_stream stream {};
    if (inflateInit2(&stream, 15) != Z_OK)
        return false;
    stream.next_in = const_cast<uchar *>(in);
    stream.avail_in = uInt(inSize);
    out->clear();
    int result = Z_OK;
    bool fits = true;
    char piece[16384];
    // A stream cut short ends the loop with Z_BUF_ERROR, a damaged one with
    // Z_DATA_ERROR.
    while (result == Z_OK && fits) {
        stream.next_out = reinterpret_cast<uchar *>(piece);
        stream.avail_out = sizeof piece;
        result = inflate(&stream, Z_NO_FLUSH);
        const size_t got = sizeof piece - stream.avail_out;
        fits = size_t(out->size()) + got <= limit;
        if (fits)
            out->append(piece, int(got));
    }
    const bool whole = fits && result == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    return whole;
}
