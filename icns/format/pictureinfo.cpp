// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// What a picture is without decoding it: the size and the format that reading it
// gives, for QImageReader::size() and imageFormat(). Pixel pictures answer from the
// index, compressed streams from their own headers.

#include "buildconfig.h"
#include "devicewindow.h"
#include "jpeg2000header.h"
#include "picture.h"
#include "picturelimits.h"
#include "png.h"
#include "subtype.h"
#include "warnings.h"

#include <climits>

#include <QImageReader>

namespace {

// Puts the device back where it stood when it was made, as the questions about a
// picture promise, however they read.
class KeptPosition
{
public:
    explicit KeptPosition(QIODevice *device)
        : m_device(device)
        , m_position(device->pos())
    { }
    ~KeptPosition()
    {
        if (m_device->pos() != m_position)
            m_device->seek(m_position);
    }
    KeptPosition(const KeptPosition &) = delete;
    KeptPosition &operator=(const KeptPosition &) = delete;

private:
    QIODevice *m_device;
    qint64 m_position;
};

// The bytes of a payload that the device holds: a length field may claim more.
qint64 heldBytes(QIODevice *device, const IconEntry &entry)
{
    return qBound(qint64(0), device->size() - entry.dataOffset, qint64(entry.dataLength));
}

// The first bytes of a payload, the device left where it stood. No more is asked
// than the device holds: a read makes room for all it is asked for, and a length
// field may claim nearly 4 GiB.
QByteArray payloadStart(QIODevice *device, const IconEntry &entry, qint64 count)
{
    const KeptPosition kept(device);
    const qint64 start = qMin(entry.dataOffset, device->size());
    if (device->pos() != start && !device->seek(start))
        return QByteArray();
    return device->read(qMin(count, heldBytes(device, entry)));
}

// A PNG stream's header: in its first bytes, or after the ancillary chunks that may
// stand before it.
PngHeader pngHeader(QIODevice *device, const IconEntry &entry)
{
    const PngHeader header = parsePngHeader(payloadStart(device, entry, 29));
    if (header.isValid())
        return header;
    const KeptPosition kept(device);
    DeviceWindow stream(device, entry.dataOffset, heldBytes(device, entry));
    return findPngHeader(&stream);
}

// A JPEG 2000 header lies after the boxes before the codestream, a colour profile
// among them: most streams show it in their first kilobytes, a few only whole.
Jpeg2000Header jpeg2000Header(QIODevice *device, const IconEntry &entry)
{
    Jpeg2000Header header = readJpeg2000Header(payloadStart(device, entry, 4096));
    if (!header.valid && entry.dataLength > 4096)
        header = readJpeg2000Header(payloadStart(device, entry, entry.dataLength));
    return header;
}

// The name the warnings give a picture's stream: "png", "jp2", or "unknown" for a
// payload of no known kind.
const char *streamFormatName(const IconEntry &entry)
{
    switch (entry.dataFormat) {
    case IconEntry::FormatPng:
        return "png";
    case IconEntry::FormatJpeg2000:
        return "jp2";
    default:
        return "unknown";
    }
}

} // namespace

const IconEntry &maskFor(const IconIndex &index, const IconEntry &icon)
{
    // An 8-bit mask serves the 24-bit picture of its size, a 1-bit mask the 1, 4 and
    // 8-bit ones; a mask of another variant never counts.
    const quint32 wantedDepth = icon.depth == 32 ? 8 : 1;
    for (const IconEntry &mask : index.masks) {
        if (mask.variant == icon.variant && mask.depth == wantedDepth && mask.height == icon.height
            && mask.width == icon.width)
            return mask;
    }
    return icon;
}

// The format of a classic picture: with a mask, ARGB32 with the picture's own colour
// in every pixel and the mask value as its alpha (not premultiplied: a colour under
// low alpha keeps all its bits); without, the plain format of its depth.
QImage::Format classicFormat(quint32 depth, bool masked)
{
    if (masked)
        return QImage::Format_ARGB32;
    switch (depth) {
    case 1:
        return QImage::Format_Mono;
    case 32:
        return QImage::Format_RGB32;
    }
    return QImage::Format_Indexed8;
}

