// Writing: one picture as a minimal ICNS file, PNG-compressed at a square
// power-of-two size from 16 to 1024 pixels, or under the type code that the writer
// was asked for, in that slot's size and payload.

#include "vorlixhandler_p.h"

#include "family.h"
#include "subtype.h"

#include <QBuffer>

namespace {

// "icp4", "icp5", "icp6" for 16 to 64 pixels, "ic07" to "ic10" for 128 to 1024.
quint32 pngTypeForExponent(int exponent)
{
    QByteArray text;
    if (exponent <= 6)
        text = "icp" + QByteArray::number(exponent);
    else if (exponent <= 9)
        text = "ic0" + QByteArray::number(exponent);
    else
        text = "ic" + QByteArray::number(exponent);
    return osTypeFromBytes(text);
}

// One picture under the named type: the same layout as below (root, table of
// contents, one block), the block's payload as the slot of that type has it.
bool writeAsType(QIODevice *dev, const QImage &image, const FamilySlot &slot)
{
    QImage picture = image;
    if (image.width() != slot.side || image.height() != slot.side)
        picture
            = image.scaled(slot.side, slot.side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    IconFamily family;
    family.pictures.append({ slot.type, picture });
    const QByteArray bytes = encodeFamily(family);
    return !bytes.isEmpty() && dev->write(bytes) == bytes.size();
}

} // namespace

bool VorlixHandler::write(const QImage &image)
{
    QIODevice *dev = device();
    if (!dev || !dev->isWritable())
        return false;
    const FamilySlot *slot = nullptr;
    if (!writeType.isEmpty()) {
        slot = writableTypes().contains(writeType) ? findSlot(osTypeFromBytes(writeType)) : nullptr;
        if (!slot) {
            qWarning("VorlixHandler::write(): Failed, unknown sub-type \"%s\"; the sub-types "
                     "are %s",
                printableText(writeType).constData(), writableTypes().join(", ").constData());
            return false;
        }
    }
    if (image.isNull())
        return false;
    const int smallerSide = qMin(image.width(), image.height());
    if (smallerSide == 0)
        return false;
    if (slot)
        return writeAsType(dev, image, *slot);

    // The side is the largest power of two not above the smaller side, from 16 to
    // 1024. Smaller pictures are scaled up too: the type codes promise their size.
    int exponent = 0;
    for (int t = qMax(smallerSide, 16); (t /= 2) != 0 && exponent < 10;)
        ++exponent;
    const int side = 1 << exponent;

    QImage picture = image;
    if (image.width() != side || image.height() != side)
        picture = image.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly))
        return false;
    if (!picture.save(&buffer, "png", -1))
        return false;
    buffer.close();

    const quint32 type = pngTypeForExponent(exponent);
    if (type == 0)
        return false;

    // The lengths come before the stream, so the PNG is made in full first.
    const qint32 pngLength = png.size();
    QDataStream stream(dev);
    stream << qint32(osType("icns")) << pngLength + 32;
    stream << qint32(osType("TOC ")) << qint32(16) << qint32(type) << pngLength + 8;
    stream << qint32(type) << pngLength + 8;
    stream.writeRawData(png.constData(), png.size());
    return stream.status() == QDataStream::Ok;
}
