// The run coding shared by the 24-bit and ARGB pictures.

#include "runlength.h"

qint64 decodeRunLengthPlanes(const uchar *data, qint64 size, quint32 *pixels, quint32 pixelCount,
    const int *shifts, int planeCount, quint32 setBits)
{
    qint64 used = 0;
    // Bytes past the end read as zero, as a stream read past its end does.
    const auto next = [&]() -> quint32 { return used < size ? data[used++] : 0; };
    for (int plane = 0; plane < planeCount; ++plane) {
        const int shift = shifts[plane];
        const quint32 keep = ~(0xffu << shift);
        quint32 p = 0;
        while (p < pixelCount && used < size) {
            const quint32 header = next();
            if (header < 0x80) {
                for (quint32 count = header + 1; count > 0 && p < pixelCount; --count, ++p)
                    pixels[p] = (pixels[p] & keep) | next() << shift | setBits;
            } else {
                const quint32 value = next() << shift;
                for (quint32 count = header - 125; count > 0 && p < pixelCount; --count, ++p)
                    pixels[p] = (pixels[p] & keep) | value | setBits;
            }
        }
    }
    return used;
}
