#include "slots.h"

#include "vorlixhandler_p.h"

namespace {

constexpr QLatin1String DarkSuffix("~dark");

} // namespace

QString iconsetFileName(const FamilySlot &slot, bool dark)
{
    return slot.name + (dark ? DarkSuffix : QString()) + QStringLiteral(".png");
}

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

void splitSubType(const QByteArray &subType, QByteArray *family, QByteArray *type)
{
    const int dash = subType.size() > 4 ? subType.lastIndexOf('-') : -1;
    if (dash < 0 || subType.size() - dash - 1 != 4) {
        family->clear();
        *type = subType;
        return;
    }
    *family = subType.left(dash);
    *type = subType.mid(dash + 1);
}

bool isDarkFamily(const QByteArray &family)
{
    return family == osTypeBytes(DarkFamilyType)
        || family.toLower() == osTypeBytes(DarkFamilyType).toHex();
}

int slotRank(const QByteArray &type, const QSize &size, const FamilySlot &slot)
{
    if (size != QSize(slot.side, slot.side))
        return -1;
    if (osTypeFromBytes(type) == slot.type)
        return 0;
    const FamilySlot *own = findSlot(osTypeFromBytes(type));
    if (!own)
        return 4;
    switch (own->payload) {
    case FamilySlot::Argb:
        return 1;
    case FamilySlot::Png:
        return 2;
    case FamilySlot::Classic:
        return 3;
    }
    return 4;
}
