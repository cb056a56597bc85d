// Decoding: PNG and JPEG 2000 streams through Qt, the classic 1, 4 and 8-bit indexed
// pictures, 24-bit colour (raw or run-length coded) and the masks that give classic
// pictures their transparency.

#include "devicewindow.h"
#include "jpeg2000.h"
#include "png.h"
#include "runlength.h"
#include "subtype.h"
#include "vorlixhandler_p.h"

#include <QImageReader>

#include <cstring>

namespace {

// Pixel data is not bounded by the block's length: a picture takes as many bytes as
// its geometry needs, running on into whatever follows, and bytes beyond the end of
// the device read as zero. The bytes are fetched in one piece, as many as the picture
// is expected to take; the rest of what the decoder could consume (never more than
// the device still holds) follows in a second piece only if it asks for more. The
// device is left just after the last byte the decoder took.
class PixelData
{
public:
    PixelData(QIODevice *device, qint64 deviceSize, qint64 maxBytes, qint64 expected)
        : m_device(device)
        , m_start(device->pos())
        , m_limit(qBound<qint64>(0, maxBytes, deviceSize - m_start))
        , m_data(device->read(qMin(expected, m_limit)))
    { }
    ~PixelData()
    {
        if (m_device->pos() != m_start + m_used)
            m_device->seek(m_start + m_used);
    }
    PixelData(const PixelData &) = delete;
    PixelData &operator=(const PixelData &) = delete;

