// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_HANDLERSUPPORT_H
#define VORLIX_HANDLERSUPPORT_H

// Helpers for the tests of the handler and the format library.

#include "index.h"
#include "picture.h"
#include "pixels.h"
#include "testsupport.h"
#include "typecode.h"
#include "vorlixhandler_p.h"
#include "warnings.h"

#include <QBuffer>

// A handler reading from an in-memory copy of the bytes.
struct BufferHandler
{
    explicit BufferHandler(const QByteArray &data, QIODevice::OpenMode mode = QIODevice::ReadOnly)
        : bytes(data)
    {
        buffer.setBuffer(&bytes);
        buffer.open(mode);
        handler.setDevice(&buffer);
    }
    QByteArray bytes;
    QBuffer buffer;
    VorlixHandler handler;
};

// The index of a file's bytes, as the handler's scan makes it; *ok tells whether the
// scan succeeded (the index then holds what it found before it failed).
inline IconIndex indexOf(const QByteArray &file, bool *ok = nullptr)
{
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    IconIndex index;
    const bool scanned = scanIcns(&buffer, &index);
    if (ok)
        *ok = scanned;
    return index;
}

#endif
