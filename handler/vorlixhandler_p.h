#ifndef VORLIXHANDLER_P_H
#define VORLIXHANDLER_P_H

#include <QDataStream>
#include <QHash>
#include <QImage>
#include <QImageIOHandler>
#include <QSet>
#include <QVector>

// An OSType is a four-character block type code kept as a 32-bit number whose most
// significant byte is the first character; the file stores it big-endian.
constexpr quint32 osType(const char (&code)[5])
{
    return quint32(quint8(code[0])) << 24 | quint32(quint8(code[1])) << 16
        | quint32(quint8(code[2])) << 8 | quint32(quint8(code[3]));
}

// The four bytes of a type code, most significant first; zero bytes are kept.
QByteArray osTypeBytes(quint32 code);

// The type code spelt by four bytes; any other length names no type and gives 0.
quint32 osTypeFromBytes(const QByteArray &bytes);

// How much of a payload the classification looks at: the signatures, and the header
// of a PNG stream, which names its size.
constexpr qint64 HeadBytes = 32;

// Whether the type code's text (its bytes up to the first zero byte, as Latin-1) has
// the form of a picture type: letters, a group letter, up to two digits, an optional
// mask suffix ("ICN#", "il32", "s8mk").
bool matchesTypeCodePattern(quint32 code);

// The same, with the warning for a code outside the pattern, whose block then makes
// no picture and is looked at no further.
bool acceptsTypeCode(quint32 code);

// The 8-byte header of a block, and the form of a table-of-contents entry. `length`
// counts the whole block, these 8 bytes included.
struct BlockHeader
{
    quint32 ostype = 0;
    quint32 length = 0;
};

QDataStream &operator>>(QDataStream &stream, BlockHeader &header);

// The index record of one picture block. The payload stays on the device.
struct IconEntry
{
    enum Flags : quint32 {
        HoldsImage = 1,
        HoldsMask = 2,
    };
    enum DataFormat : quint32 {
        FormatUnknown = 0,
        FormatRaw = 1,
        FormatRle24 = 2,
        FormatPng = 3,
        FormatJpeg2000 = 4,
        FormatArgb = 5, // "ARGB", then four run-length coded planes (alpha, red, green, blue)
    };

    quint32 ostype = 0;
    quint32 variant = 0; // type code of the enclosing variant container, 0 at top level
    quint32 group = 0; // the group letter of the type code, as a Latin-1 code
    quint32 width = 0;
    quint32 height = 0;
    quint32 depth = 0;
    quint32 flags = 0;
    quint32 dataFormat = FormatUnknown;
    quint32 dataLength = 0; // block length - 8, wrapping for lengths below 8
    qint64 dataOffset = 0; // device position of the first payload byte

    bool operator==(const IconEntry &other) const;
    bool operator!=(const IconEntry &other) const { return !(*this == other); }
};
Q_DECLARE_TYPEINFO(IconEntry, Q_PRIMITIVE_TYPE);

// The fixed colour tables of the 1, 4 and 8-bit classic pictures.
const QVector<QRgb> &palette2();
const QVector<QRgb> &palette16();
const QVector<QRgb> &palette256();

// No picture whose decoded form would need more than this is made: a file sets its
// pictures' geometry freely through length fields, and real icons stay far below it
// (1024 x 1024 x 4 bytes = 4 MiB).
constexpr qint64 MaxImageBytes = 256 * 1024 * 1024;

// Makes the picture that a decoder fills. Under Qt 6 this goes through
// QImageIOHandler::allocateImage, so that a program's QImageReader::setAllocationLimit
// refuses a picture as Qt's own readers do (with Qt's own warning); MaxImageBytes
// stays the upper bound either way. False leaves *image null.
bool allocatePicture(int width, int height, QImage::Format format, QImage *image);

class BlockReader;

// A type code's text split into the group letter, the depth digits and the mask
// suffix ("ICN#": group N, no digits, suffix "#"; "s8mk": group s, depth 8, "mk").
struct TypeCodeParts
{
    bool matched = false;
    quint32 group = 0; // the group letter's Latin-1 code
    bool hasDepth = false;
    quint32 depth = 0; // the value of the depth digits
    bool hasMask = false;
};
TypeCodeParts splitTypeCode(quint32 code);

