// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_BLOCKREADER_H
#define VORLIX_BLOCKREADER_H

#include "devicewindow.h"
#include "index.h"

#include <QHash>
#include <QIODevice>
#include <QtEndian>

// Reads the chain of blocks. The device's size is asked once, when the walk starts: a
// file asks the system each time, and a walk meets hundreds of blocks. Headers are
// read in one piece. Skips only move the reader's position; the device follows when
// something is read there (a short way forwards by reading past, else by a seek), so
// a chain of skips costs one move. Headers already seen on the way through the table
// of contents are not read again. Like a data stream, the reader remembers that a
// read or a skip came up short until the walk ends.
class BlockReader
{
public:
    explicit BlockReader(QIODevice *device)
        : m_device(device)
        , m_size(device->size())
        , m_pos(device->pos())
    { }

    QIODevice *device() const { return m_device; }
    qint64 size() const { return m_size; }
    qint64 pos() const { return m_pos; }
    bool atEnd() const { return m_pos >= m_size; }
    bool ok() const { return m_ok; }

    // Brings the device to the reader's position, for whatever reads it directly.
    bool sync()
    {
        if (m_device->pos() == m_pos)
            return true;
        if (moveDeviceTo(m_device, m_pos))
            return true;
        m_ok = false;
        return false;
    }

    // A header cut off by the device's end keeps the whole values it got, and 0 for
    // the rest.
    BlockHeader readHeader()
    {
        const auto known = m_seen.constFind(m_pos);
        if (known != m_seen.constEnd()) {
            m_pos += 8;
            return *known;
        }
        uchar bytes[8] = {};
        qint64 got = 0;
        if (sync())
            got = m_device->read(reinterpret_cast<char *>(bytes), 8);
        m_pos = m_device->pos();
        return parseHeader(bytes, got);
    }

    // The 8 header bytes at a position, as read there on the way through the table of
    // contents.
    void remember(qint64 position, const char *bytes, qint64 size)
    {
        if (size >= 8)
            m_seen.insert(position, parseHeader(reinterpret_cast<const uchar *>(bytes), 8));
    }

    // The payload of a block is skipped with a signed 32-bit count. A negative count
    // (a block length below 8 wrapped around) moves nothing and marks the walk as
    // failed, as running off the end of the device does. Returns the bytes skipped,
    // or -1.
    qint64 skipPayload(quint32 length)
    {
        const qint32 count = qint32(length);
        if (count < 0) {
            m_ok = false;
            return -1;
        }
        const qint64 skipped = qBound(qint64(0), qint64(count), m_size - m_pos);
        m_pos += skipped;
        if (skipped != count)
            m_ok = false;
        return skipped;
    }

    // A position beyond the device's end is taken as the end itself: nothing can be
    // read there either way, and seeking a writable buffer past its end would grow it.
    bool seekWithin(qint64 position)
    {
        m_pos = qMin(position, m_size);
        return sync();
    }

    bool moveTo(qint64 position)
    {
        m_pos = position;
        return sync();
    }

    // Bytes in one piece, as many of count as the device still holds.
    QByteArray readBytes(qint64 count)
    {
        QByteArray bytes;
        if (sync())
            bytes = m_device->read(qBound(qint64(0), count, m_size - m_pos));
        m_pos = m_device->pos();
        return bytes;
    }

    // Entry `index` of a table read in one piece; one cut off by the table's end
    // reads as readHeader() gives it.
    BlockHeader headerIn(const QByteArray &table, qint64 index)
    {
        return parseHeader(reinterpret_cast<const uchar *>(table.constData()) + index * 8,
            qBound(qint64(0), qint64(table.size()) - index * 8, qint64(8)));
    }

private:
    BlockHeader parseHeader(const uchar *bytes, qint64 got)
    {
        BlockHeader header;
        if (got >= 4)
            header.ostype = qFromBigEndian<quint32>(bytes);
        if (got == 8)
            header.length = qFromBigEndian<quint32>(bytes + 4);
        else
            m_ok = false;
        return header;
    }

    QIODevice *m_device;
    qint64 m_size;
    qint64 m_pos;
    bool m_ok = true;
    QHash<qint64, BlockHeader> m_seen;
};

#endif
