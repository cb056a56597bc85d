// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_JPEG2000HEADER_H
#define VORLIX_JPEG2000HEADER_H

// JPEG 2000 pictures: a stream in the JP2 box format (the signature box 00 00 00 0C
// 6A 50 20 20 0D 0A 87 0A first) or a bare codestream (FF 4F FF 51: the start of
// codestream marker and the image and tile size marker).

#include <QByteArray>
#include <QImage>

// What the headers of a stream declare, read without decoding anything.
struct Jpeg2000Header
{
    enum ColourSpace {
        Unspecified, // a bare codestream, or a JP2 without a colour box
        Srgb,
        Grey,
        IccProfile, // an ICC profile (colour box methods 2 and 3)
        Other, // sYCC, CMYK, any other enumerated space or colour box method
    };

    bool valid = false; // the image and tile size marker was found and is consistent
    bool boxFormat = false; // JP2 boxes around the codestream, not a bare codestream
    quint32 width = 0; // of the image area, in pixels
    quint32 height = 0;
    quint32 xOffset = 0; // of the image area on the reference grid
    quint32 yOffset = 0;
    int components = 0;
    int precision = 0; // bits per sample of the first component
    bool uniform = true; // every component has the first one's precision, sign and grid
    bool isSigned = false;
    bool subsampled = false; // some component is sampled on a coarser grid
    quint64 tileCount = 0;
    // The fewest wavelet decomposition levels of any component, as the main header's
    // coding style markers (COD, COC) give them: the codec can decode the picture at
    // that many halvings of its size or fewer. -1 where the header does not tell.
    int decompositionLevels = -1;
    ColourSpace colourSpace = Unspecified;
    QByteArray iccProfile; // the profile of an IccProfile colour box, as stored
    bool hasPalette = false; // JP2 palette box: indexed colour
    // The channel definition box ("cdef"), when there is one: for each channel the
    // component number, the type (0 colour, 1 opacity, 2 premultiplied opacity) and
    // the association (1, 2, 3: the colour it is; 0: the whole picture), as stored.
    QByteArray channelDefinitions;
};

// Which component holds what in a picture of these components: the colours (grey,
// or red, green and blue) first, then the alpha where there is one. Where the
// channel definitions name one opacity component of a picture of 2 or 4 components,
// that one is the alpha and the others are the colours in the order of their
// associations; otherwise the components are taken in their order, the last as
// alpha in pictures of 2 and 4.
struct Jpeg2000Channels
{
    int component[4] = { 0, 1, 2, 3 };
    bool premultiplied = false; // the colours are stored multiplied by the alpha
};
Jpeg2000Channels jpeg2000Channels(const Jpeg2000Header &header);

// Whether the size first bytes at head start a JPEG 2000 stream in either form.
bool isJpeg2000Stream(const char *head, qint64 size);

// Reads the headers at the start of data (a whole stream or a prefix of one that
// reaches the image and tile size marker). A stream cut short before that marker, or
// one whose marker is damaged, gives an invalid header.
Jpeg2000Header readJpeg2000Header(const QByteArray &data);

// Whether decoding would need more than maxBytes: the picture as Qt holds it (4 bytes
// a pixel), or OpenJPEG's own buffers, which hold every sample of every component as
// a 32-bit integer while it decodes.
bool jpeg2000ExceedsLimit(const Jpeg2000Header &header, qint64 maxBytes);

// The size of the picture decoded at `reduction` halvings of its resolution: each
// side's ends on the reference grid divided by 2^reduction, rounded up.
QSize jpeg2000ReducedSize(const Jpeg2000Header &header, int reduction);

// The most halvings of resolution the stream allows whose picture still reaches
// `wanted` on both sides; 0 where none does, or where the header does not tell.
int jpeg2000Reduction(const Jpeg2000Header &header, const QSize &wanted);

// Whether decodeJpeg2000 converts a stream of this layout (components, precision,
// colour space), whatever its size.
bool decodableLayout(const Jpeg2000Header &header);

// The format that decodeJpeg2000 gives a stream with this header, or Format_Invalid
// when it gives none.
QImage::Format jpeg2000Format(const Jpeg2000Header &header);

#endif
