// Decoding: PNG and JPEG 2000 streams through Qt, the classic 1, 4 and 8-bit indexed
// pictures, 24-bit colour (raw or run-length coded) and the masks that give classic
// pictures their transparency.

#include "jpeg2000.h"
#include "runlength.h"
#include "subtype.h"
#include "vorlixhandler_p.h"

#include <QBuffer>
#include <QImageReader>

namespace {

// Pixel data is not bounded by the block's length: a picture takes as many bytes as
// its geometry needs, running on into whatever follows, and bytes beyond the end of
// the device read as zero. The bytes are fetched in one piece, at most as many as the
// decoder can consume and as the device still holds, and the device is left just
// after the last byte the decoder took.
class PixelData
{
public:
    PixelData(QIODevice *device, qint64 maxBytes)
        : m_device(device)
        , m_start(device->pos())
        , m_data(device->read(qBound<qint64>(0, maxBytes, device->size() - m_start)))
    { }
    ~PixelData() { m_device->seek(m_start + m_used); }
    PixelData(const PixelData &) = delete;
    PixelData &operator=(const PixelData &) = delete;

    bool atEnd() const { return m_used >= m_data.size(); }
    bool isEmpty() const { return m_data.isEmpty(); }
    // The bytes not yet taken, for decoders that work on a whole range at once; they
    // report back with consume() how many they used.
    const uchar *rest() const
    {
        return reinterpret_cast<const uchar *>(m_data.constData()) + m_used;
    }
    qint64 restSize() const { return m_data.size() - m_used; }
    void consume(qint64 count) { skip(count); }
    quint8 peek() const { return atEnd() ? 0 : quint8(m_data.at(int(m_used))); }
    quint8 next() { return atEnd() ? 0 : quint8(m_data.at(int(m_used++))); }
    void skip(qint64 count) { m_used = qMin<qint64>(m_used + count, m_data.size()); }

private:
    QIODevice *m_device;
    qint64 m_start;
    QByteArray m_data;
    qint64 m_used = 0;
};

QVector<QRgb> makePalette256()
{
    // A 6x6x6 colour cube from white to (but without) black, then ramps of red,
    // green, blue and grey over ten levels, then black.
    static const int cube[6] = { 0xff, 0xcc, 0x99, 0x66, 0x33, 0x00 };
    static const int ramp[10] = { 0xee, 0xdd, 0xbb, 0xaa, 0x88, 0x77, 0x55, 0x44, 0x22, 0x11 };
    QVector<QRgb> table;
    table.reserve(256);
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                if (r != 5 || g != 5 || b != 5)
                    table.append(qRgb(cube[r], cube[g], cube[b]));
    for (int level : ramp)
        table.append(qRgb(level, 0, 0));
    for (int level : ramp)
        table.append(qRgb(0, level, 0));
    for (int level : ramp)
        table.append(qRgb(0, 0, level));
    for (int level : ramp)
        table.append(qRgb(level, level, level));
    table.append(qRgb(0, 0, 0));
    return table;
}

bool exceedsLimit(qint64 width, qint64 height)
{
    return width * height * 4 > MaxImageBytes;
}

void warnTooLarge(qint64 width, qint64 height, quint32 ostype)
{
    qWarning("VorlixHandler::read(): Failed, image of %lldx%lld pixels exceeds the limit of "
             "%lld MiB. OSType: \"%s\"",
        width, height, MaxImageBytes / (1024 * 1024), osTypeText(ostype).constData());
}

// libpng reserves an ancillary chunk (text, colour profile, Exif) whole, as long as
// its length field says, before reading it, and only warns when that length is
// absurd: a few hundred bytes could make it ask for gigabytes. A stream whose chunk
// claims more bytes than the stream holds is cut short and cannot decode anyway.
// Pixel data (IDAT) is read in pieces, and whatever follows IEND is never read.
bool pngChunksFit(const QByteArray &png)
{
    qint64 position = 8; // the signature
    while (position + 8 <= png.size()) {
        const auto *field = reinterpret_cast<const uchar *>(png.constData() + position);
        const qint64 length = qint64(field[0]) << 24 | field[1] << 16 | field[2] << 8 | field[3];
        const QByteArray type = png.mid(int(position) + 4, 4);
        if (type == "IEND")
            break;
        if (type != "IDAT" && position + 12 + length > png.size())
            return false;
        position += 12 + length;
    }
    return true;
}

// PNG streams go to Qt's own decoder, JPEG 2000 streams to OpenJPEG where the build
// has it and to Qt otherwise; the size a stream declares is checked before any pixel
// is decoded.
QImage decodeCompressed(const QByteArray &data, const char *format, quint32 ostype)
{
    QImage result;
    const bool jpeg2000 = qstrcmp(format, "jp2") == 0;
    if (jpeg2000 && haveOpenJpeg()) {
        bool tooLarge = false;
        result = decodeJpeg2000(data, MaxImageBytes, &tooLarge);
        if (tooLarge) {
            const Jpeg2000Header header = readJpeg2000Header(data);
            warnTooLarge(header.width, header.height, ostype);
            return QImage();
        }
    } else if (qstrcmp(format, "png") != 0 || pngChunksFit(data)) {
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, format);
        const QSize declared = reader.size();
        if (declared.isValid() && exceedsLimit(declared.width(), declared.height())) {
            warnTooLarge(declared.width(), declared.height(), ostype);
            return QImage();
        }
        result = reader.read();
    }
    if (result.isNull())
        qWarning("VorlixHandler::read(): Failed, compressed format \"%s\" is not supported by "
                 "your Qt library or this file is corrupt. OSType: \"%s\"",
            format ? format : "unknown", osTypeText(ostype).constData());
    return result;
}

