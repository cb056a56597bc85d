// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#include "slotchoice.h"

#include "typecode.h"

int drawnScale(quint32 type)
{
    switch (type) {
    case osType("ic10"):
    case osType("ic11"):
    case osType("ic12"):
    case osType("ic13"):
    case osType("ic14"):
        return 2;
    }
    return 1;
}

bool fullColour(const IconEntry &entry)
{
    switch (entry.dataFormat) {
    case IconEntry::FormatArgb:
    case IconEntry::FormatPng:
    case IconEntry::FormatJpeg2000:
        return true;
    case IconEntry::FormatRaw:
    case IconEntry::FormatRle24:
        return entry.depth == 32;
    case IconEntry::FormatUnknown:
        break;
    }
    return false;
}

int slotRank(const IconEntry &entry, const QSize &size, quint32 slotType, int slotSide)
{
    // A caller seeking the lowest rank must drop -1 first, as it lies below every real rank.
    if (size != QSize(slotSide, slotSide))
        return -1;
    const int jpeg2000 = entry.dataFormat == IconEntry::FormatJpeg2000 ? 1 : 0;
    // Depth and payload do not count here: 0 or 1 stays below the 2 where other types start.
    if (entry.ostype == slotType)
        return jpeg2000;
    int payload = 5;
    switch (entry.dataFormat) {
    case IconEntry::FormatArgb:
        payload = 0;
        break;
    case IconEntry::FormatPng:
    case IconEntry::FormatJpeg2000:
        payload = 1;
        break;
    case IconEntry::FormatRaw:
    case IconEntry::FormatRle24:
        payload = entry.depth == 32 ? 2 : entry.depth == 8 ? 3 : entry.depth == 4 ? 4 : 5;
        break;
    case IconEntry::FormatUnknown:
        break;
    }
    // Payload varies by at most 2 within either colour class, so the 4 for scale outweighs it:
    // 24-bit pixels at the slot's scale give 3, ARGB at the other scale 5, 8-bit at the slot's
    // scale 12.
    const int tier = 1 + (fullColour(entry) ? 0 : 8)
        + (drawnScale(entry.ostype) == drawnScale(slotType) ? 0 : 4) + payload;
    // Doubling frees the low bit for the tie-break: tier 2 gives PNG 4, JPEG 2000 5.
    return 2 * tier + jpeg2000;
}
