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

#include <QtGlobal>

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

#endif