// 1, 4 and 8-bit pictures. The packed bits run on from row to row: rows are not
// aligned to bytes.
QImage decodeIndexedImage(QDataStream &stream, const IconEntry &entry)
{
    const bool mono = entry.depth == 1;
    QImage image;
    if (!allocatePicture(int(entry.width), int(entry.height),
            mono ? QImage::Format_Mono : QImage::Format_Indexed8, &image))
        return image;
    image.setColorTable(mono ? palette2() : entry.depth == 4 ? palette16() : palette256());

    const qint64 pixelCount = qint64(entry.width) * entry.height;
    PixelData data(stream.device(), (pixelCount * entry.depth + 7) / 8);
    quint8 byte = 0;
    qint64 p = 0;
    for (int y = 0; y < image.height(); ++y) {
        uchar *line = image.scanLine(y);
        switch (entry.depth) {
        case 1:
            memset(line, 0, size_t(image.bytesPerLine()));
            for (int x = 0; x < image.width(); ++x, ++p) {
                if (p % 8 == 0)
                    byte = data.next();
                if (byte & 0x80)
                    line[x >> 3] |= 0x80 >> (x & 7);
                byte = quint8(byte << 1);
            }
            break;
        case 4:
            for (int x = 0; x < image.width(); ++x, ++p) {
                if (p % 2 == 0)
                    byte = data.next();
                line[x] = byte >> 4;
                byte = quint8(byte << 4);
            }
            break;
        default:
            for (int x = 0; x < image.width(); ++x)
                line[x] = data.next();
            break;
        }
    }
    return image;
}

// 24-bit colour, either four bytes per pixel (red, green, blue, unused) or three
// run-length coded planes (red, then green, then blue).
QImage decodeRgbImage(QDataStream &stream, const IconEntry &entry)
{
    QImage image;
    if (!allocatePicture(int(entry.width), int(entry.height), QImage::Format_RGB32, &image))
        return image;
    // RGB32 scan lines are exactly width words long, so the pixels are one array.
    auto *pixels = reinterpret_cast<QRgb *>(image.bits());
    const quint32 pixelCount = entry.width * entry.height;

    if (entry.dataFormat != IconEntry::FormatRle24) {
        PixelData data(stream.device(), qint64(pixelCount) * 4);
        for (quint32 p = 0; p < pixelCount; ++p) {
            const quint8 red = data.next();
            const quint8 green = data.next();
            const quint8 blue = data.next();
            data.next();
            pixels[p] = qRgb(red, green, blue);
        }
        return image;
    }

    // Pixels that the runs never reach, because the file ends early, stay opaque black.
    image.fill(qRgb(0, 0, 0));
    // An optional four-byte lead-in comes first, then the red, green and blue planes.
    PixelData data(stream.device(), 4 + maxRunLengthBytes(pixelCount, 3));
    if (data.isEmpty())
        return QImage();
    if (data.peek() == 0)
        data.skip(4);
    static const int shifts[3] = { 16, 8, 0 };
    data.consume(decodeRunLengthPlanes(
        data.rest(), data.restSize(), pixels, pixelCount, shifts, 3, 0xff000000u));
    return image;
}

// "ARGB" and four run-length coded planes: alpha, red, green, blue. Pixels that the
// runs never reach stay transparent. Such pictures carry their own alpha and no mask.
QImage decodeArgbImage(QDataStream &stream, const IconEntry &entry)
{
    QImage image;
    if (!allocatePicture(int(entry.width), int(entry.height), QImage::Format_ARGB32, &image))
        return image;
    image.fill(0);
    auto *pixels = reinterpret_cast<QRgb *>(image.bits());
    const quint32 pixelCount = entry.width * entry.height;
    PixelData data(stream.device(), 4 + maxRunLengthBytes(pixelCount, 4));
    data.skip(4);
    static const int shifts[4] = { 24, 16, 8, 0 };
    data.consume(
        decodeRunLengthPlanes(data.rest(), data.restSize(), pixels, pixelCount, shifts, 4, 0));
    return image;
}

} // namespace

const QVector<QRgb> &palette2()
{
    static const QVector<QRgb> table { qRgb(0xff, 0xff, 0xff), qRgb(0, 0, 0) };
    return table;
}

