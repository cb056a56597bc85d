// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_CLASSIFY_H
#define VORLIX_CLASSIFY_H

// The classification of one picture block, for the walk over the blocks.

#include "index.h"
#include "typecode.h"

#include <limits>

// Makes the index record of a block from its header, the split of its type code
// (which matched the pattern), its payload's position and the headSize first bytes
// of its payload at head (HeadBytes, fewer where the device ends), and appends it to
// the index's lists it belongs to. end is where what holds the block ends: the file,
// or its root or container where that ends first; a payload that runs past it is cut
// short. Returns whether it went into either list.
bool classifyEntry(const BlockHeader &header, const TypeCodeParts &parts, qint64 payloadPosition,
    quint32 variant, const char *head, qint64 headSize, qint64 end, IconIndex *index);

// The same for a block whose head is still on the device, the device's size given,
// and end where what holds the block ends before the device does; the device is left
// where it stood. False when it cannot be moved there and back. A code outside the
// type-code pattern only warns.
bool indexPictureBlock(QIODevice *device, qint64 deviceSize, const BlockHeader &header,
    qint64 payloadPosition, quint32 variant, IconIndex *index,
    qint64 end = std::numeric_limits<qint64>::max());

// The same, with the split of the block's type code made already.
bool indexPictureBlock(QIODevice *device, qint64 deviceSize, const BlockHeader &header,
    const TypeCodeParts &parts, qint64 payloadPosition, quint32 variant, IconIndex *index,
    qint64 end);

#endif
