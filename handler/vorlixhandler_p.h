// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_VORLIXHANDLER_P_H
#define VORLIX_VORLIXHANDLER_P_H

// The Qt image handler for icon files: probing, the multi-image interface, the
// sub-type option, and the calls into the format library (icns/) for indexing,
// describing, reading and writing pictures.

#include "index.h"

#include <QByteArray>
#include <QImageIOHandler>
#include <QSize>

class VorlixHandler : public QImageIOHandler
{
public:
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

    static bool canRead(QIODevice *device);

private:
    enum ScanState {
        ScanFailed = -1,
        NotScanned = 0,
        Scanned = 1,
    };

    // Makes the index of the device's pictures, the first time one is needed.
    bool ensureScanned() const;

    int m_currentIndex = 0;
    // Filled lazily by the first operation that needs it, const or not.
    mutable IconIndex m_index;
    mutable ScanState m_scanState = NotScanned;
    // The type code asked for on writing (QImageWriter::setSubType); empty for the
    // type that follows from the picture's size.
    QByteArray m_writeType;
    // The size a program wants its pictures at (ScaledSize); invalid for none. Until
    // the program chooses a picture itself, read() serves that size with the picture
    // that fits it best.
    QSize m_scaledSize;
    bool m_pictureChosen = false;
};

#endif
