// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// PNG's row filters undone, with SSE2 where the processor has it (every x86-64 does)
// and portably elsewhere. Up works on 16 bytes at once; Sub, Average and Paeth
// depend on the pixel just made, so they go pixel by pixel, SSE2 doing the four bytes
// of a pixel at once. Paeth and the pairs of rows run as SSE4.1 where the processor
// has it (pngunfiltersimd.h). Pictures of 1 or 3 bytes a pixel (palette, RGB) take
// the portable loops.

#include "pngunfilter.h"

#include <cstdlib>
#include <cstring>

#ifdef __SSE2__
#include "pngunfiltersimd.h"
#endif

#ifdef VORLIX_HAVE_SSE41
#include <QByteArray>
#endif

namespace {

#ifdef VORLIX_HAVE_SSE41
// Whether the SSE4.1 loops run: where the processor has SSE4.1, unless the
// environment variable VORLIX_SIMD is "sse2" (so that the tests can run both).
bool useSse41()
{
    static const bool use
        = __builtin_cpu_supports("sse4.1") && qgetenv("VORLIX_SIMD") != QByteArrayLiteral("sse2");
    return use;
}
#endif

// The Paeth predictor: of left, above and upper left, the one nearest to
// left + above - upper left, ties going in that order.
uchar paeth(int a, int b, int c)
{
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc)
        return uchar(a);
    return pb <= pc ? uchar(b) : uchar(c);
}

// The portable loops. The first pixel has no left neighbour (0), the first row no
// row above (0).
void unfilterSub(const uchar *in, uchar *out, size_t bytes, int n)
{
    for (size_t i = 0; i < bytes; ++i)
        out[i] = uchar(in[i] + (i >= size_t(n) ? out[i - n] : 0));
}

void unfilterUp(const uchar *in, uchar *out, const uchar *above, size_t bytes)
{
    for (size_t i = 0; i < bytes; ++i)
        out[i] = uchar(in[i] + above[i]);
}

void unfilterAverage(const uchar *in, uchar *out, const uchar *above, size_t bytes, int n)
{
    for (size_t i = 0; i < bytes; ++i) {
        const int left = i >= size_t(n) ? out[i - n] : 0;
        out[i] = uchar(in[i] + ((left + (above ? above[i] : 0)) >> 1));
    }
}

void unfilterPaeth(const uchar *in, uchar *out, const uchar *above, size_t bytes, int n)
{
    for (size_t i = 0; i < bytes; ++i) {
        const bool first = i < size_t(n);
        out[i] = uchar(in[i] + paeth(first ? 0 : out[i - n], above[i], first ? 0 : above[i - n]));
    }
}

#ifdef __SSE2__

// Red and blue of four pixels swapped (see swapRedBlue).
__m128i swapped(__m128i v)
{
    const __m128i greenAlpha = _mm_set1_epi32(int(0xff00ff00u));
    const __m128i low = _mm_set1_epi32(0xff);
    const __m128i red = _mm_slli_epi32(_mm_and_si128(v, low), 16);
    const __m128i blue = _mm_and_si128(_mm_srli_epi32(v, 16), low);
    return _mm_or_si128(_mm_and_si128(v, greenAlpha), _mm_or_si128(red, blue));
}

// None and Up on 4-byte pixels with red and blue swapped on the way, 16 bytes at a
// time.
void unfilterUpSwapped(const uchar *in, uchar *out, const uchar *above, size_t bytes)
{
    size_t i = 0;
    for (; i + 16 <= bytes; i += 16) {
        __m128i x = swapped(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i)));
        if (above)
            x = _mm_add_epi8(x, _mm_loadu_si128(reinterpret_cast<const __m128i *>(above + i)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), x);
    }
    for (; i < bytes; i += 4) {
        const uchar pixel[4] = { in[i + 2], in[i + 1], in[i], in[i + 3] };
        for (int k = 0; k < 4; ++k)
            out[i + k] = uchar(pixel[k] + (above ? above[i + k] : 0));
    }
}

// Sub on 4-byte pixels with red and blue swapped on the way, four pixels at a time:
// within the 16 bytes each pixel adds the one before it (a running sum in two
// shifts), then all four add the last pixel made before them.
void unfilterSubSwapped(const uchar *in, uchar *out, size_t bytes)
{
    __m128i last = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 16 <= bytes; i += 16) {
        __m128i x = swapped(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i)));
        x = _mm_add_epi8(x, _mm_slli_si128(x, 4));
        x = _mm_add_epi8(x, _mm_slli_si128(x, 8));
        x = _mm_add_epi8(x, last);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), x);
        last = _mm_shuffle_epi32(x, _MM_SHUFFLE(3, 3, 3, 3));
    }
    for (; i < bytes; i += 4) {
        last = _mm_add_epi8(last, swapped(load4(in + i)));
        store4(out + i, last);
    }
}

