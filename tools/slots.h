// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_SLOTS_H
#define VORLIX_SLOTS_H

#include "family.h"

#include <QByteArray>
#include <QSize>
#include <QString>

// How the pictures of an icon file and of an .iconset folder map onto the slots of an
// app icon, for pack and iconset.

// The slot's file in an .iconset folder: "icon_16x16@2x.png", with "~dark" before the
// suffix for the dark appearance ("icon_512x512~dark.png").
QString iconsetFileName(const FamilySlot &slot, bool dark);

// The slot that an .iconset file name stands for, or null for any other name.
const FamilySlot *slotForIconsetName(const QString &fileName, bool *dark);

// Where a picture lies, from its sub-type as the reader gives it: the code of the
// family that holds it (0 at the top level: "ic08"; a variant: "odrp-ICN#"; the dark
// family: "fdd92fa8-ic09") and its own type code. False, with both 0, for a sub-type
// that is no type code (pictures of other formats have none).
bool pictureSlot(const QByteArray &subType, quint32 *family, quint32 *type);

// How well a picture of an icon file fills the slot, lower being better: the picture
// of the slot's own type first, then pictures of the slot's size by payload: ARGB
// ("ic04", "ic05"), PNG or JPEG 2000 (the other modern types), 24-bit classic, and
// the other classic pictures last. Of two that rank alike, a PNG stream goes before
// a JPEG 2000 one (jpeg2000), as Apple's tools write PNG. -1 when the picture does
// not fit at all.
int slotRank(quint32 type, bool jpeg2000, const QSize &size, const FamilySlot &slot);

#endif
