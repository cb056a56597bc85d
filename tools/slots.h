// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_SLOTS_H
#define VORLIX_SLOTS_H

#include "family.h"

#include <QByteArray>
#include <QImage>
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

// The app-icon slot that a picture is drawn for, by its pixel size and the scale its
// type is drawn at (slotchoice.h): "ic11" and "il32" are both 32 pixels wide, but
// drawn for icon_16x16@2x and icon_32x32. Null for a picture of no slot's size
// (48 pixels, 16x12).
const FamilySlot *drawnForSlot(quint32 type, const QSize &size);

// A picture as ARGB32 on a square: an oblong one (the 16x12 minis) centred on a
// transparent square of its longer side, as pack and iconset take it into a slot.
QImage argbSquare(const QImage &image);

#endif