    bool atEnd() { return m_used >= m_data.size() && !more(); }
    // Whether the device holds nothing from the start on.
    bool isEmpty() { return m_data.isEmpty() && !more(); }
    // The bytes not yet taken, for decoders that work on a whole range at once; they
    // report back with consume() how many they used.
    const uchar *rest() const
    {
        return reinterpret_cast<const uchar *>(m_data.constData()) + m_used;
    }
    qint64 restSize() const { return m_data.size() - m_used; }
    qint64 used() const { return m_used; }
    void consume(qint64 count) { m_used = qMin<qint64>(m_used + count, m_data.size()); }
    quint8 peek() { return atEnd() ? 0 : quint8(m_data.at(int(m_used))); }
    quint8 next() { return atEnd() ? 0 : quint8(m_data.at(int(m_used++))); }
    void skip(qint64 count)
    {
        if (m_used + count > m_data.size())
            more();
        consume(count);
    }
    // Fetches the second piece; false when there is nothing more to fetch.
    bool more()
    {
        if (m_data.size() >= m_limit)
            return false;
        const qint64 before = m_data.size();
        if (m_device->pos() != m_start + before && !m_device->seek(m_start + before))
            return false;
        m_data += m_device->read(m_limit - before);
        m_limit = m_data.size();
        return m_data.size() > before;
    }

private:
    QIODevice *m_device;
    qint64 m_start;
    qint64 m_limit; // bytes that the decoder may take in all
    QByteArray m_data;
    qint64 m_used = 0;
};

// Decodes run-length planes from where the data stands. They are expected to end
// within the first piece, the payload; if they run on past it, they are decoded once
// more over every byte that may take part (the first pass wrote a prefix of what the
// second writes, so nothing of it remains).
void decodePlanes(PixelData &data, quint32 *pixels, quint32 pixelCount, const int *shifts,
    int planeCount, quint32 setBits)
{
    bool complete = false;
    qint64 used = decodeRunLengthPlanes(
        data.rest(), data.restSize(), pixels, pixelCount, shifts, planeCount, setBits, &complete);
    if (!complete && data.more())
        used = decodeRunLengthPlanes(
            data.rest(), data.restSize(), pixels, pixelCount, shifts, planeCount, setBits);
    data.consume(used);
}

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

void warnUndecodable(const char *format, quint32 ostype)
{
    qWarning("VorlixHandler::read(): Failed, compressed format \"%s\" is not supported by "
             "your Qt library or this file is corrupt. OSType: \"%s\"",
        format ? format : "unknown", osTypeText(ostype).constData());
}

void warnCutShort(qint64 width, qint64 height, quint32 ostype)
{
    qWarning("VorlixHandler::read(): Failed, image data of %lldx%lld pixels is cut short. "
             "OSType: \"%s\"",
        width, height, osTypeText(ostype).constData());
}

// No real icon has a side above this. Larger pictures are made only when the file
// holds enough bytes to fill them, so that a tiny file cannot make the host allocate
// and compute as if it were huge; smaller ones are decoded whatever is missing.
constexpr quint32 MaxUncheckedSide = 1024;

bool needsFilling(quint32 width, quint32 height)
{
    return width > MaxUncheckedSide || height > MaxUncheckedSide;
}

// The fewest bytes that can code a picture: raw data needs all of its bits; a
// run-length plane at least one repeat run (two bytes) for every 130 pixels, after
// the "ARGB" tag where there is one.
qint64 leastPixelBytes(const IconEntry &entry)
{
    const qint64 pixels = qint64(entry.width) * entry.height;
    switch (entry.dataFormat) {
    case IconEntry::FormatRle24:
        return minRunLengthBytes(pixels, 3);
    case IconEntry::FormatArgb:
        return 4 + minRunLengthBytes(pixels, 4);
    }
    return entry.depth == 32 ? pixels * 4 : (pixels * entry.depth + 7) / 8;
}

// JPEG 2000 streams go to OpenJPEG where the build has it, which decodes them from
// memory.
QImage decodeJpeg2000Payload(QIODevice *device, qint64 length, quint32 ostype)
{
    const QByteArray data = device->read(length);
    const Jpeg2000Header header = readJpeg2000Header(data);
    if (header.valid && jpeg2000ExceedsLimit(header, MaxImageBytes)) {
        warnTooLarge(header.width, header.height, ostype);
        return QImage();
    }
    // A larger picture needs at least a thousandth of a byte per sample: the stream's
    // own header tells, before the decoder allocates anything.
    if (header.valid && !exceedsLimit(header.width, header.height)
        && needsFilling(header.width, header.height)
        && qint64(data.size()) * 1000 < qint64(header.width) * header.height * header.components) {
        warnCutShort(header.width, header.height, ostype);
        return QImage();
    }
    bool tooLarge = false;
    QImage result = decodeJpeg2000(data, MaxImageBytes, &tooLarge);
    if (tooLarge) {
        warnTooLarge(header.width, header.height, ostype);
        return QImage();
    }
    if (result.isNull())
        warnUndecodable("jp2", ostype);
    return result;
}

// PNG streams, and JPEG 2000 streams in a build without OpenJPEG, go to Qt's own
// decoders, which read them in place on the device. The size a stream declares is
// checked before any pixel is decoded.
QImage decodeCompressed(
    QIODevice *device, qint64 offset, qint64 length, const char *format, quint32 ostype)
{
    if (qstrcmp(format, "jp2") == 0 && haveOpenJpeg())
        return decodeJpeg2000Payload(device, length, ostype);
    const bool png = qstrcmp(format, "png") == 0;
    // The header lies in the device's buffer already: looking costs no system call.
    const PngHeader header
        = png ? parsePngHeader(device->peek(qMin<qint64>(29, length))) : PngHeader();
    QScopedPointer<DeviceWindow> window(
        png ? new PngWindow(device, offset, length) : new DeviceWindow(device, offset, length));
    QImageReader reader(window.data(), format);
    const QSize declared = reader.size();
    if (declared.isValid() && exceedsLimit(declared.width(), declared.height())) {
        warnTooLarge(declared.width(), declared.height(), ostype);
        return QImage();
    }
    // Deflate codes at most 1032 bytes in one: a larger picture whose pixel data is
    // shorter than that cannot be whole.
    if (header.isValid() && needsFilling(header.width, header.height)) {
        DeviceWindow stream(device, offset, length);
        if (pngImageDataBytes(&stream) * 1032 < header.rawBytes) {
            warnCutShort(header.width, header.height, ostype);
            return QImage();
        }
    }
    const QImage result = reader.read();
    if (result.isNull())
        warnUndecodable(format, ostype);
    return result;
}

// 1, 4 and 8-bit pictures. The packed bits run on from row to row: rows are not
// aligned to bytes. Unmasked, the colour indices are kept with the colour table; with
// a mask, each pixel gets its colour and its alpha at once.
QImage decodeIndexedImage(PixelData &data, const IconEntry &entry, const MaskBits &mask)
{
    const QImage::Format format = classicFormat(entry.depth, !mask.isNull());
    QImage image;
    if (!allocatePicture(int(entry.width), int(entry.height), format, &image))
        return image;
    const QVector<QRgb> &table = entry.depth == 1 ? palette2()
        : entry.depth == 4                        ? palette16()
                                                  : palette256();
    if (format != QImage::Format_ARGB32)
        image.setColorTable(table);

    // The bits run on across rows: a count of the values left in the current byte
    // carries over from one row to the next.
    const int depth = int(entry.depth);
    const int shift = 8 - depth;
    const int perByte = 8 / depth;
    int left = 0;
    quint8 byte = 0;
    const auto nextIndex = [&]() {
        if (left == 0) {
            byte = data.next();
            left = perByte;
        }
        const int index = byte >> shift;
        byte = quint8(byte << depth);
        --left;
        return index;
    };
    const QRgb *colours = table.constData();
    qint64 p = 0;
    for (int y = 0; y < image.height(); ++y) {
        uchar *line = image.scanLine(y);
        const int width = image.width();
        if (format == QImage::Format_Mono) {
            memset(line, 0, size_t(image.bytesPerLine()));
            for (int x = 0; x < width; ++x)
                if (nextIndex())
                    line[x >> 3] |= 0x80 >> (x & 7);
        } else if (format == QImage::Format_ARGB32) {
            auto *argb = reinterpret_cast<QRgb *>(line);
            for (int x = 0; x < width; ++x, ++p)
                argb[x] = (colours[nextIndex()] & 0x00ffffffu) | quint32(mask.alpha(p)) << 24;
        } else {
            for (int x = 0; x < width; ++x)
                line[x] = uchar(nextIndex());
        }
    }
    return image;
}

// 24-bit colour, either four bytes per pixel (red, green, blue, unused) or three
// run-length coded planes (red, then green, then blue). With a mask, the alpha of
// each pixel is set before its colour is decoded.
QImage decodeRgbImage(PixelData &data, const IconEntry &entry, const MaskBits &mask)
{
    const bool masked = !mask.isNull();
    QImage image;
    if (!allocatePicture(int(entry.width), int(entry.height), classicFormat(32, masked), &image))
        return image;
    // 32-bit scan lines are exactly width words long, so the pixels are one array.
    auto *pixels = reinterpret_cast<QRgb *>(image.bits());
    const quint32 pixelCount = entry.width * entry.height;

    if (entry.dataFormat != IconEntry::FormatRle24) {
        for (quint32 p = 0; p < pixelCount; ++p) {
            const quint8 red = data.next();
            const quint8 green = data.next();
            const quint8 blue = data.next();
            data.next();
            pixels[p] = qRgba(red, green, blue, masked ? mask.alpha(p) : 255);
        }
        return image;
    }

    // Pixels that the runs never reach, because the file ends early, stay black.
    if (masked) {
        mask.fillAlpha(pixels, pixelCount);
    } else {
        image.fill(qRgb(0, 0, 0));
    }
    // An optional four-byte lead-in comes first, then the red, green and blue planes.
    if (data.peek() == 0)
        data.skip(4);
    static const int shifts[3] = { 16, 8, 0 };
    // The alpha is in place already, opaque or the mask's.
    decodePlanes(data, pixels, pixelCount, shifts, 3, 0);
    return image;
}

// "ARGB" and four run-length coded planes: alpha, red, green, blue. Pixels that the
// runs never reach stay transparent. Such pictures carry their own alpha and no mask.
QImage decodeArgbImage(QDataStream &stream, const IconEntry &entry, qint64 deviceSize)
{
    QImage image;
    if (!allocatePicture(int(entry.width), int(entry.height), QImage::Format_ARGB32, &image))
        return image;
    image.fill(0);
    auto *pixels = reinterpret_cast<QRgb *>(image.bits());
    const quint32 pixelCount = entry.width * entry.height;
    // In a well-formed file the planes end with the payload.
    PixelData data(stream.device(), deviceSize, 4 + maxRunLengthBytes(pixelCount, 4),
        qint64(entry.dataLength));
    data.skip(4);
    static const int shifts[4] = { 24, 16, 8, 0 };
    decodePlanes(data, pixels, pixelCount, shifts, 4, 0);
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
    // The device's size is asked once: a file asks the system each time.
    const qint64 deviceSize = dev->size();
    const qint64 payload = qMin(entry.dataOffset, deviceSize);
    if (dev->pos() != payload && !dev->seek(payload))
        return false;
    // What the device holds from the payload on: all that any decoder can take.
    const qint64 held = deviceSize - payload;

    switch (entry.dataFormat) {
    case IconEntry::FormatRaw:
    case IconEntry::FormatRle24:
        if (entry.width == 0 || entry.height == 0) {
            // no picture to make
        } else if (entry.depth != 1 && entry.depth != 4 && entry.depth != 8 && entry.depth != 32) {
            qWarning("VorlixHandler::read(): Failed, unsupported icon bit depth: %u, OSType: "
                     "\"%s\"",
                entry.depth, osTypeText(entry.ostype).constData());
        } else if (exceedsLimit(entry.width, entry.height)) {
            warnTooLarge(entry.width, entry.height, entry.ostype);
        } else if (needsFilling(entry.width, entry.height) && held < leastPixelBytes(entry)) {
            warnCutShort(entry.width, entry.height, entry.ostype);
        } else {
            // The picture's bytes are fetched, then its mask, so that the picture is
            // made in one pass with its alpha. Run-length planes in a well-formed file
            // end with the payload; raw pixels take exactly their bits.
            const qint64 pixels = qint64(entry.width) * entry.height;
            const bool runs = entry.dataFormat == IconEntry::FormatRle24;
            const qint64 most
                = runs ? 4 + maxRunLengthBytes(pixels, 3) : (pixels * entry.depth + 7) / 8;
            PixelData data(dev, deviceSize, most, runs ? qint64(entry.dataLength) : most);
            // A run-length payload with nothing to read makes no picture and looks for
            // no mask.
            if (!runs || !data.isEmpty()) {
                const MaskBits mask = readMask(stream, findMask(entry), deviceSize);
                result = entry.depth == 32 ? decodeRgbImage(data, entry, mask)
                                           : decodeIndexedImage(data, entry, mask);
            }
        }
        break;
    case IconEntry::FormatArgb:
        if (entry.width == 0 || entry.height == 0) {
            // no picture to make
        } else if (exceedsLimit(entry.width, entry.height)) {
            warnTooLarge(entry.width, entry.height, entry.ostype);
        } else if (needsFilling(entry.width, entry.height) && held < leastPixelBytes(entry)) {
            warnCutShort(entry.width, entry.height, entry.ostype);
        } else {
            result = decodeArgbImage(stream, entry, deviceSize);
        }
        break;
    default: {
        const char *format = entry.dataFormat == IconEntry::FormatPng ? "png"
            : entry.dataFormat == IconEntry::FormatJpeg2000           ? "jp2"
                                                                      : nullptr;
        // Only what the device still holds is read: a wrapped length near 4 GiB must
        // not turn into a window of that size. Afterwards the device stands at the end
        // of those bytes, wherever the decoder stopped.
        const qint64 length = qMin<qint64>(entry.dataLength, held);
        result = decodeCompressed(dev, payload, length, format, entry.ostype);
        if (dev->pos() != payload + length)
            dev->seek(payload + length);
        break;
    }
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

MaskBits VorlixHandler::readMask(
    QDataStream &stream, const IconEntry &mask, qint64 deviceSize) const
{
    MaskBits result;
    if (!(mask.flags & IconEntry::HoldsMask))
        return result;
    if (mask.depth != 1 && mask.depth != 8) {
        qWarning("readMask(): Failed, unusual bit depth: %u OSType: \"%s\"", mask.depth,
            osTypeText(mask.ostype).constData());
        return result;
    }

    // In a combined block the mask follows the picture's own bits.
    qint64 maskOffset = mask.dataOffset;
    if (mask.flags == (IconEntry::HoldsImage | IconEntry::HoldsMask))
        maskOffset += qint64(mask.depth) * mask.width * mask.height / 8;

    // The picture's own bytes are fetched already. A small mask a short way ahead
    // (often the very next block) is peeked at, which leaves the device where the
    // picture's data ends; any other is read where it lies, and the picture's
    // decoding puts the device back. (A large peek would make the device's buffer
    // grow to hold it.)
    constexpr qint64 PeekReach = 4096;
    QIODevice *dev = stream.device();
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
        result.bits = dev->read(present);
    }
    // Bits beyond the end of the device read as zero: transparent.
    if (result.bits.size() < bytes)
        result.bits.append(QByteArray(int(bytes - result.bits.size()), '\0'));
    result.depth = mask.depth;
    return result;
}
