// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// JPEG 2000 decoding through OpenJPEG, the reference codec, once the headers
// (jpeg2000header.cpp) have shown the stream's size and layout, so that nothing is
// allocated for a stream that would be refused.

#include "jpeg2000.h"
#include "picturelimits.h"
#include "warnings.h"

#include <QThread>
#include <QtEndian>

#ifdef VORLIX_HAVE_OPENJPEG
#if QT_VERSION >= QT_VERSION_CHECK(5, 14, 0)
#include <QColorSpace>
#endif

#include <openjpeg.h>
#endif

#include <cstring>

int jpeg2000Threads(const QSize &decoded)
{
    const qint64 pixels = qint64(decoded.width()) * decoded.height();
    return pixels >= 128 * 128 ? qBound(1, QThread::idealThreadCount(), 4) : 1;
}

#ifdef VORLIX_HAVE_OPENJPEG

namespace {

// OpenJPEG reads through callbacks; this one serves it the bytes of a QByteArray. The
// stream is read into memory whole rather than through the device: its headers are
// checked on those bytes before OpenJPEG sees any, and the decoder seeks freely.
struct MemoryStream
{
    const char *data;
    qint64 size;
    qint64 position = 0;
};

OPJ_SIZE_T readBytes(void *buffer, OPJ_SIZE_T count, void *userData)
{
    auto *stream = static_cast<MemoryStream *>(userData);
    const qint64 left = stream->size - stream->position;
    if (left <= 0)
        return OPJ_SIZE_T(-1);
    const qint64 n = qMin<qint64>(left, qint64(count));
    memcpy(buffer, stream->data + stream->position, size_t(n));
    stream->position += n;
    return OPJ_SIZE_T(n);
}

OPJ_OFF_T skipBytes(OPJ_OFF_T count, void *userData)
{
    auto *stream = static_cast<MemoryStream *>(userData);
    const qint64 target = qBound<qint64>(0, stream->position + count, stream->size);
    const qint64 moved = target - stream->position;
    stream->position = target;
    return moved;
}

OPJ_BOOL seekBytes(OPJ_OFF_T position, void *userData)
{
    auto *stream = static_cast<MemoryStream *>(userData);
    if (position < 0 || position > stream->size)
        return OPJ_FALSE;
    stream->position = position;
    return OPJ_TRUE;
}

// The codec's informative messages are not for the user, and a stream it cannot
// decode ends in the handler's own warning; its errors and warnings say why, for
// whoever turns on the category's debug output (QT_LOGGING_RULES="vorlix.icns.debug=true").
void ignoreMessage(const char *, void *) { }

void debugMessage(const char *message, void *)
{
    // OpenJPEG ends its messages with a line break.
    qCDebug(lcIcns, "OpenJPEG: %s", QByteArray(message).trimmed().constData());
}

// OpenJPEG holds its coding parameters per tile and per component from the moment it
// reads the main header, a few kilobytes each; this much is allowed for every one.
constexpr qint64 BytesPerTileAndComponent = 16 * 1024;

// Above 8 bits the low bits go; below, the range is stretched to 0-255, rounded.
inline uchar scaleSample(OPJ_INT32 value, int precision)
{
    const OPJ_INT32 top = OPJ_INT32((quint64(1) << precision) - 1);
    value = qBound<OPJ_INT32>(0, value, top);
    if (precision == 8)
        return uchar(value);
    if (precision > 8)
        return uchar(value >> (precision - 8));
    return uchar((value * 255 + top / 2) / top);
}

// Qt reads ICC profiles from 5.14 on. A profile without the header that every ICC
// profile starts with (128 bytes: its size first, the signature "acsp" at byte 36)
// is not given to Qt, which would only warn about it.
void setColourSpace(QImage *image, const QByteArray &profile)
{
#if QT_VERSION >= QT_VERSION_CHECK(5, 14, 0)
    const auto *p = reinterpret_cast<const uchar *>(profile.constData());
    if (profile.size() < 128 || qFromBigEndian<quint32>(p) > quint32(profile.size())
        || memcmp(p + 36, "acsp", 4) != 0)
        return;
    const QColorSpace space = QColorSpace::fromIccProfile(profile);
    if (space.isValid())
        image->setColorSpace(space);
#else
    Q_UNUSED(image);
    Q_UNUSED(profile);
#endif
}

struct Codec
{
    opj_codec_t *codec = nullptr;
    opj_stream_t *stream = nullptr;
    opj_image_t *image = nullptr;
    ~Codec()
    {
        if (image)
            opj_image_destroy(image);
        if (stream)
            opj_stream_destroy(stream);
        if (codec)
            opj_destroy_codec(codec);
    }
};

// A pixel whose colours are stored multiplied by its alpha: a colour above the alpha
// (which no such picture should hold) is taken as the alpha.
QRgb withinAlpha(QRgb pixel)
{
    const int alpha = qAlpha(pixel);
    return qRgba(
        qMin(qRed(pixel), alpha), qMin(qGreen(pixel), alpha), qMin(qBlue(pixel), alpha), alpha);
}

// The samples of the components into the picture's scan lines, in its format:
// Grayscale8, RGB32 (grey too, for pictures that are scaled), ARGB32, or
// ARGB32_Premultiplied for pictures that are scaled, which mix premultiplied pixels.
void fillPicture(QImage &result, const opj_image_t *image, const Jpeg2000Channels &channels,
    int width, int height)
{
    const int count = int(image->numcomps);
    const int precision = int(image->comps[0].prec);
    const auto data
        = [&](int k) { return k < count ? image->comps[channels.component[k]].data : nullptr; };
    const OPJ_INT32 *c0 = data(0);
    const OPJ_INT32 *c1 = data(1);
    const OPJ_INT32 *c2 = data(2);
    const OPJ_INT32 *c3 = data(3);
    const bool premultiply = result.format() == QImage::Format_ARGB32_Premultiplied;
    // 8-bit samples are taken as they are when all of a pixel's lie in 0-255, as in
    // any stream that decodes cleanly; one mask test checks all four samples.
    const bool eightBit = precision == 8;
    for (int y = 0; y < height; ++y) {
        const qint64 row = qint64(y) * width;
        if (result.format() == QImage::Format_Grayscale8) {
            uchar *line = result.scanLine(y);
            for (int x = 0; x < width; ++x)
                line[x] = scaleSample(c0[row + x], precision);
            continue;
        }
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const qint64 i = row + x;
            if (count <= 2) {
                const uchar grey = scaleSample(c0[i], precision);
                line[x] = qRgba(grey, grey, grey, c1 ? scaleSample(c1[i], precision) : 255);
                continue;
            }
            const OPJ_INT32 red = c0[i], green = c1[i], blue = c2[i];
            const OPJ_INT32 alpha = c3 ? c3[i] : 255;
            if (eightBit && ((red | green | blue | alpha) & ~0xff) == 0)
                line[x] = qRgba(red, green, blue, alpha);
            else
                line[x] = qRgba(scaleSample(red, precision), scaleSample(green, precision),
                    scaleSample(blue, precision), c3 ? scaleSample(alpha, precision) : 255);
        }
        if (!result.hasAlphaChannel())
            continue;
        if (channels.premultiplied) {
            for (int x = 0; x < width; ++x)
                line[x] = premultiply ? withinAlpha(line[x]) : qUnpremultiply(withinAlpha(line[x]));
        } else if (premultiply) {
            for (int x = 0; x < width; ++x)
                line[x] = qPremultiply(line[x]);
        }
    }
}

