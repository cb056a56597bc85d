// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_PNGMETADATA_H
#define VORLIX_PNGMETADATA_H

// The ancillary chunks of a PNG stream that change what Qt's reader gives: colour
// space (iCCP, sRGB, gAMA, cHRM), text (tEXt, zTXt, iTXt) and resolution (pHYs),
// gathered as the stream is walked and set on the picture as Qt sets them. Anything
// outside the combinations real icons use is refused, so that the stream goes to Qt.

#include <QByteArray>
#include <QImage>
#include <QPair>
#include <QString>
#include <QVector>

struct PngChunkPlace
{
    bool afterPalette = false;
    bool afterImageData = false;
};

class PngMetadata
{
public:
    // Takes one ancillary chunk (`type` its four letters). False when the chunk, its
    // place or its contents are outside what the decoder reproduces.
    bool read(const char *type, const uchar *data, quint32 length, PngChunkPlace place);

    // Sets colour space, text and dots per metre on the decoded picture. False when
    // Qt's outcome cannot be reproduced (a profile Qt refuses, say).
    bool apply(QImage *image) const;

private:
    bool readProfile(const uchar *data, quint32 length);
    bool readText(const char *type, const uchar *data, quint32 length);

    QByteArray m_profile;
    QByteArray m_profileName;
    int m_srgbIntent = -1;
    quint32 m_gamma = 0;
    bool m_chromaticities = false;
    bool m_resolution = false;
    quint32 m_dotsX = 0;
    quint32 m_dotsY = 0;
    quint8 m_unit = 0;
    QVector<QPair<QString, QString>> m_texts;
    int m_textChunks = 0;
    size_t m_inflatedText = 0;
};

#endif