// Moves a device to a position: a short way forwards by reading past, so that the
// device's own buffer serves it (a seek on a file is a system call and drops that
// buffer), any other way by a seek.
bool moveDeviceTo(QIODevice *device, qint64 position);

// The format of a classic (1, 4, 8 or 24-bit) picture as read, with or without a mask.
QImage::Format classicFormat(quint32 depth, bool masked);

// A mask as read, for the picture it serves: one bit per pixel (most significant
// first; a set bit is opaque) or one byte per pixel (the alpha value), in row-major
// order, holding every pixel of the picture. Bytes beyond the device's end read as 0.
struct MaskBits
{
    QByteArray bits;
    quint32 depth = 0; // 1 or 8; 0 for no mask

    bool isNull() const { return depth == 0; }
    quint8 alpha(qint64 pixel) const
    {
        const auto *data = reinterpret_cast<const uchar *>(bits.constData());
        if (depth == 8)
            return data[pixel];
        return data[pixel >> 3] & (0x80 >> (pixel & 7)) ? 255 : 0;
    }
    // Sets every one of count pixel words to its alpha, with black as its colour.
    void fillAlpha(quint32 *pixels, qint64 count) const
    {
        const auto *data = reinterpret_cast<const uchar *>(bits.constData());
        if (depth == 8) {
            for (qint64 p = 0; p < count; ++p)
                pixels[p] = quint32(data[p]) << 24;
        } else {
            for (qint64 p = 0; p < count; ++p)
                pixels[p] = alpha(p) == 255 ? 0xff000000u : 0;
        }
    }
};

class VorlixHandler : public QImageIOHandler
{
public:
    enum ScanState {
        ScanFailed = -1,
        NotScanned = 0,
        Scanned = 1,
    };

    VorlixHandler();
    ~VorlixHandler() override;

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 dropped name() from the handler interface; the format is what setFormat set.
    QByteArray name() const override;
#endif
    bool canRead() const override;
    bool read(QImage *image) override;
    bool write(const QImage &image) override;
    QVariant option(ImageOption option) const override;
    void setOption(ImageOption option, const QVariant &value) override;
    bool supportsOption(ImageOption option) const override;
    bool jumpToNextImage() override;
    bool jumpToImage(int imageNumber) override;
    int imageCount() const override;
    int currentImageNumber() const override;

    // The picture that best serves a picture of `wanted` size (picker.h), among those
    // this build can read; -1 when there is none.
    int bestPicture(const QSize &wanted) const;

    static bool canRead(QIODevice *device);

private:
    bool ensureScanned() const;
    bool scanDevice();
    bool walkChain(BlockReader &reader);
    bool walkContainer(
        BlockReader &reader, const BlockHeader &container, qint64 blockEnd, bool nested);
    bool parseIconEntryInfo(const BlockHeader &header, qint64 payloadPosition, quint32 variant);
    void classifyEntry(
        const BlockHeader &header, qint64 payloadPosition, quint32 variant, const QByteArray &head);
    const IconEntry &findMask(const IconEntry &icon) const;
    bool isMasked(const IconEntry &entry) const;
    QVariant pictureSize(const IconEntry &entry) const;
    QVariant pictureFormat(const IconEntry &entry) const;
    MaskBits readMask(QDataStream &stream, const IconEntry &mask, qint64 deviceSize) const;

    int currentIndex = 0;
    QVector<IconEntry> icons;
    QVector<IconEntry> masks;
    int scanState = NotScanned;
    // The payload positions of every entry in either list, so that a block already
    // indexed from the table of contents is recognised in constant time.
    QSet<qint64> indexedOffsets;
    // The sizes that PNG streams declare in their headers, by payload position, as the
    // scan saw them.
    QHash<qint64, QSize> declaredSizes;
    // The device's size as the scan found it, or -1 outside a scan.
    qint64 knownDeviceSize = -1;
    // The type code asked for on writing (QImageWriter::setSubType); empty for the
    // type that follows from the picture's size.
    QByteArray writeType;
    // The size a program wants its pictures at (ScaledSize); invalid for none. Until
    // the program chooses a picture itself, read() serves that size with the picture
    // that fits it best.
    QSize scaledSize;
    bool pictureChosen = false;

    friend class VorlixTestAccess;
};

#endif
