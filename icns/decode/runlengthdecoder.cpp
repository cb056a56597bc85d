// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// Decoding the run coding shared by the 24-bit and ARGB pictures (runlength.h).

#include "runlengthdecoder.h"

#include <cstring>

namespace {

// The byte of a pixel word that holds the bits from `shift` up, in memory order.
constexpr int byteOfShift(int shift)
{
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    return shift / 8;
#else
    return 3 - shift / 8;
#endif
}

// Room after the rows of values for a run's last 16 bytes.
constexpr int RowSlack = 16;

// A run's count values into `to`: literal values (step 1) from `from` on, or the
// value at `from` repeated (step 0). Runs of up to 16 values, most of them, are
// copied 16 bytes at once where the data holds 16 bytes from `from` on, before `end`;
// the bytes past the run are written over by the runs after it, or lie in RowSlack.
inline void copyRun(uchar *to, const uchar *from, quint32 count, quint32 step, const uchar *end)
{
    if (step && count <= 16 && end - from >= 16) {
        memcpy(to, from, 16);
    } else if (!step && count <= 16) {
        memset(to, *from, 16);
    } else if (step) {
        memcpy(to, from, count);
    } else {
        memset(to, *from, count);
    }
}

// The words' other bits come from what they hold (keep), or, where alphas are given,
// from those: each its alpha in the top byte.
template <int Planes, int S0, int S1, int S2, int S3>
void weave(quint32 *out, quint32 count, quint32 keep, quint32 setBits, const uchar *values,
    qsizetype planeBytes, const uchar *alphas)
{
    const uchar *v0 = values;
    const uchar *v1 = values + planeBytes;
    const uchar *v2 = values + 2 * planeBytes;
    const uchar *v3 = values + 3 * planeBytes;
    for (quint32 i = 0; i < count; ++i) {
        quint32 word = (alphas ? quint32(alphas[i]) << 24 : out[i] & keep) | setBits
            | quint32(v0[i]) << S0 | quint32(v1[i]) << S1 | quint32(v2[i]) << S2;
        if (Planes == 4)
            word |= quint32(v3[i]) << S3;
        out[i] = word;
    }
}

// Sets each word to its alpha, black: the words that the planes do not reach.
void presetAlphas(quint32 *out, quint32 count, const uchar *alphas)
{
    for (quint32 i = 0; i < count; ++i)
        out[i] = quint32(alphas[i]) << 24;
}

// Weaves count values of each plane, planeBytes apart, into the pixel words.
void weaveWords(quint32 *out, quint32 count, quint32 keep, quint32 setBits, const uchar *values,
    qsizetype planeBytes, const int *shifts, int planeCount, const uchar *alphas)
{
    // The two layouts the pictures use get loops of their own, with the shifts known;
    // the 24-bit one takes its alphas as it goes.
    if (planeCount == 3 && shifts[0] == 16 && shifts[1] == 8 && shifts[2] == 0) {
        weave<3, 16, 8, 0, 0>(out, count, keep, setBits, values, planeBytes, alphas);
    } else if (planeCount == 4 && shifts[0] == 24 && shifts[1] == 16 && shifts[2] == 8
        && shifts[3] == 0) {
        if (alphas)
            presetAlphas(out, count, alphas);
        weave<4, 24, 16, 8, 0>(out, count, keep, setBits, values, planeBytes, nullptr);
    } else {
        if (alphas)
            presetAlphas(out, count, alphas);
        for (quint32 i = 0; i < count; ++i) {
            quint32 word = (out[i] & keep) | setBits;
            for (int k = 0; k < planeCount; ++k)
                word |= quint32(values[k * planeBytes + i]) << shifts[k];
            out[i] = word;
        }
    }
}

// The most bytes that the planes of a picture take as bytes of their own: three
// planes of 128 x 128 pixels, the largest run-coded pictures ("it32"; the ARGB ones
// are at most 48 x 48 with four). They lie on the stack: a block this size from the
// heap, freed after every picture, goes back to the system and is faulted in again
// for the next one.
constexpr qsizetype PlanesBytes = 3 * 128 * 128;

// One whole plane into a row of bytes of its own, from data[used] on. Returns where
// the plane ends, or -1 when it runs into the data's end: a run header missing or a
// run's bytes not all there.
qint64 planeValues(const uchar *data, qint64 size, qint64 used, uchar *values, quint32 pixelCount)
{
    quint32 p = 0;
    while (p < pixelCount) {
        if (used >= size)
            return -1;
        const quint32 header = data[used++];
        if (header < 0x80) {
            const quint32 taken = qMin(header + 1, pixelCount - p);
            if (qint64(taken) > size - used)
                return -1;
            copyRun(values + p, data + used, taken, 1, data + size);
            used += taken;
            p += taken;
        } else {
            if (used >= size)
                return -1;
            const quint32 taken = qMin(header - 125, pixelCount - p);
            copyRun(values + p, data + used++, taken, 0, data + size);
            p += taken;
        }
    }
    return used;
}

// Decodes whole planes, each into a row of bytes of its own and then all of them
// woven into the pixel words, so that every word is written once. False, with the words untouched,
// when some plane runs into the data's end; *used is where the last plane ends.
bool decodeWholePlanes(const uchar *data, qint64 size, quint32 *pixels, quint32 pixelCount,
    const int *shifts, int planeCount, quint32 setBits, const uchar *alphas, qint64 *used)
{
    uchar values[PlanesBytes + RowSlack];
    qint64 at = 0;
    quint32 keep = 0xffffffffu;
    for (int k = 0; k < planeCount; ++k) {
        at = planeValues(data, size, at, values + qsizetype(k) * pixelCount, pixelCount);
        if (at < 0)
            return false;
        keep &= ~(0xffu << shifts[k]);
    }
    *used = at;
    weaveWords(pixels, pixelCount, keep, setBits, values, pixelCount, shifts, planeCount, alphas);
    return true;
}

} // namespace