bool isMasked(const IconIndex &index, const IconEntry &entry)
{
    const IconEntry &mask = maskFor(index, entry);
    return servesAsMask(mask) && !mask.cutShort;
}

QVariant pictureSize(QIODevice *device, const IconIndex &index, int n)
{
    if (n < 0 || n >= index.icons.size())
        return {};
    const IconEntry &entry = index.icons.at(n);
    switch (entry.dataFormat) {
    case IconEntry::FormatPng: {
        const auto declared = index.declaredSizes.constFind(entry.dataOffset);
        if (declared != index.declaredSizes.constEnd())
            return declared->isEmpty() ? QVariant() : QVariant(*declared);
        const PngHeader header = pngHeader(device, entry);
        if (!header.isValid() || header.width == 0 || header.height == 0 || header.width > INT_MAX
            || header.height > INT_MAX)
            return {};
        return QSize(int(header.width), int(header.height));
    }
    case IconEntry::FormatJpeg2000: {
        const Jpeg2000Header header = jpeg2000Header(device, entry);
        if (!header.valid || header.width > INT_MAX || header.height > INT_MAX)
            return {};
        return QSize(int(header.width), int(header.height));
    }
    case IconEntry::FormatUnknown:
        return {};
    case IconEntry::FormatRaw:
    case IconEntry::FormatRle24:
    case IconEntry::FormatArgb:
        break;
    }
    if (entry.width == 0 || entry.height == 0)
        return {};
    return QSize(int(entry.width), int(entry.height));
}

QVariant pictureFormat(QIODevice *device, const IconIndex &index, int n)
{
    if (n < 0 || n >= index.icons.size())
        return {};
    const IconEntry &entry = index.icons.at(n);
    QImage::Format format = QImage::Format_Invalid;
    switch (entry.dataFormat) {
    case IconEntry::FormatPng: {
        // What Qt's PNG reader makes of the stream follows from its first chunks.
        const KeptPosition kept(device);
        format = pngImageFormat(device, qMin(entry.dataOffset, device->size()), entry.dataLength);
        break;
    }
    case IconEntry::FormatJpeg2000:
        if (DecodesJpeg2000) {
            format = jpeg2000Format(jpeg2000Header(device, entry));
        } else {
            // Without OpenJPEG, Qt's own JPEG 2000 reader (where one is installed) knows
            // what it makes of the stream.
            const KeptPosition kept(device);
            DeviceWindow window(device, qMin(entry.dataOffset, device->size()), entry.dataLength);
            format = QImageReader(&window, "jp2").imageFormat();
        }
        break;
    case IconEntry::FormatArgb:
        format = QImage::Format_ARGB32;
        break;
    case IconEntry::FormatRaw:
    case IconEntry::FormatRle24:
        if (entry.depth == 1 || entry.depth == 4 || entry.depth == 8 || entry.depth == 32)
            format = classicFormat(entry.depth, isMasked(index, entry));
        break;
    case IconEntry::FormatUnknown:
        break;
    }
    if (format == QImage::Format_Invalid)
        return {};
    return int(format);
}