const QVector<QRgb> &palette16()
{
    static const QVector<QRgb> table {
        0xffffffff,
        0xfffcf305,
        0xffff6402,
        0xffdd0806,
        0xfff20884,
        0xff4600a5,
        0xff0000d4,
        0xff02abea,
        0xff1fb714,
        0xff006411,
        0xff562c05,
        0xff90713a,
        0xffc0c0c0,
        0xff808080,
        0xff404040,
        0xff000000,
    };
    return table;
}

const QVector<QRgb> &palette256()
{
    static const QVector<QRgb> table = makePalette256();
    return table;
}

bool VorlixHandler::read(QImage *image)
{
    QImage result;
    if (!ensureScanned()) {
        qWarning("VorlixHandler::read(): The device wasn't parsed properly!");
        return false;
    }
    // A well-formed root with no picture blocks indexes to nothing.
    if (currentIndex < 0 || currentIndex >= icons.size())
        return false;
    const IconEntry &entry = icons.at(currentIndex);

    QIODevice *dev = device();
    QDataStream stream(dev);
    stream.setByteOrder(QDataStream::BigEndian);
    if (!dev->seek(qMin(entry.dataOffset, dev->size())))
        return false;

    if (entry.dataFormat == IconEntry::FormatRaw || entry.dataFormat == IconEntry::FormatRle24) {
        if (entry.width == 0 || entry.height == 0) {
            // no picture to make
        } else if (entry.depth != 1 && entry.depth != 4 && entry.depth != 8 && entry.depth != 32) {
            qWarning("VorlixHandler::read(): Failed, unsupported icon bit depth: %u, OSType: "
                     "\"%s\"",
                entry.depth, osTypeText(entry.ostype).constData());
        } else if (exceedsLimit(entry.width, entry.height)) {
            warnTooLarge(entry.width, entry.height, entry.ostype);
        } else {
            result = entry.depth == 32 ? decodeRgbImage(stream, entry)
                                       : decodeIndexedImage(stream, entry);
            if (!result.isNull()) {
                const QImage mask = readMask(stream, findMask(entry));
                if (!mask.isNull())
                    result.setAlphaChannel(mask);
            }
        }
    } else if (entry.dataFormat == IconEntry::FormatArgb) {
        if (entry.width == 0 || entry.height == 0) {
            // no picture to make
        } else if (exceedsLimit(entry.width, entry.height)) {
            warnTooLarge(entry.width, entry.height, entry.ostype);
        } else {
            result = decodeArgbImage(stream, entry);
        }
    } else {
        const char *format = entry.dataFormat == IconEntry::FormatPng ? "png"
            : entry.dataFormat == IconEntry::FormatJpeg2000           ? "jp2"
                                                                      : nullptr;
        // Only what the device still holds is read: a wrapped length near 4 GiB must
        // not turn into an allocation of that size.
        const qint64 available = qMax<qint64>(0, dev->size() - dev->pos());
        result = decodeCompressed(
            dev->read(qMin<qint64>(entry.dataLength, available)), format, entry.ostype);
    }

    *image = result;
    return !result.isNull();
}

const IconEntry &VorlixHandler::findMask(const IconEntry &icon) const
{
    // An 8-bit mask serves the 24-bit picture of its size, a 1-bit mask the 1, 4 and
    // 8-bit ones; a mask of another variant never counts.
    const quint32 wantedDepth = icon.depth == 32 ? 8 : 1;
    for (const IconEntry &mask : masks) {
        if (mask.variant == icon.variant && mask.depth == wantedDepth && mask.height == icon.height
            && mask.width == icon.width)
            return mask;
    }
    return icon;
}

QImage VorlixHandler::readMask(QDataStream &stream, const IconEntry &mask) const
{
    if (!(mask.flags & IconEntry::HoldsMask))
        return QImage();
    if (mask.depth != 1 && mask.depth != 8) {
        qWarning("readMask(): Failed, unusual bit depth: %u OSType: \"%s\"", mask.depth,
            osTypeText(mask.ostype).constData());
        return QImage();
    }

    // In a combined block the mask follows the picture's own bits.
    qint64 maskOffset = mask.dataOffset;
    if (mask.flags == (IconEntry::HoldsImage | IconEntry::HoldsMask))
        maskOffset += qint64(mask.depth) * mask.width * mask.height / 8;

    QIODevice *dev = stream.device();
    const qint64 oldPosition = dev->pos();
    if (!dev->seek(qMin(maskOffset, dev->size())))
        return QImage();

    QImage image(int(mask.width), int(mask.height), QImage::Format_RGB32);
    if (!image.isNull()) {
        const qint64 pixelCount = qint64(mask.width) * mask.height;
        PixelData data(dev, (pixelCount * mask.depth + 7) / 8);
        auto *pixels = reinterpret_cast<QRgb *>(image.bits());
        quint8 byte = 0;
        for (qint64 p = 0; p < pixelCount; ++p) {
            int value;
            if (mask.depth == 1) {
                if (p % 8 == 0)
                    byte = data.next();
                value = byte & 0x80 ? 255 : 0;
                byte = quint8(byte << 1);
            } else {
                value = data.next();
            }
            pixels[p] = qRgb(value, value, value);
        }
    }
    dev->seek(oldPosition);
    return image;
}
