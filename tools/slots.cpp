// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#include "slots.h"

#include "slotchoice.h"
#include "subtype.h"

#include <cstring>

namespace {

// Not constexpr: Qt 5 counts the letters with strlen, which clang does not run at
// compile time.
const QLatin1String DarkSuffix("~dark");

} // namespace

QString iconsetFileName(const FamilySlot &slot, bool dark)
{
    return slot.name + (dark ? DarkSuffix : QString()) + QStringLiteral(".png");
}

// Matching is case-sensitive. dark must not be null; it is written once the name ends in ".png",
// even if no slot is found then, so it counts only with a non-null result. The caller does not own
// the slot.
const FamilySlot *slotForIconsetName(const QString &fileName, bool *dark)
{
    if (!fileName.endsWith(QLatin1String(".png")))
        return nullptr;
    QString name = fileName.chopped(4);
    *dark = name.endsWith(DarkSuffix);
    if (*dark)
        name.chop(DarkSuffix.size());
    for (const FamilySlot &slot : familySlots())
        if (slot.name == name)
            return &slot;
    return nullptr;
}

bool pictureSlot(const QByteArray &subType, quint32 *family, quint32 *type)
{
    if (splitSubType(subType, family, type))
        return true;
    *family = 0;
    *type = 0;
    return false;
}

const FamilySlot *drawnForSlot(quint32 type, const QSize &size)
{
    // An oblong size equals no square, so it finds no slot. The first match in the order of
    // familySlots() wins.
    for (const FamilySlot &slot : familySlots())
        if (size == QSize(slot.side, slot.side) && drawnScale(slot.type) == drawnScale(type))
            return &slot;
    return nullptr;
}

QImage argbSquare(const QImage &image)
{
    // Converted first, because the copy below counts on four bytes a pixel.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    if (argb.width() == argb.height())
        return argb;
    const int side = qMax(argb.width(), argb.height());
    QImage square(side, side, QImage::Format_ARGB32);
    square.fill(Qt::transparent);
    // A 16x12 picture gets left 0 and top 2, filling rows 2 to 13. An odd difference leaves the
    // extra pixel at the right or bottom.
    const int left = (side - argb.width()) / 2;
    const int top = (side - argb.height()) / 2;
    for (int y = 0; y < argb.height(); ++y)
        memcpy(
            square.scanLine(top + y) + left * 4, argb.constScanLine(y), size_t(argb.width()) * 4);
    return square;
}
