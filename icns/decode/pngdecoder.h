// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_PNGDECODER_H
#define VORLIX_PNGDECODER_H

// A decoder for the PNG streams that icons hold, about three times faster than Qt's
// own PNG reader and with the very same result: 8-bit RGBA, RGB and palette pictures,
// not interlaced, at most 4096 pixels a side, with the chunks that real icons carry.
// It takes a stream only when it can give exactly what Qt's reader gives (format,
// pixels, colour table, colour space, text, dots per metre); for every other stream,
// and every stream on which it meets anything unexpected, it declines, and the caller
// hands the stream to Qt.

#include <QByteArray>
#include <QIODevice>
#include <QImage>

// Decodes a whole PNG stream held in memory. False leaves *image alone: the stream is
// Qt's to decode.
bool decodeIconPng(const QByteArray &stream, QImage *image);

// Decodes the PNG stream of `length` bytes at `offset` on the device. On false the
// device stands at `offset` again and *image is left alone.
bool readIconPng(QIODevice *device, qint64 offset, qint64 length, QImage *image);

#endif