PictureCheck checkPicture(QIODevice *device, const IconIndex &index, int n)
{
    PictureCheck check;
    if (n < 0 || n >= index.icons.size())
        return check;
    const IconEntry &entry = index.icons.at(n);
    const qint64 payloadHeld = qMax(qint64(0), device->size() - entry.dataOffset);
    check.width = entry.width;
    check.height = entry.height;
    // A payload that runs past the end of what holds it is cut short whatever it is;
    // the size its stream's header declares names it where the header is there.
    bool cutShort = entry.cutShort;
    const auto cutOrNone = [&] {
        check.problem = cutShort ? PictureProblem::CutShort : PictureProblem::None;
        return check;
    };
    switch (entry.dataFormat) {
    case IconEntry::FormatJpeg2000: {
        const Jpeg2000Header header = jpeg2000Header(device, entry);
        if (header.valid) {
            check.width = header.width;
            check.height = header.height;
        }
        if (!DecodesJpeg2000) {
            check.problem
                = cutShort ? PictureProblem::CutShort : PictureProblem::Jpeg2000Unsupported;
            return check;
        }
        if (!header.valid)
            return cutOrNone();
        if (check.width != 0 && check.height != 0 && jpeg2000ExceedsLimit(header, MaxImageBytes)) {
            check.problem = PictureProblem::TooLarge;
            return check;
        }
        cutShort = cutShort
            || jpeg2000CutShort(
                check.width, check.height, header.components, heldBytes(device, entry));
        break;
    }
    case IconEntry::FormatPng: {
        const PngHeader header = pngHeader(device, entry);
        if (!header.isValid())
            return cutOrNone();
        check.width = header.width;
        check.height = header.height;
        if (!cutShort && pngCutShort(check.width, check.height, 0, header.rawBytes)) {
            const KeptPosition kept(device);
            DeviceWindow stream(device, entry.dataOffset, heldBytes(device, entry));
            cutShort = pngCutShort(
                check.width, check.height, pngImageDataBytes(&stream), header.rawBytes);
        }
        break;
    }
    case IconEntry::FormatRaw:
    case IconEntry::FormatRle24:
        if (entry.width != 0 && entry.height != 0 && entry.depth != 1 && entry.depth != 4
            && entry.depth != 8 && entry.depth != 32) {
            check.problem = PictureProblem::UnsupportedDepth;
            return check;
        }
        Q_FALLTHROUGH();
    case IconEntry::FormatArgb:
        // Pixel pictures are read from the device as far as their pixels reach, so
        // what counts is what the device holds from the payload on.
        cutShort = cutShort
            || (needsFilling(entry.width, entry.height) && payloadHeld < leastPixelBytes(entry));
        break;
    case IconEntry::FormatUnknown:
        check.problem = PictureProblem::UnknownFormat;
        return check;
    }
    if (check.width == 0 || check.height == 0)
        check.problem = PictureProblem::NoPixels;
    else if (exceedsLimit(check.width, check.height))
        check.problem = PictureProblem::TooLarge;
    else if (cutShort)
        check.problem = PictureProblem::CutShort;
    return check;
}

PictureProblem pictureProblem(QIODevice *device, const IconIndex &index, int n)
{
    return checkPicture(device, index, n).problem;
}

void warnProblem(const PictureCheck &check, const IconEntry &entry)
{
    const QByteArray type = osTypeText(entry.ostype);
    const bool stream
        = entry.dataFormat == IconEntry::FormatPng || entry.dataFormat == IconEntry::FormatJpeg2000;
    switch (check.problem) {
    case PictureProblem::None:
    case PictureProblem::Jpeg2000Unsupported:
        break;
    case PictureProblem::NoPixels:
        // A stream that declares no pixels is a damaged stream; a block of no pixels
        // (which no type code gives) makes no picture without a word.
        if (stream)
            qCWarning(lcIcns, IcnsWarning::Undecodable, streamFormatName(entry), type.constData());
        break;
    case PictureProblem::TooLarge:
        qCWarning(lcIcns, IcnsWarning::TooLarge, check.width, check.height,
            MaxImageBytes / (1024 * 1024), type.constData());
        break;
    case PictureProblem::CutShort:
        qCWarning(lcIcns, IcnsWarning::CutShort, check.width, check.height, type.constData());
        break;
    case PictureProblem::UnsupportedDepth:
        qCWarning(lcIcns, IcnsWarning::UnsupportedDepth, entry.depth, type.constData());
        break;
    case PictureProblem::UnknownFormat:
        qCWarning(lcIcns, IcnsWarning::Undecodable, streamFormatName(entry), type.constData());
        break;
    }
}