void unfilterUpSse2(const uchar *in, uchar *out, const uchar *above, size_t bytes)
{
    size_t i = 0;
    for (; i + 16 <= bytes; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(above + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_add_epi8(x, b));
    }
    unfilterUp(in + i, out + i, above + i, bytes - i);
}

void unfilterSub4(const uchar *in, uchar *out, size_t bytes)
{
    __m128i a = _mm_setzero_si128();
    for (size_t i = 0; i + 4 <= bytes; i += 4) {
        a = _mm_add_epi8(a, load4(in + i));
        store4(out + i, a);
    }
}

void unfilterAverage4(const uchar *in, uchar *out, const uchar *above, size_t bytes)
{
    // _mm_avg_epu8 rounds up; the filter rounds down.
    const __m128i one = _mm_set1_epi8(1);
    __m128i a = _mm_setzero_si128();
    for (size_t i = 0; i + 4 <= bytes; i += 4) {
        const __m128i b = load4(above + i);
        const __m128i average
            = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
        a = _mm_add_epi8(load4(in + i), average);
        store4(out + i, a);
    }
}

#endif

} // namespace

bool unfilterRow(
    int filter, const uchar *in, uchar *out, const uchar *above, size_t bytes, int pixelBytes)
{
    // In the first row the pixels above count as 0: Up leaves the bytes as they are
    // and Paeth always predicts from the left.
    if (!above && filter == 2)
        filter = 0;
    if (!above && filter == 4)
        filter = 1;
#ifdef __SSE2__
    const bool four = pixelBytes == 4;
    switch (filter) {
    case 0:
        if (out != in)
            memmove(out, in, bytes);
        return true;
    case 1:
        four ? unfilterSub4(in, out, bytes) : unfilterSub(in, out, bytes, pixelBytes);
        return true;
    case 2:
        unfilterUpSse2(in, out, above, bytes);
        return true;
    case 3:
        four &&above ? unfilterAverage4(in, out, above, bytes)
                     : unfilterAverage(in, out, above, bytes, pixelBytes);
        return true;
    case 4:
        if (!four)
            unfilterPaeth(in, out, above, bytes, pixelBytes);
#ifdef VORLIX_HAVE_SSE41
        else if (useSse41())
            unfilterPaeth4Sse41(in, out, above, bytes);
#endif
        else
            unfilterPaeth4(in, out, above, bytes);
        return true;
    }
#else
    switch (filter) {
    case 0:
        if (out != in)
            memmove(out, in, bytes);
        return true;
    case 1:
        unfilterSub(in, out, bytes, pixelBytes);
        return true;
    case 2:
        unfilterUp(in, out, above, bytes);
        return true;
    case 3:
        unfilterAverage(in, out, above, bytes, pixelBytes);
        return true;
    case 4:
        unfilterPaeth(in, out, above, bytes, pixelBytes);
        return true;
    }
#endif
    return false;
}

void swapRedBlue(uchar *row, size_t pixels)
{
    size_t i = 0;
#ifdef __SSE2__
    // Per 32-bit pixel: keep G and A, move R up by two bytes and B down by two.
    for (; i + 4 <= pixels; i += 4) {
        auto *p = reinterpret_cast<__m128i *>(row + 4 * i);
        _mm_storeu_si128(p, swapped(_mm_loadu_si128(p)));
    }
#endif
    for (; i < pixels; ++i)
        qSwap(row[4 * i], row[4 * i + 2]);
}

bool unfilterSwappedRow(int filter, uchar *in, uchar *out, const uchar *above, size_t bytes)
{
#ifdef __SSE2__
    if (filter == 0 || filter == 2) {
        unfilterUpSwapped(in, out, filter == 2 ? above : nullptr, bytes);
        return true;
    }
    if (filter == 1) {
        unfilterSubSwapped(in, out, bytes);
        return true;
    }
#endif
    swapRedBlue(in, bytes / 4);
    return unfilterRow(filter, in, out, above, bytes, 4);
}

bool unfilterRowPair(int upper, int lower, uchar *in0, uchar *out0, const uchar *above, uchar *in1,
    uchar *out1, size_t bytes)
{
    if (upper > 4 || lower > 4)
        return false;
#ifdef __SSE2__
#ifdef VORLIX_HAVE_SSE41
    if (useSse41()) {
        unfilterPair4Sse41(upper, lower, in0, out0, above, in1, out1, bytes);
        return true;
    }
#endif
    pairFunction(upper, lower)(in0, out0, above, in1, out1, bytes);
    return true;
#else
    swapRedBlue(in0, bytes / 4);
    swapRedBlue(in1, bytes / 4);
    return unfilterRow(upper, in0, out0, above, bytes, 4)
        && unfilterRow(lower, in1, out1, out0, bytes, 4);
#endif
}
