// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_JPEG2000ENCODER_H
#define VORLIX_JPEG2000ENCODER_H

// Small lossless JPEG 2000 streams made by OpenJPEG itself, for the tests and the
// fuzzer's seeds: a known pattern of samples in any layout, as JP2 boxes or as a bare
// codestream. Only in builds with OpenJPEG (VORLIX_HAVE_OPENJPEG).

#include <QByteArray>
#include <QImage>

// A sample of component c at (x, y), within `precision` bits.
inline int jpeg2000Sample(int x, int y, int c, int precision)
{
    return (x * 4099 + y * 7919 + c * 1237 + x * y * 31) & ((1 << precision) - 1);
}

#ifdef VORLIX_HAVE_OPENJPEG

#include <openjpeg.h>

#include <cstring>

namespace Jpeg2000Encoder {

struct Sink
{
    QByteArray bytes;
    qint64 position = 0;
};

inline OPJ_SIZE_T writeBytes(void *buffer, OPJ_SIZE_T count, void *user)
{
    auto *sink = static_cast<Sink *>(user);
    if (sink->position + qint64(count) > sink->bytes.size())
        sink->bytes.resize(int(sink->position + qint64(count)));
    memcpy(sink->bytes.data() + sink->position, buffer, count);
    sink->position += qint64(count);
    return count;
}

inline OPJ_OFF_T skipBytes(OPJ_OFF_T count, void *user)
{
    auto *sink = static_cast<Sink *>(user);
    sink->position += count;
    if (sink->position > sink->bytes.size())
        sink->bytes.resize(int(sink->position));
    return count;
}

inline OPJ_BOOL seekBytes(OPJ_OFF_T position, void *user)
{
    static_cast<Sink *>(user)->position = position;
    return OPJ_TRUE;
}

inline void quiet(const char *, void *) { }

struct Encoding
{
    bool boxes = true; // JP2, else a bare codestream
    int width = 16;
    int height = 16;
    int components = 3;
    int precision = 8;
    OPJ_COLOR_SPACE space = OPJ_CLRSPC_SRGB;
    int subsampling = 1; // of every component after the first
    bool isSigned = false;
    int resolutions = 0; // of the wavelet transform; 0: as many as the size allows, up to 6
    int x0 = 0; // where the picture lies on the reference grid
    int y0 = 0;
    // The samples, where given (8-bit: red, green, blue, alpha; grey is the red),
    // rather than the pattern; of width x height pixels.
    QImage picture = QImage();
};

// A lossless stream of the samples above, made by OpenJPEG.
inline QByteArray encode(const Encoding &e)
{
    opj_image_cmptparm_t parameters[4];
    memset(parameters, 0, sizeof parameters);
    for (int c = 0; c < e.components; ++c) {
        const int d = c == 0 ? 1 : e.subsampling;
        parameters[c].dx = parameters[c].dy = OPJ_UINT32(d);
        parameters[c].w = OPJ_UINT32((e.width + d - 1) / d);
        parameters[c].h = OPJ_UINT32((e.height + d - 1) / d);
        parameters[c].prec = OPJ_UINT32(e.precision);
        parameters[c].sgnd = e.isSigned;
        parameters[c].x0 = OPJ_UINT32((e.x0 + d - 1) / d);
        parameters[c].y0 = OPJ_UINT32((e.y0 + d - 1) / d);
    }
    opj_image_t *image = opj_image_create(OPJ_UINT32(e.components), parameters, e.space);
    image->x0 = OPJ_UINT32(e.x0);
    image->y0 = OPJ_UINT32(e.y0);
    image->x1 = OPJ_UINT32(e.x0 + e.width);
    image->y1 = OPJ_UINT32(e.y0 + e.height);
    const QImage picture = e.picture.convertToFormat(QImage::Format_ARGB32);
    for (int c = 0; c < e.components; ++c) {
        const opj_image_comp_t &component = image->comps[c];
        for (OPJ_UINT32 y = 0; y < component.h; ++y)
            for (OPJ_UINT32 x = 0; x < component.w; ++x) {
                int sample = jpeg2000Sample(int(x), int(y), c, e.precision);
                if (!picture.isNull()) {
                    const QRgb p = picture.pixel(int(x), int(y));
                    const int channels[4] = { qRed(p), qGreen(p), qBlue(p), qAlpha(p) };
                    sample = c == 1 && e.components == 2 ? qAlpha(p) : channels[c];
                }
                component.data[y * component.w + x] = sample;
            }
    }
    if (e.components == 2 || e.components == 4)
        image->comps[e.components - 1].alpha = 1;

    opj_cparameters_t settings;
    opj_set_default_encoder_parameters(&settings);
    settings.tcp_numlayers = 1;
    settings.tcp_rates[0] = 0; // lossless
    settings.cp_disto_alloc = 1;
    int resolutions = 1;
    while (resolutions < 6 && (qMin(e.width, e.height) >> resolutions) >= 1)
        ++resolutions;
    settings.numresolution = e.resolutions > 0 ? qMin(e.resolutions, resolutions) : resolutions;
    settings.tcp_mct = e.components >= 3 && e.subsampling == 1 ? 1 : 0;

    Sink sink;
    opj_codec_t *codec = opj_create_compress(e.boxes ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    opj_set_error_handler(codec, quiet, nullptr);
    opj_set_warning_handler(codec, quiet, nullptr);
    opj_set_info_handler(codec, quiet, nullptr);
    opj_stream_t *stream = opj_stream_create(1 << 16, OPJ_FALSE);
    opj_stream_set_user_data(stream, &sink, nullptr);
    opj_stream_set_write_function(stream, writeBytes);
    opj_stream_set_skip_function(stream, skipBytes);
    opj_stream_set_seek_function(stream, seekBytes);
    const bool ok = opj_setup_encoder(codec, &settings, image)
        && opj_start_compress(codec, image, stream) && opj_encode(codec, stream)
        && opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    return ok ? sink.bytes : QByteArray();
}

} // namespace Jpeg2000Encoder

#endif

#endif
