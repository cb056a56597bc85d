// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// Windows onto a region of a device, for Qt's decoders.

#include "devicewindow.h"

#include <QtEndian>

#include <cstring>

bool moveDeviceTo(QIODevice *device, qint64 position)
{
    constexpr qint64 ShortWay = 4096;
    const qint64 distance = position - device->pos();
    if (distance == 0)
        return true;
    if (distance < 0 || distance > ShortWay)
        return device->seek(position);
    char scratch[ShortWay];
    return device->read(scratch, distance) == distance;
}

DeviceWindow::DeviceWindow(QIODevice *source, qint64 offset, qint64 length)
    : m_source(source)
    , m_offset(offset)
    // A window that begins past the end of the source holds nothing.
    , m_length(qBound<qint64>(0, length, qMax<qint64>(0, source->size() - offset)))
{
    // Qt's decoders ask for what they need; the source buffers on its own.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 DeviceWindow::readSource(qint64 position, char *data, qint64 count)
{
    count = qMin(count, m_length - position);
    if (count <= 0)
        return 0;
    if (m_source->pos() != m_offset + position && !m_source->seek(m_offset + position))
        return -1;
    return m_source->read(data, count);
}

qint64 DeviceWindow::readData(char *data, qint64 maxSize)
{
    return readSource(pos(), data, maxSize);
}

bool PngWindow::checkChunk(const uchar *header)
{
    const qint64 length = qFromBigEndian<quint32>(header);
    const char *type = reinterpret_cast<const char *>(header + 4);
    if (memcmp(type, "IEND", 4) == 0) {
        m_checking = false;
        return true;
    }
    if (memcmp(type, "IDAT", 4) != 0 && m_nextChunk + 12 + length > size())
        return false;
    m_nextChunk += 12 + length;
    return true;
}

qint64 PngWindow::readData(char *data, qint64 maxSize)
{
    const qint64 start = pos();
    if (m_refusedChunk >= 0)
        maxSize = qMin(maxSize, m_refusedChunk - start);
    if (maxSize <= 0)
        return -1;
    qint64 got = readSource(start, data, maxSize);
    // Each chunk header that begins in the bytes read is looked at before they are
    // handed on. One that lies only partly in them (or that a seek passed over) is
    // read from the source on its own.
    while (got > 0 && m_checking && m_nextChunk < start + got) {
        uchar header[8];
        if (m_nextChunk >= start && m_nextChunk + 8 <= start + got) {
            memcpy(header, data + (m_nextChunk - start), 8);
        } else if (m_nextChunk + 8 > size()) {
            m_checking = false; // the stream ends inside the header: nothing to reserve
            break;
        } else if (readSource(m_nextChunk, reinterpret_cast<char *>(header), 8) != 8) {
            return -1;
        }
        if (!checkChunk(header)) {
            m_refusedChunk = m_nextChunk;
            got = m_nextChunk - start;
            if (got <= 0)
                return -1;
        }
    }
    return got;
}