// The format of the picture decoded: as jpeg2000Format gives it, or for pictures
// that are scaled, 32-bit pixels premultiplied by their alpha.
QImage::Format decodedFormat(const Jpeg2000Header &header, bool forScaling)
{
    const QImage::Format format = jpeg2000Format(header);
    if (!forScaling)
        return format;
    return format == QImage::Format_ARGB32 ? QImage::Format_ARGB32_Premultiplied
                                           : QImage::Format_RGB32;
}

// Decodes the stream at `reduction` halvings of its resolution into a picture of
// that size. False where the codec fails, *result then undefined.
bool decodeAt(const QByteArray &data, const Jpeg2000Header &header, const Jpeg2000Decoding &how,
    QImage *result)
{
    const int reduction = how.reduction;
    const QSize size = jpeg2000ReducedSize(header, reduction);
    // The picture is made before the codec allocates anything, so that an allocation
    // limit set by the program refuses it first.
    if (!allocatePicture(
            size.width(), size.height(), decodedFormat(header, how.forScaling), result))
        return false;

    MemoryStream source { data.constData(), data.size() };
    Codec c;
    c.codec = opj_create_decompress(header.boxFormat ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    // The codec reads through a buffer of its own; no larger than the stream.
    c.stream = opj_stream_create(
        OPJ_SIZE_T(qBound(qint64(4096), qint64(data.size()), qint64(OPJ_J2K_STREAM_CHUNK_SIZE))),
        OPJ_TRUE);
    if (!c.codec || !c.stream)
        return false;
    opj_set_info_handler(c.codec, ignoreMessage, nullptr);
    opj_set_warning_handler(c.codec, debugMessage, nullptr);
    opj_set_error_handler(c.codec, debugMessage, nullptr);
    opj_stream_set_user_data(c.stream, &source, nullptr);
    opj_stream_set_user_data_length(c.stream, OPJ_UINT64(source.size));
    opj_stream_set_read_function(c.stream, readBytes);
    opj_stream_set_skip_function(c.stream, skipBytes);
    opj_stream_set_seek_function(c.stream, seekBytes);

    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    // The components come as the codestream holds them: the channel definitions are
    // applied below, by jpeg2000Channels (palettes are refused above).
    parameters.flags |= OPJ_DPARAMETERS_IGNORE_PCLR_CMAP_CDEF_FLAG;
    // The codec leaves out the finest levels of the wavelet transform.
    parameters.cp_reduce = OPJ_UINT32(reduction);
    if (!opj_setup_decoder(c.codec, &parameters))
        return false;
    // The code blocks of a tile decode in parallel, on threads the codec starts for
    // this decode and joins when it is destroyed, before this function returns.
    const int threads = how.threads > 0 ? how.threads : jpeg2000Threads(size);
    if (threads > 1 && opj_has_thread_support())
        opj_codec_set_threads(c.codec, threads);

    if (!opj_read_header(c.stream, c.codec, &c.image) || !c.image)
        return false;
    // What the codec read must be what was checked above.
    const opj_image_t *image = c.image;
    if (int(image->numcomps) != header.components || image->x1 - image->x0 != header.width
        || image->y1 - image->y0 != header.height)
        return false;
    if (!opj_decode(c.codec, c.stream, c.image) || !opj_end_decompress(c.codec, c.stream))
        return false;
    for (OPJ_UINT32 i = 0; i < image->numcomps; ++i) {
        const opj_image_comp_t &component = image->comps[i];
        if (!component.data || component.w != OPJ_UINT32(size.width())
            || component.h != OPJ_UINT32(size.height()) || component.dx != 1 || component.dy != 1
            || component.sgnd || int(component.prec) != header.precision)
            return false;
    }
    fillPicture(*result, image, jpeg2000Channels(header), size.width(), size.height());
    setColourSpace(result, header.iccProfile);
    return true;
}

} // namespace

