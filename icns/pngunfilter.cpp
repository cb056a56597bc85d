// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// PNG's row filters undone, with SSE2 where the processor has it (every x86-64 does)
// and portably elsewhere. Up works on 16 bytes at once; Sub, Average and Paeth
// depend on the pixel just made, so they go pixel by pixel, SSE2 doing the four bytes
// of a pixel at once. Pictures of 1 or 3 bytes a pixel (palette, RGB) take the
// portable loops.

#include "pngunfilter.h"

#include <cstdlib>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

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

__m128i load4(const uchar *p)
{
    int value;
    memcpy(&value, p, 4);
    return _mm_cvtsi32_si128(value);
}

void store4(uchar *p, __m128i v)
{
    const int value = _mm_cvtsi128_si32(v);
    memcpy(p, &value, 4);
}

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

__m128i absolute16(__m128i v)
{
    return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
}

__m128i choose(__m128i mask, __m128i yes, __m128i no)
{
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// The Paeth predictor of 16-bit lanes: of a (left), b (above) and c (above left), the
// one nearest to a + b - c, ties going to a, then b.
__m128i paeth16(__m128i a, __m128i b, __m128i c)
{
    const __m128i bc = _mm_sub_epi16(b, c);
    const __m128i ac = _mm_sub_epi16(a, c);
    const __m128i pa = absolute16(bc);
    const __m128i pb = absolute16(ac);
    const __m128i pc = absolute16(_mm_add_epi16(bc, ac));
    const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
    return choose(_mm_cmpeq_epi16(smallest, pa), a, choose(_mm_cmpeq_epi16(smallest, pb), b, c));
}

// The four bytes of a pixel in 16-bit lanes, so that the predictor's sums do not
// wrap.
void unfilterPaeth4(const uchar *in, uchar *out, const uchar *above, size_t bytes)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i a = zero;
    __m128i c = zero;
    for (size_t i = 0; i + 4 <= bytes; i += 4) {
        const __m128i b = _mm_unpacklo_epi8(load4(above + i), zero);
        const __m128i x = _mm_unpacklo_epi8(load4(in + i), zero);
        const __m128i nearest = paeth16(a, b, c);
        // The high bytes of the lanes are zero: a byte-wise sum wraps as the filter
        // does.
        a = _mm_add_epi8(nearest, x);
        store4(out + i, _mm_packus_epi16(a, a));
        c = b;
    }
}

// Two rows at once for 4-byte pixels. Pixel i of the lower row needs pixel i of the
// upper one and nothing after it, so one register holds, in 16-bit lanes, pixel i of
// the upper row in its low half and pixel i - 1 of the lower row in its high half:
// each step makes one pixel of each row with one prediction, and the left neighbour,
// the pixel above and the one above left of both are the previous step's values.
// The rows come in as R, G, B, A and go out as B, G, R, A (as the row above is).
template <int Filter> __m128i predict(__m128i a, __m128i b, __m128i c)
{
    switch (Filter) {
    case 0:
        break;
    case 1:
        return a;
    case 2:
        return b;
    case 3:
        return _mm_srli_epi16(_mm_add_epi16(a, b), 1);
    case 4:
        return paeth16(a, b, c);
    }
    return _mm_setzero_si128();
}

// One pixel in 16-bit lanes, red and blue swapped.
__m128i loadSwapped(const uchar *p)
{
    return _mm_shufflelo_epi16(
        _mm_unpacklo_epi8(load4(p), _mm_setzero_si128()), _MM_SHUFFLE(3, 0, 1, 2));
}

template <int Upper, int Lower>
void unfilterPair4(
    const uchar *in0, uchar *out0, const uchar *above, const uchar *in1, uchar *out1, size_t bytes)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i lowHalf = _mm_set_epi32(0, 0, -1, -1);
    const size_t pixels = bytes / 4;
    // Left and upper left of the current step (previous step's pixels and b).
    __m128i previous = zero;
    __m128i previousAbove = zero;
    auto step = [&](__m128i aboveUpper, __m128i upper, __m128i lower) {
        const __m128i b = _mm_unpacklo_epi64(aboveUpper, previous);
        const __m128i x = _mm_unpacklo_epi64(upper, lower);
        __m128i guess;
        if (Upper == Lower)
            guess = predict<Upper>(previous, b, previousAbove);
        else
            guess = choose(lowHalf, predict<Upper>(previous, b, previousAbove),
                predict<Lower>(previous, b, previousAbove));
        previousAbove = b;
        // The high bytes of the lanes are zero: a byte-wise sum wraps as the
        // filter does.
        previous = _mm_add_epi8(guess, x);
        return _mm_packus_epi16(previous, previous);
    };
    // The lower row starts a step later: its pixel -1 counts as 0.
    store4(out0, step(_mm_unpacklo_epi8(load4(above), zero), loadSwapped(in0), zero));
    previous = _mm_and_si128(previous, lowHalf);
    for (size_t i = 1; i < pixels; ++i) {
        const __m128i both = step(_mm_unpacklo_epi8(load4(above + 4 * i), zero),
            loadSwapped(in0 + 4 * i), loadSwapped(in1 + 4 * (i - 1)));
        store4(out0 + 4 * i, both);
        store4(out1 + 4 * (i - 1), _mm_srli_si128(both, 4));
    }
    store4(out1 + 4 * (pixels - 1),
        _mm_srli_si128(step(zero, zero, loadSwapped(in1 + 4 * (pixels - 1))), 4));
}

using PairFunction
    = void (*)(const uchar *, uchar *, const uchar *, const uchar *, uchar *, size_t);

template <int Upper> constexpr PairFunction pairsWith(int lower)
{
    constexpr PairFunction functions[] = { unfilterPair4<Upper, 0>, unfilterPair4<Upper, 1>,
        unfilterPair4<Upper, 2>, unfilterPair4<Upper, 3>, unfilterPair4<Upper, 4> };
    return functions[lower];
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
        four ? unfilterPaeth4(in, out, above, bytes)
             : unfilterPaeth(in, out, above, bytes, pixelBytes);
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
    static constexpr PairFunction (*const table[])(int)
        = { pairsWith<0>, pairsWith<1>, pairsWith<2>, pairsWith<3>, pairsWith<4> };
    table[upper](lower)(in0, out0, above, in1, out1, bytes);
    return true;
#else
    swapRedBlue(in0, bytes / 4);
    swapRedBlue(in1, bytes / 4);
    return unfilterRow(upper, in0, out0, above, bytes, 4)
        && unfilterRow(lower, in1, out1, out0, bytes, 4);
#endif
}
