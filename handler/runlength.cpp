// The run coding shared by the 24-bit and ARGB pictures.

#include "runlength.h"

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

} // namespace

qint64 decodeRunLengthPlanes(const uchar *data, qint64 size, quint32 *pixels, quint32 pixelCount,
    const int *shifts, int planeCount, quint32 setBits, bool *complete)
{
    // A plane's values are stored straight into their byte of each pixel word, four
    // bytes apart; runs are checked against the data's end once each, not per byte.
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
