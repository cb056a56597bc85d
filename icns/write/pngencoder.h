// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_PNGENCODER_H
#define VORLIX_PNGENCODER_H

// A PNG encoder for icon pictures: lossless, 8 bits a sample, never interlaced. It
// makes several encodings of each picture (the five row filters and two adaptive
// choices per row, in every lossless colour layout the picture allows), ranks them by
// a fast compression and keeps the smallest stream of a strong one.

#include <QByteArray>
#include <QImage>
#include <QVector>

class QColorSpace;

// The colour chunks that follow the header: an sRGB chunk (rendering intent
// perceptual) for a picture meant in sRGB, the colour profile Qt's PNG writer embeds
// ("iCCP") for any other valid colour space, nothing for none.
QByteArray pngColourChunks(const QColorSpace &space);

struct PngPicture
{
    QImage image; // Format_ARGB32 (straight alpha), 1 to 2^25 pixels
    // Written as they are: made by pngColourChunks(), or a source stream's own.
    QByteArray colourChunks;
    // Some readers of a slot decode only truecolour streams: no grey, no palette.
    bool truecolourOnly = false;
};

struct PngEncoderOptions
{
    // Every trial at the strongest level, not only the best of the fast ranking; the
    // default's stream where that is smaller still.
    bool smallest = false;
    int threads = 0; // 0: one for each core
};

// How the rows of one trial are filtered: each of the five filters on every row, or a
// choice per row.
enum class PngFilterChoice {
    None,
    Sub,
    Up,
    Average,
    Paeth,
    MinimumSum, // the filter whose bytes, read as signed, add up to the least
    Entropy, // the filter whose bytes have the fewest bits by their own histogram
};
constexpr int PngFilterChoiceCount = 7;

// How the samples are laid out, the most reduced first: which ones a picture allows
// depends on its pixels, its colour chunks and truecolourOnly.
enum class PngLayout { Grey, GreyAlpha, Palette, Rgb, Rgba };

// The layouts the picture can be written in without a change to a pixel: RGBA or RGB
// (no alpha channel where every pixel is opaque); grey or grey with alpha where every
// pixel is grey, unless a colour profile for RGB must be kept; a palette where every
// pixel is opaque and there are at most 256 colours (readers drop the transparency of
// palette pictures).
QVector<PngLayout> pngLayouts(const PngPicture &picture);

// One trial as encodePngs() ranks it: at the fast level, or with options.smallest at the
// strongest. The layout must be one of pngLayouts(). encodePngs() never gives a stream
// larger than any of these.
QByteArray encodePngTrial(const PngPicture &picture, PngLayout layout, PngFilterChoice filters,
    const PngEncoderOptions &options = PngEncoderOptions());

// The smallest stream of each picture, made on several threads. The bytes depend on the
// pictures and on options.smallest alone, never on the number of threads.
QVector<QByteArray> encodePngs(
    const QVector<PngPicture> &pictures, const PngEncoderOptions &options = PngEncoderOptions());

// One quick stream of the picture, for a picture taken out of an icon to be looked at
// or worked on rather than kept small: every row through one filter, at the fastest
// deflate level, in the layout asked for where the pixels allow it (RGBA always, the
// others as pngLayouts() has them, a palette for any opaque picture of at most 256
// colours), else in RGB or RGBA. Empty when memory runs out.
QByteArray encodePngQuickly(const PngPicture &picture, PngLayout layout);

// The library that compresses, for the configure summary and the tool's help.
const char *pngDeflateLibrary();

#endif
