// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// Reading a picture: the limits every picture must meet, the dispatch to the pixel
// decoders (pixels.cpp), PNG and JPEG 2000 streams, and the masks that give classic
// pictures their transparency.

#include "decode.h"
#include "buildconfig.h"
#include "devicewindow.h"
#include "jpeg2000.h"
#include "picture.h"
#include "picturelimits.h"
#include "pixels.h"
#include "png.h"
#include "pngdecoder.h"
#include "runlength.h"
#include "subtype.h"
#include "warnings.h"

#include <QImageReader>

#include <cstring>
#include <utility>

namespace {

void warnTooLarge(qint64 width, qint64 height, quint32 ostype)
{
    qCWarning(lcIcns, IcnsWarning::TooLarge, width, height, MaxImageBytes / (1024 * 1024),
        osTypeText(ostype).constData());
}

void warnUndecodable(const char *format, quint32 ostype)
{
    qCWarning(lcIcns, IcnsWarning::Undecodable, format ? format : "unknown",
        osTypeText(ostype).constData());
}

// JPEG 2000 streams go to OpenJPEG where the build has it, which decodes them from
// memory; for a picture scaled to a size, at the lowest resolution that reaches it.
// Whether the picture fits the limits is known before; OpenJPEG's own working memory
// only once it has read the stream's headers.
QImage decodeJpeg2000Payload(QIODevice *device, qint64 length, const PictureCheck &check,
    quint32 ostype, const QSize &scaledTo)
{
    const QByteArray data = device->read(length);
    bool tooLarge = false;
    QImage result = decodeJpeg2000ForSize(data, MaxImageBytes, scaledTo, &tooLarge);
    if (tooLarge) {
        warnTooLarge(check.width, check.height, ostype);
        return QImage();
    }
    if (result.isNull())
        warnUndecodable("jp2", ostype);
    return result;
}

// PNG streams that the plugin's own decoder does not take, and JPEG 2000 streams in a
// build without OpenJPEG, go to Qt's own decoders, which read them in place on the
// device. The size the stream declares to Qt must keep to the limit too.
QImage decodeWithQt(
    QIODevice *device, qint64 offset, qint64 length, const char *format, quint32 ostype)
{
    const bool png = qstrcmp(format, "png") == 0;
    QScopedPointer<DeviceWindow> window(
        png ? new PngWindow(device, offset, length) : new DeviceWindow(device, offset, length));
    QImageReader reader(window.data(), format);
    const QSize declared = reader.size();
    if (declared.isValid() && exceedsLimit(declared.width(), declared.height())) {
        warnTooLarge(declared.width(), declared.height(), ostype);
        return QImage();
    }
    const QImage result = reader.read();
    if (result.isNull())
        warnUndecodable(format, ostype);
    return result;
}

// A mask as read, for the picture it serves. The picture's own bytes are fetched
// already, and the device stands after them.
MaskBits readMask(QIODevice *dev, const IconEntry &mask, qint64 deviceSize)
{
    MaskBits result;
    if (!(mask.flags & IconEntry::HoldsMask))
        return result;
    if (!servesAsMask(mask)) {
        qCWarning(lcIcns, IcnsWarning::MaskDepth, mask.depth, osTypeText(mask.ostype).constData());
        return result;
    }
    // A mask cut short serves no picture: the picture reads as it would without it.
    if (mask.cutShort) {
        qCWarning(lcIcns, IcnsWarning::CutShort, qint64(mask.width), qint64(mask.height),
            osTypeText(mask.ostype).constData());
        return result;
    }

    // In a combined block the mask follows the picture's own bits.
    qint64 maskOffset = mask.dataOffset;
    if (mask.flags == (IconEntry::HoldsImage | IconEntry::HoldsMask))
        maskOffset += qint64(mask.depth) * mask.width * mask.height / 8;

    // A small mask a short way ahead (often the very next block) is peeked at, which
    // leaves the device where the picture's data ends; any other is read where it
    // lies, and the picture's decoding puts the device back. (A large peek would make
    // the device's buffer grow to hold it.)
    constexpr qint64 PeekReach = 4096;
    const qint64 start = qMin(maskOffset, deviceSize);
    const qint64 bytes = (qint64(mask.width) * mask.height * mask.depth + 7) / 8;
    const qint64 present = qMin(bytes, deviceSize - start);
    const qint64 ahead = start - dev->pos();
    if (ahead >= 0 && ahead + present <= PeekReach) {
        result.bits.resize(int(ahead + present));
        const qint64 got = dev->peek(result.bits.data(), ahead + present);
        result.bits.resize(int(qMax<qint64>(got, ahead)));
        result.bits.remove(0, int(ahead));
    } else {
        if (!moveDeviceTo(dev, start))
            return result;
        result.bits.resize(int(present));
        result.bits.resize(int(qMax<qint64>(dev->read(result.bits.data(), present), 0)));
    }
    // Bits beyond the end of the device read as zero: transparent.
    const int got = int(result.bits.size());
    if (got < bytes) {
        result.bits.resize(int(bytes));
        memset(result.bits.data() + got, 0, size_t(bytes - got));
    }
    result.depth = mask.depth;
    return result;
}

// 1, 4, 8 and 24-bit pictures. The picture's bytes are fetched, then its mask, so
// that the picture is made in one pass with its alpha. Run-length planes in a
// well-formed file end with the payload; raw pixels take exactly their bits.
QImage decodeClassic(
    QIODevice *dev, const IconIndex &index, const IconEntry &entry, qint64 deviceSize)
{
    const qint64 pixels = qint64(entry.width) * entry.height;
    const bool runs = entry.dataFormat == IconEntry::FormatRle24;
    // The most the pixels can take, and the bytes expected in the first piece.
    const qint64 most = runs ? 4 + maxRunLengthBytes(pixels, 3) : (pixels * entry.depth + 7) / 8;
    PixelData data(dev, deviceSize, most, runs ? qint64(entry.dataLength) : most);
    // A run-length payload with nothing to read makes no picture and looks for no mask.
    if (runs && data.isEmpty())
        return QImage();
    const MaskBits mask = readMask(dev, maskFor(index, entry), deviceSize);
    return entry.depth == 32 ? decodeRgbImage(data, entry, mask)
                             : decodeIndexedImage(data, entry, mask);
}

// PNG and JPEG 2000 streams. Only what the device still holds is read: a wrapped
// length near 4 GiB must not turn into a window of that size. The streams of real
// icons take the plugin's own PNG decoder (pngdecoder.h), which gives what Qt would
// give, or OpenJPEG. Afterwards the device stands at the end of those bytes, wherever
// the decoder stopped.
QImage decodeCompressed(QIODevice *dev, const IconEntry &entry, const PictureCheck &check,
    qint64 deviceSize, const QSize &scaledTo)
{
    const qint64 payload = dev->pos();
    const qint64 length = qMin<qint64>(entry.dataLength, deviceSize - payload);
    QImage result;
    if (entry.dataFormat == IconEntry::FormatJpeg2000 && DecodesJpeg2000)
        result = decodeJpeg2000Payload(dev, length, check, entry.ostype, scaledTo);
    else if (entry.dataFormat != IconEntry::FormatPng
        || !readIconPng(dev, payload, length, &result))
        result = decodeWithQt(dev, payload, length,
            entry.dataFormat == IconEntry::FormatPng ? "png" : "jp2", entry.ostype);
    if (dev->pos() != payload + length)
        dev->seek(payload + length);
    return result;
}

} // namespace

