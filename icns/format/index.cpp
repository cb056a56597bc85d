// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#include "index.h"

// Every field counts, the payload's position too, so identical pictures at two offsets differ; a
// new field must be added here.
bool IconEntry::operator==(const IconEntry &other) const
{
    return ostype == other.ostype && variant == other.variant && group == other.group
        && width == other.width && height == other.height && depth == other.depth
        && flags == other.flags && dataFormat == other.dataFormat && dataLength == other.dataLength
        && dataOffset == other.dataOffset && cutShort == other.cutShort;
}

// Where several families share a type, the first in the list wins; the pointer may dangle once
// families changes.
const NestedFamily *IconIndex::family(quint32 type) const
{
    for (const NestedFamily &f : families)
        if (f.type == type)
            return &f;
    return nullptr;
}