qint64 decodeRunLengthPlanes(const uchar *data, qint64 size, quint32 *pixels, quint32 pixelCount,
    const int *shifts, int planeCount, quint32 setBits, bool *complete, const uchar *alphas)
{
    // Well-formed data, every plane whole, is decoded a plane at a time.
    qint64 whole = 0;
    if (planeCount >= 3 && planeCount <= 4 && qsizetype(pixelCount) * planeCount <= PlanesBytes
        && decodeWholePlanes(
            data, size, pixels, pixelCount, shifts, planeCount, setBits, alphas, &whole)) {
        if (complete)
            *complete = true;
        return whole;
    }
    if (alphas)
        presetAlphas(pixels, pixelCount, alphas);

    // Otherwise plane by plane, each value stored straight into its byte of each
    // pixel word; runs are checked against the data's end once each, not per byte.
    auto *bytes = reinterpret_cast<uchar *>(pixels);
    qint64 used = 0;
    quint32 reached = 0;
    bool filled = true;
    for (int plane = 0; plane < planeCount; ++plane) {
        uchar *channel = bytes + byteOfShift(shifts[plane]);
        quint32 p = 0;
        while (p < pixelCount && used < size) {
            const quint32 header = data[used++];
            if (header < 0x80) {
                const quint32 count = qMin(header + 1, pixelCount - p);
                // Bytes past the end read as zero, as a stream read past its end does.
                const quint32 present = quint32(qMin<qint64>(count, size - used));
                const uchar *values = data + used;
                uchar *out = channel + qint64(p) * 4;
                for (quint32 i = 0; i < present; ++i)
                    out[i * 4] = values[i];
                for (quint32 i = present; i < count; ++i)
                    out[i * 4] = 0;
                used += present;
                p += count;
            } else {
                const uchar value = used < size ? data[used++] : 0;
                const quint32 count = qMin(header - 125, pixelCount - p);
                uchar *out = channel + qint64(p) * 4;
                for (quint32 i = 0; i < count; ++i)
                    out[i * 4] = value;
                p += count;
            }
        }
        reached = qMax(reached, p);
        filled = filled && p == pixelCount;
    }
    if (complete)
        *complete = filled;
    if (setBits) {
        for (quint32 p = 0; p < reached; ++p)
            pixels[p] |= setBits;
    }
    return used;
}
