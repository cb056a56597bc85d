// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_RUNLENGTHDECODER_H
#define VORLIX_RUNLENGTHDECODER_H

#include "runlength.h"

// Decodes planeCount planes, one after the other, from the size bytes at data into
// pixelCount 32-bit pixel words. Plane k puts each of its values into the byte of the
// word that starts at bit shifts[k], keeps the word's other bits and sets setBits.
// Decoding stops once every plane is complete or when the data ends before a run
// header; a run cut short by the end of the data goes on with zero values, and words
// that no run reached keep what they held. Returns the number of bytes consumed.
// When complete is given, it tells whether every plane was filled. Where alphas are
// given, a byte for each pixel, the words hold nothing to keep before: each takes its
// alpha as its top byte, and one that no run reaches is black under it.
qint64 decodeRunLengthPlanes(const uchar *data, qint64 size, quint32 *pixels, quint32 pixelCount,
    const int *shifts, int planeCount, quint32 setBits, bool *complete = nullptr,
    const uchar *alphas = nullptr);

#endif
