// The handler shell: probing, the multi-image interface and the sub-type option.

#include "subtype.h"
#include "vorlixhandler_p.h"

#include "family.h"
#include "picker.h"

#include <QIODevice>
#include <QVariant>

QByteArray osTypeBytes(quint32 code)
{
    QByteArray bytes(4, '\0');
    bytes[0] = char(code >> 24);
    bytes[1] = char(code >> 16);
    bytes[2] = char(code >> 8);
    bytes[3] = char(code);
    return bytes;
}

quint32 osTypeFromBytes(const QByteArray &bytes)
{
    if (bytes.size() != 4)
        return 0;
    return quint32(quint8(bytes[0])) << 24 | quint32(quint8(bytes[1])) << 16
        | quint32(quint8(bytes[2])) << 8 | quint32(quint8(bytes[3]));
}

QDataStream &operator>>(QDataStream &stream, BlockHeader &header)
{
    stream >> header.ostype >> header.length;
    return stream;
}

bool IconEntry::operator==(const IconEntry &other) const
{
    return ostype == other.ostype && variant == other.variant && group == other.group
        && width == other.width && height == other.height && depth == other.depth
        && flags == other.flags && dataFormat == other.dataFormat && dataLength == other.dataLength
        && dataOffset == other.dataOffset;
}

VorlixHandler::VorlixHandler() = default;

VorlixHandler::~VorlixHandler() = default;

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
QByteArray VorlixHandler::name() const
{
    return QByteArrayLiteral("icns");
}
#endif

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

bool allocatePicture(int width, int height, QImage::Format format, QImage *image)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QImageIOHandler::allocateImage(QSize(width, height), format, image);
#else
    // Qt 5 has no allocation limit for readers.
    *image = QImage(width, height, format);
    return !image->isNull();
#endif
}

bool VorlixHandler::canRead(QIODevice *device)
{
    if (!device || !device->isReadable()) {
        qWarning("VorlixHandler::canRead() called without a readable device");
        return false;
    }
    if (device->peek(4) != "icns")
        return false;
    // The index needs seeking back and forth; a pipe cannot give that.
    if (device->isSequential()) {
        qWarning("VorlixHandler::canRead() called on a sequential device");
        return false;
    }
    return true;
}

bool VorlixHandler::canRead() const
{
    if (scanState == NotScanned) {
        if (!canRead(device()))
            return false;
    } else if (scanState == ScanFailed) {
        return false;
    }
    setFormat("icns");
    return true;
}

bool VorlixHandler::supportsOption(ImageOption option) const
{
    // Size and ImageFormat let a program pick the picture it wants before decoding any;
    // ScaledSize lets it say what size it wants.
    return option == SubType || option == SupportedSubTypes || option == Size
        || option == ImageFormat || option == ScaledSize;
}

void VorlixHandler::setOption(ImageOption option, const QVariant &value)
{
    if (option == SubType)
        writeType = value.toByteArray();
    if (option == ScaledSize) {
        const QSize size = value.toSize();
        scaledSize = size.isValid() && !size.isEmpty() ? size : QSize();
    }
}

QVariant VorlixHandler::option(ImageOption option) const
{
    if (!supportsOption(option))
        return {};
    // What can be written needs no device.
    if (option == SupportedSubTypes)
        return QVariant::fromValue(writableTypes());
    if (option == ScaledSize)
        return scaledSize;
    if (!ensureScanned())
        return {};
    const int count = imageCount();
    if (count <= 0 || currentIndex < 0 || currentIndex >= count)
        return {};

    const IconEntry &entry = icons.at(currentIndex);
    switch (option) {
    case SubType:
        return joinSubType(entry.variant, entry.ostype);
    case Size:
        return pictureSize(entry);
    case ImageFormat:
        return pictureFormat(entry);
    default:
        return {};
    }
}

int VorlixHandler::imageCount() const
{
    if (!ensureScanned())
        return 0;
    return icons.size();
}

bool VorlixHandler::jumpToImage(int imageNumber)
{
    const int count = imageCount();
    if (imageNumber < 0 || imageNumber >= count)
        return false;
    currentIndex = imageNumber;
    pictureChosen = true;
    return true;
}

int VorlixHandler::currentImageNumber() const
{
    return currentIndex;
}

int VorlixHandler::bestPicture(const QSize &wanted) const
{
    if (!ensureScanned())
        return -1;
    // A picture whose format is unknown is one this build cannot read.
    QVector<QSize> sizes(icons.size());
    for (int i = 0; i < icons.size(); ++i)
        if (icons.at(i).variant == 0 && pictureFormat(icons.at(i)).isValid())
            sizes[i] = pictureSize(icons.at(i)).toSize();
    return pickPicture(icons, sizes, wanted);
}

bool VorlixHandler::jumpToNextImage()
{
    return jumpToImage(currentIndex + 1);
}
