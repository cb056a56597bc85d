// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_CLASSIFY_H
#define VORLIX_CLASSIFY_H

// The classification of one picture block, for the walk over the blocks.

#include "index.h"

// Makes the index record of a block from its header, its payload's position and the
// first HeadBytes of its payload (fewer where the device ends), and appends it to the
// index's lists it belongs to. Returns whether it went into either list.
bool classifyEntry(const BlockHeader &header, qint64 payloadPosition, quint32 variant,
    const QByteArray &head, IconIndex *index);

// The same for a block whose head is still on the device, the device's size given;
// the device is left where it stood. False when it cannot be moved there and back. A
// code outside the type-code pattern only warns.
bool indexPictureBlock(QIODevice *device, qint64 deviceSize, const BlockHeader &header,
    qint64 payloadPosition, quint32 variant, IconIndex *index);

#endif