QImage decodeJpeg2000(const QByteArray &data, const Jpeg2000Header &header, qint64 maxBytes,
    const Jpeg2000Decoding &how, bool *tooLarge)
{
    if (tooLarge)
        *tooLarge = false;
    const int reduction = how.reduction;
    if (!decodableLayout(header) || reduction < 0
        || (reduction > 0 && reduction > header.decompositionLevels))
        return QImage();
    // The picture as Qt holds it, and OpenJPEG's own buffers: one 32-bit integer per
    // sample of every component while it decodes, plus its parameters per tile. The
    // limit is that of the whole picture, whatever resolution is decoded.
    if (jpeg2000ExceedsLimit(header, maxBytes)) {
        if (tooLarge)
            *tooLarge = true;
        return QImage();
    }
    // Icons come in one tile or a few; thousands of tiny ones only cost memory.
    if (qint64(header.tileCount) * header.components * BytesPerTileAndComponent > maxBytes)
        return QImage();
    QImage result;
    if (!decodeAt(data, header, how, &result))
        return QImage();
    return result;
}

#else

QImage decodeJpeg2000(
    const QByteArray &, const Jpeg2000Header &, qint64, const Jpeg2000Decoding &, bool *tooLarge)
{
    if (tooLarge)
        *tooLarge = false;
    return QImage();
}

#endif

QImage decodeJpeg2000(
    const QByteArray &data, qint64 maxBytes, bool *tooLarge, int threads, int reduction)
{
    Jpeg2000Decoding how;
    how.threads = threads;
    how.reduction = reduction;
    return decodeJpeg2000(data, readJpeg2000Header(data), maxBytes, how, tooLarge);
}
