// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_RUNLENGTH_H
#define VORLIX_RUNLENGTH_H

// Apple's run coding of pixel planes, as the 24-bit classic pictures ("is32" to
// "it32") and the ARGB pictures ("ic04", "ic05") store them. A picture is stored as
// planes, one per channel, each holding one value per pixel in row-major order. A
// plane is a sequence of runs, each headed by one byte h:
//   0x00-0x7f  a literal run: h + 1 values (1 to 128) follow, one byte each;
//   0x80-0xff  a repeat run: one value byte follows, standing for h - 125 pixels
//              (3 to 130).
// Runs cross the ends of rows, never the end of a plane. Planes follow one another
// without a separator: a plane ends when it holds a value for every pixel. A reader
// stops a run that would pass that point there; the bytes of a literal run beyond it
// begin the next plane.

#include <QByteArray>
#include <QVector>

// The most bytes that planeCount planes of pixelCount values can take: a plane of
// one-value literal runs spends two bytes per pixel, every other coding less.
constexpr qint64 maxRunLengthBytes(qint64 pixelCount, int planeCount)
{
    return pixelCount * planeCount * 2;
}

// The fewest bytes that planeCount planes of pixelCount values can take: a plane of
// repeat runs of 130 pixels spends two bytes per 130 pixels.
constexpr qint64 minRunLengthBytes(qint64 pixelCount, int planeCount)
{
    return (pixelCount + 129) / 130 * 2 * planeCount;
}

// Decodes planeCount planes, one after the other, from the size bytes at data into
// pixelCount 32-bit pixel words. Plane k puts each of its values into the byte of the
// word that starts at bit shifts[k], keeps the word's other bits and sets setBits.
// Decoding stops once every plane is complete or when the data ends before a run
// header; a run cut short by the end of the data goes on with zero values, and words
// that no run reached keep what they held. Returns the number of bytes consumed.
// When complete is given, it tells whether every plane was filled.
qint64 decodeRunLengthPlanes(const uchar *data, qint64 size, quint32 *pixels, quint32 pixelCount,
    const int *shifts, int planeCount, quint32 setBits, bool *complete = nullptr);

// Appends the runs of count values to out. Equal values three or more in a row become
// repeat runs, as long as one run allows; everything else goes into literal runs of
// up to 128 values.
void appendRuns(QByteArray *out, const uchar *values, qsizetype count);

// The planes coded one after the other.
QByteArray encodePlanes(const QVector<QByteArray> &planes);

#endif
