// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#include "checksums.h"

#include <zlib.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Adler-32 is two sums modulo 65521: s1 of the bytes (plus 1), s2 of s1 after each
// byte.
constexpr quint32 AdlerBase = 65521;

#ifdef __SSE2__
// 16 bytes at a time: s1 grows by the sum of the bytes; s2 by 16 times s1 before
// them plus the bytes weighted 16 down to 1. The sums of up to 1024 vectors fit the
// 32-bit lanes; each piece ends in a reduction.
void addVectors(const uchar *data, size_t vectors, quint64 *s1, quint64 *s2)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i weightsLow = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
    const __m128i weightsHigh = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    while (vectors > 0) {
        const size_t piece = vectors < 1024 ? vectors : 1024;
        __m128i bytes = zero; // the bytes' sum, in two lanes
        __m128i earlier = zero; // the sum of `bytes` before each vector
        __m128i weighted = zero;
        for (size_t i = 0; i < piece; ++i, data += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data));
            earlier = _mm_add_epi32(earlier, bytes);
            bytes = _mm_add_epi32(bytes, _mm_sad_epu8(v, zero));
            weighted = _mm_add_epi32(weighted,
                _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(v, zero), weightsLow),
                    _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), weightsHigh)));
        }
        quint32 lanes[4];
        _mm_storeu_si128(reinterpret_cast<__m128i *>(lanes), earlier);
        const quint64 earlierSum = quint64(lanes[0]) + lanes[2];
        _mm_storeu_si128(reinterpret_cast<__m128i *>(lanes), bytes);
        const quint64 bytesSum = quint64(lanes[0]) + lanes[2];
        _mm_storeu_si128(reinterpret_cast<__m128i *>(lanes), weighted);
        const quint64 weightedSum = quint64(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
        *s2 = (*s2 + 16 * piece * *s1 + 16 * earlierSum + weightedSum) % AdlerBase;
        *s1 = (*s1 + bytesSum) % AdlerBase;
        vectors -= piece;
    }
}
#endif

} // namespace

quint32 crc32Of(const uchar *data, size_t size, quint32 previous)
{
    return quint32(crc32_z(previous, data, size));
}

quint32 adler32Of(const uchar *data, size_t size)
{
    quint64 s1 = 1;
    quint64 s2 = 0;
#ifdef __SSE2__
    addVectors(data, size / 16, &s1, &s2);
    data += size / 16 * 16;
    size %= 16;
#endif
    // The rest byte by byte: with s1 and s2 below 2^32, 5552 bytes keep them there.
    while (size > 0) {
        const size_t piece = size < 5552 ? size : 5552;
        for (size_t i = 0; i < piece; ++i) {
            s1 += data[i];
            s2 += s1;
        }
        s1 %= AdlerBase;
        s2 %= AdlerBase;
        data += piece;
        size -= piece;
    }
    return quint32(s2 << 16 | s1);
}
