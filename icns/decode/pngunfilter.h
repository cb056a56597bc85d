// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_PNGUNFILTER_H
#define VORLIX_PNGUNFILTER_H

// PNG's row filters undone: each row of a PNG picture is stored as the difference
// to a prediction from its left neighbour, the pixel above, or both, chosen by a
// filter byte at the start of the row.

#include <QtGlobal>

#include <cstddef>

// Undoes `filter` (0 None, 1 Sub, 2 Up, 3 Average, 4 Paeth) on one row of `bytes`
// bytes with `pixelBytes` bytes per pixel (1, 3 or 4). `above` is the row above as it
// was unfiltered, or null for the first row. `out` may be `in` itself or lie before
// it: each byte is read before anything is written over it. False for a filter type
// above 4.
bool unfilterRow(
    int filter, const uchar *in, uchar *out, const uchar *above, size_t bytes, int pixelBytes);

// Undoes the filters of two rows of 4-byte pixels, the lower one right below the
// upper one (its row above is `out0`), and swaps red and blue (swapRedBlue) on the
// way: the rows come in as the stream has them, `above`, the upper row's row above
// (all zero for the first row), is swapped already. `out0` may be `in0` itself, `out1`
// may lie before `in1`. Faster than two calls where either row is Sub, Average or
// Paeth. False for a filter type above 4.
bool unfilterRowPair(int upper, int lower, uchar *in0, uchar *out0, const uchar *above, uchar *in1,
    uchar *out1, size_t bytes);

// Swaps the first and third byte of each 4-byte pixel, in place: PNG's R, G, B, A
// become B, G, R, A, the bytes of QImage::Format_ARGB32 on a little-endian machine.
// The filters work on each byte of a pixel alone, so a row swapped before it is
// unfiltered comes out as if swapped afterwards.
void swapRedBlue(uchar *row, size_t pixels);

// unfilterRow on a row of 4-byte pixels that swaps red and blue (swapRedBlue) on
// the way; `above` is swapped already.
bool unfilterSwappedRow(int filter, uchar *in, uchar *out, const uchar *above, size_t bytes);

#endif
