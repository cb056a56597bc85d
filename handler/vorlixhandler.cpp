// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// The handler: probing, the multi-image interface and the sub-type option; reading
// and writing go to the format library.

#include "decode.h"
#include "vorlixhandler_p.h"

#include "family.h"
#include "picker.h"
#include "picture.h"
#include "subtype.h"
#include "typecode.h"
#include "warnings.h"

#include <QIODevice>
#include <QVariant>

VorlixHandler::VorlixHandler() = default;

VorlixHandler::~VorlixHandler() = default;

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
QByteArray VorlixHandler::name() const
{
    return QByteArrayLiteral("icns");
}
#endif

bool VorlixHandler::canRead(QIODevice *device)
{
    if (!device || !device->isReadable()) {
        qCWarning(lcIcns, "%s", IcnsWarning::NoReadableDevice);
        return false;
    }
    if (device->peek(4) != "icns")
        return false;
    // The index needs seeking back and forth; a pipe cannot give that.
    if (device->isSequential()) {
        qCWarning(lcIcns, "%s", IcnsWarning::SequentialDevice);
        return false;
    }
    return true;
}

bool VorlixHandler::canRead() const
{
    if (m_scanState == NotScanned) {
        if (!canRead(device()))
            return false;
    } else if (m_scanState == ScanFailed) {
        return false;
    }
    setFormat("icns");
    return true;
}

bool VorlixHandler::ensureScanned() const
{
    if (m_scanState == NotScanned)
        m_scanState = scanIcns(device(), &m_index) ? Scanned : ScanFailed;
    return m_scanState == Scanned;
}

bool VorlixHandler::read(QImage *image)
{
    if (!ensureScanned()) {
        qCWarning(lcIcns, "%s", IcnsWarning::NotParsed);
        return false;
    }
    // A program that wants a size and has chosen no picture gets the one that serves
    // that size best; the current picture stays what it was.
    int n = m_currentIndex;
    const int best = m_scaledSize.isValid() && !m_pictureChosen
        ? bestPicture(device(), m_index, m_scaledSize)
        : -1;
    if (best >= 0)
        n = best;
    if (!readPicture(device(), m_index, n, image, m_scaledSize) || image->isNull())
        return false;
    if (m_scaledSize.isValid())
        *image = scaledPicture(*image, m_scaledSize);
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
        m_writeType = value.toByteArray();
    if (option == ScaledSize) {
        const QSize size = value.toSize();
        m_scaledSize = size.isValid() && !size.isEmpty() ? size : QSize();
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
        return m_scaledSize;
    if (!ensureScanned())
        return {};
    const int count = imageCount();
    if (count <= 0 || m_currentIndex < 0 || m_currentIndex >= count)
        return {};

    const IconEntry &entry = m_index.icons.at(m_currentIndex);
    switch (option) {
    case SubType:
        return joinSubType(entry.variant, entry.ostype);
    case Size:
        return pictureSize(device(), m_index, m_currentIndex);
    case ImageFormat:
        return pictureFormat(device(), m_index, m_currentIndex);
    default:
        return {};
    }
}

int VorlixHandler::imageCount() const
{
    if (!ensureScanned())
        return 0;
    return m_index.icons.size();
}

bool VorlixHandler::jumpToImage(int imageNumber)
{
    const int count = imageCount();
    if (imageNumber < 0 || imageNumber >= count)
        return false;
    m_currentIndex = imageNumber;
    m_pictureChosen = true;
    return true;
}

int VorlixHandler::currentImageNumber() const
{
    return m_currentIndex;
}

bool VorlixHandler::jumpToNextImage()
{
    return jumpToImage(m_currentIndex + 1);
}

// One picture as a minimal icon file: under the type code that the writer was asked
// for, in that slot's size and payload, or else as a PNG picture at the square
// power-of-two size from 16 to 1024 pixels that fits the picture.
bool VorlixHandler::write(const QImage &image)
{
    QIODevice *dev = device();
    if (!dev || !dev->isWritable()) {
        qCWarning(lcIcns, "%s", IcnsWarning::NoWritableDevice);
        return false;
    }
    const FamilySlot *slot = nullptr;
    if (!m_writeType.isEmpty()) {
        slot = writableTypes().contains(m_writeType) ? findSlot(osTypeFromBytes(m_writeType))
                                                     : nullptr;
        if (!slot) {
            qCWarning(lcIcns, IcnsWarning::UnknownSubType, printableText(m_writeType).constData(),
                writableTypes().join(", ").constData());
            return false;
        }
    }
    const int smallerSide = qMin(image.width(), image.height());
    if (image.isNull() || smallerSide == 0) {
        qCWarning(lcIcns, "%s", IcnsWarning::EmptyImage);
        return false;
    }
    // Smaller pictures are scaled up too: the type codes promise their size.
    if (!slot)
        slot = slotForSide(smallerSide);
    QImage picture = image;
    if (image.width() != slot->side || image.height() != slot->side)
        picture
            = image.scaled(slot->side, slot->side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    IconFamily family;
    family.pictures.append({ slot->type, picture });
    return writeFamily(dev, family);
}
