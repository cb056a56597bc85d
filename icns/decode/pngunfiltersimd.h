// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_PNGUNFILTERSIMD_H
#define VORLIX_PNGUNFILTERSIMD_H

// The vector loops for 4-byte pixels that depend on the pixel just made: Paeth, and
// the pairs of rows. They are compiled twice: for SSE2 in pngunfilter.cpp, which
// every x86-64 processor runs, and for SSE4.1 in pngunfiltersse41.cpp, whose
// absolute values, blends and byte shuffles are single instructions. The code lives
// in an unnamed namespace so that each of the two files has its own copy: a shared
// inline function could end up as the SSE4.1 copy in a program that runs on a
// processor without it.

#include <QtGlobal>

#include <cstddef>
#include <cstring>

#include <emmintrin.h>
#ifdef __SSE4_1__
#include <smmintrin.h>
#endif

namespace {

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

__m128i absolute16(__m128i v)
{
#ifdef __SSE4_1__
    return _mm_abs_epi16(v);
#else
    return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
#endif
}

__m128i choose(__m128i mask, __m128i yes, __m128i no)
{
#ifdef __SSE4_1__
    return _mm_blendv_epi8(no, yes, mask);
#else
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
#endif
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
    // a where pa is no larger than pb and pc; else b where pb is no larger than pc,
    // else c. The comparisons wait on the left neighbour no longer than a minimum of
    // the three would.
    const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    return choose(notA, choose(_mm_cmpgt_epi16(pb, pc), c, b), a);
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
#ifdef __SSE4_1__
    return _mm_shuffle_epi8(
        load4(p), _mm_set_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, 3, -1, 0, -1, 1, -1, 2));
#else
    return _mm_shufflelo_epi16(
        _mm_unpacklo_epi8(load4(p), _mm_setzero_si128()), _MM_SHUFFLE(3, 0, 1, 2));
#endif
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

// The pair function for two filter types of at most 4.
PairFunction pairFunction(int upper, int lower)
{
    static constexpr PairFunction (*const table[])(int)
        = { pairsWith<0>, pairsWith<1>, pairsWith<2>, pairsWith<3>, pairsWith<4> };
    return table[upper](lower);
}

} // namespace

// The same loops for SSE4.1 (pngunfiltersse41.cpp), for processors that have it.
void unfilterPaeth4Sse41(const uchar *in, uchar *out, const uchar *above, size_t bytes);
void unfilterPair4Sse41(int upper, int lower, const uchar *in0, uchar *out0, const uchar *above,
    const uchar *in1, uchar *out1, size_t bytes);

#endif
