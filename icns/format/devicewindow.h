// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_DEVICEWINDOW_H
#define VORLIX_DEVICEWINDOW_H

#include <QIODevice>

// Moves a device to a position: a short way forwards by reading past, so that the
// device's own buffer serves it (a seek on a file is a system call and drops that
// buffer), any other way by a seek.
bool moveDeviceTo(QIODevice *device, qint64 position);

// A read-only, random-access view of a region of another device: positions 0 to
// size() - 1 of the window are positions offset to offset + size() - 1 of the source.
// Qt's own decoders read a compressed payload through it where it lies, without a
// copy. The window never reads the source beyond the region, and a region that runs
// past the source's end is cut there. The source is moved only by reads through the
// window; nothing else may move it while the window is read.
class DeviceWindow : public QIODevice
{
public:
    DeviceWindow(QIODevice *source, qint64 offset, qint64 length);

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_length; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

    // Reads from the source at a window position, seeking it only when it does not
    // already stand there.
    qint64 readSource(qint64 position, char *data, qint64 count);

private:
    QIODevice *m_source;
    qint64 m_offset;
    qint64 m_length;
};

// The window over a PNG stream. libpng reserves an ancillary chunk (text, colour
// profile, Exif) whole, as long as its length field says, before reading it, and only
// warns when that length is absurd: a few hundred bytes could make it ask for
// gigabytes. The window looks at every chunk header before handing it on and ends the
// stream at a chunk other than pixel data (IDAT) that claims more bytes than the
// stream holds, so that such a chunk is never reserved. Whatever follows IEND is
// passed on unchecked.
class PngWindow : public DeviceWindow
{
public:
    using DeviceWindow::DeviceWindow;

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    bool checkChunk(const uchar *header);

    qint64 m_nextChunk = 8; // after the signature
    qint64 m_refusedChunk = -1;
    bool m_checking = true;
};

#endif
