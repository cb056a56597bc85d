// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#include "slots.h"

#include "subtype.h"

namespace {

// Not constexpr: Qt 5 counts the letters with strlen, which clang does not run at
// compile time.
const QLatin1String DarkSuffix("~dark");

} // namespace

QString iconsetFileName(const FamilySlot &slot, bool dark)
{
    return slot.name + (dark ? DarkSuffix : QString()) + QStringLiteral(".png");
}

// A name without ".png" leaves *dark unwritten, so it is meaningful only with a non-null result.
// "icon_16x16~dark.png" loses ".png", then "~dark", and "icon_16x16" is compared with the slot
// names.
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

int slotRank(quint32 type, bool jpeg2000, const QSize &size, const FamilySlot &slot)
{
    if (size != QSize(slot.side, slot.side))
        return -1;
    int rank = 4;
    const FamilySlot *own = findSlot(type);
    if (type == slot.type)
        rank = 0;
    else if (own && own->payload == FamilySlot::Argb)
        rank = 1;
    else if (own && own->payload == FamilySlot::Png)
        rank = 2;
    else if (own && own->payload == FamilySlot::Classic)
        rank = 3;
    // Doubling keeps the payload order ahead of the stream kind: the slot's own type scores 0 or
    // 1, ARGB 2 or 3, and a type without a slot 8 or 9, the odd score being JPEG 2000.
    return 2 * rank + (jpeg2000 ? 1 : 0);
}
