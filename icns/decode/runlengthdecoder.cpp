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

// Where each plane starts, when every plane is whole in the data: each run's bytes
// all present, including the last. Returns the bytes the planes take, or -1 when
// some plane runs into the data's end.
qint64 findPlanes(
    const uchar *data, qint64 size, quint32 pixelCount, int planeCount, qint64 *starts)
{
    qint64 used = 0;
    for (int plane = 0; plane < planeCount; ++plane) {
        starts[plane] = used;
        quint32 p = 0;
        while (p < pixelCount) {
            if (used >= size)
                return -1;
            const quint32 header = data[used++];
            const quint32 count = header < 0x80 ? header + 1 : header - 125;
            const quint32 taken = qMin(count, pixelCount - p);
            used += header < 0x80 ? taken : 1;
            if (used > size)
                return -1;
            p += taken;
        }
    }
    return used;
}

// One plane's place in its runs while the planes are decoded side by side.
struct PlaneCursor
{
    const uchar *next; // the next header
    const uchar *values; // the run's values; one byte for a repeat run
    quint32 step; // 1 in a literal run, 0 in a repeat run
    quint32 left = 0; // pixels left in the run
};

template <int Planes, int S0, int S1, int S2, int S3>
void emitStretch(quint32 *out, quint32 count, quint32 keep, quint32 setBits, const PlaneCursor &c0,
    const PlaneCursor &c1, const PlaneCursor &c2, const PlaneCursor &c3)
{
    for (quint32 i = 0; i < count; ++i) {
        quint32 word = (out[i] & keep) | setBits | quint32(c0.values[i * c0.step]) << S0
            | quint32(c1.values[i * c1.step]) << S1 | quint32(c2.values[i * c2.step]) << S2;
        if (Planes == 4)
            word |= quint32(c3.values[i * c3.step]) << S3;
        out[i] = word;
    }
}

// Decodes whole planes side by side, so that every pixel word is written once: in
// each stretch where no plane's run changes, the pixels take one value or the next
// literal value from each plane.
void decodeSideBySide(const uchar *data, const qint64 *starts, quint32 *pixels, quint32 pixelCount,
    const int *shifts, int planeCount, quint32 setBits)
{
    PlaneCursor cursors[4];
    quint32 keep = 0xffffffffu;
    for (int k = 0; k < planeCount; ++k) {
        cursors[k].next = data + starts[k];
        keep &= ~(0xffu << shifts[k]);
    }
    // The two layouts the pictures use get loops of their own, with the shifts known.
    const bool rgb = planeCount == 3 && shifts[0] == 16 && shifts[1] == 8 && shifts[2] == 0;
    const bool argb
        = planeCount == 4 && shifts[0] == 24 && shifts[1] == 16 && shifts[2] == 8 && shifts[3] == 0;
    quint32 p = 0;
    while (p < pixelCount) {
        quint32 stretch = pixelCount - p;
        for (int k = 0; k < planeCount; ++k) {
            PlaneCursor &c = cursors[k];
            if (c.left == 0) {
                const quint32 header = *c.next++;
                const quint32 count = header < 0x80 ? header + 1 : header - 125;
                c.left = qMin(count, pixelCount - p);
                c.values = c.next;
                c.step = header < 0x80 ? 1 : 0;
                c.next += header < 0x80 ? c.left : 1;
            }
            stretch = qMin(stretch, c.left);
        }
        quint32 *out = pixels + p;
        const PlaneCursor &c0 = cursors[0];
        const PlaneCursor &c1 = cursors[1];
        const PlaneCursor &c2 = cursors[2];
        const PlaneCursor &c3 = cursors[planeCount - 1];
        if (rgb)
            emitStretch<3, 16, 8, 0, 0>(out, stretch, keep, setBits, c0, c1, c2, c3);
        else if (argb)
            emitStretch<4, 24, 16, 8, 0>(out, stretch, keep, setBits, c0, c1, c2, c3);
        else
            for (quint32 i = 0; i < stretch; ++i) {
                quint32 word = (out[i] & keep) | setBits;
                for (int k = 0; k < planeCount; ++k)
                    word |= quint32(cursors[k].values[i * cursors[k].step]) << shifts[k];
                out[i] = word;
            }
        for (int k = 0; k < planeCount; ++k) {
            cursors[k].values += stretch * cursors[k].step;
            cursors[k].left -= stretch;
        }
        p += stretch;
    }
}

} // namespace

qint64 decodeRunLengthPlanes(const uchar *data, qint64 size, quint32 *pixels, quint32 pixelCount,
    const int *shifts, int planeCount, quint32 setBits, bool *complete)
{
    // Well-formed data, every plane whole, is decoded side by side.
    qint64 starts[4];
    if (planeCount >= 3 && planeCount <= 4) {
        const qint64 whole = findPlanes(data, size, pixelCount, planeCount, starts);
        if (whole >= 0) {
            decodeSideBySide(data, starts, pixels, pixelCount, shifts, planeCount, setBits);
            if (complete)
                *complete = true;
            return whole;
        }
    }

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
