// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_SLOTCHOICE_H
#define VORLIX_SLOTCHOICE_H

// Which picture of a file is drawn for which slot of an app icon. A picture is drawn
// for a size in points at a scale: "ic05" holds the artwork for 32 points on a screen
// of one pixel a point (@1x), "ic11" the artwork for 16 points on one of two (@2x),
// both 32 pixels wide. The artist draws each differently (fine lines, holes in a
// film strip), so a slot is filled from a picture drawn for it where there is one.

#include "index.h"

#include <QSize>

// The scale a type's pictures are drawn for: 2 for "ic10" to "ic14" (the @2x
// pictures of 512, 16, 32, 128 and 256 points), 1 for every other type: "ic04" to
// "ic09", "icp4" to "icp6" and all the classic types ("is32", "il32", "ICN#", ...).
int drawnScale(quint32 type);

// Whether a picture holds full colour: ARGB, PNG, JPEG 2000 or 24-bit classic
// pixels, not 1, 4 or 8-bit ones.
bool fullColour(const IconEntry &entry);

// How well a picture fills the slot of type slotType and slotSide pixels a side,
// lower being better; size is the picture's as read, an oblong one centred on a
// square. -1 when it does not fit: it is not of the slot's size. Best is the picture
// of the slot's own type; then, in this order, pictures in full colour before those
// of 1, 4 or 8 bits, pictures drawn at the slot's scale before the others, and by
// payload: ARGB, then PNG or JPEG 2000, then 24-bit classic pixels with their mask,
// then 8, 4 and 1-bit ones. Of two that rank alike a PNG stream goes before a JPEG 2000 one, as
// Apple's tools write PNG. The ranks of a picture of another type run from 2 up,
// even for PNG: a source without a type code (a picture file) that ranks as an ARGB
// picture drawn at the slot's scale takes 2.
int slotRank(const IconEntry &entry, const QSize &size, quint32 slotType, int slotSide);

#endif