bool readPicture(
    QIODevice *dev, const IconIndex &index, int n, QImage *image, const QSize &scaledTo)
{
    // A well-formed root with no picture blocks indexes to nothing.
    if (n < 0 || n >= index.icons.size())
        return false;
    const IconEntry &entry = index.icons.at(n);
    // The device's size is asked once: a file asks the system each time.
    const qint64 deviceSize = dev->size();
    const qint64 payload = qMin(entry.dataOffset, deviceSize);
    if (dev->pos() != payload && !dev->seek(payload))
        return false;

    // What the block and the stream's header tell decides first; the decoders refuse
    // only for what decoding finds.
    const PictureCheck check = checkPicture(dev, index, n);
    const bool stream
        = entry.dataFormat == IconEntry::FormatPng || entry.dataFormat == IconEntry::FormatJpeg2000;
    QImage result;
    if (check.problem != PictureProblem::None
        && check.problem != PictureProblem::Jpeg2000Unsupported) {
        warnProblem(check, entry);
        // A refused stream is passed over whole, as a decoded one is.
        if (stream)
            dev->seek(payload + qMin<qint64>(entry.dataLength, deviceSize - payload));
    } else if (stream) {
        result = decodeCompressed(dev, entry, check, deviceSize, scaledTo);
    } else if (entry.dataFormat == IconEntry::FormatArgb) {
        result = decodeArgbImage(dev, entry, deviceSize);
    } else {
        result = decodeClassic(dev, index, entry, deviceSize);
    }
    *image = std::move(result);
    return true;
}
