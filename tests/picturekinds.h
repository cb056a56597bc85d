// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_PICTUREKINDS_H
#define VORLIX_PICTUREKINDS_H

// Pictures of the kinds a PNG writer treats apart (every alpha value, opaque, grey,
// grey with alpha, few colours with and without alpha), for the tests that write them
// and read them back.

#include <QImage>

enum class Kind { EveryAlpha, Opaque, Grey, GreyAlpha, FewColours, FewColoursAlpha };

// A picture of the kind at any size from 1 x 1 up: noise and ramps mixed, so that
// every filter type wins on some rows.
inline QImage picture(Kind kind, int width, int height, quint32 seed = 7)
{
    QImage image(width, height, QImage::Format_ARGB32);
    static const QRgb few[] = { 0xff102030, 0xffe0c0a0, 0xff00ff00, 0xff808080, 0xffffffff };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int noise = int(seed >> 16) & 0xff;
            const int ramp = (x * 7 + y * 3) & 0xff;
            const int level = y % 3 == 0 ? noise : ramp;
            const int alpha = (x + y * width) & 0xff; // every value in 256 pixels
            QRgb pixel = 0;
            switch (kind) {
            case Kind::EveryAlpha:
                pixel = qRgba(level, noise, ramp, alpha);
                break;
            case Kind::Opaque:
                pixel = qRgb(level, noise, ramp);
                break;
            case Kind::Grey:
                pixel = qRgb(level, level, level);
                break;
            case Kind::GreyAlpha:
                pixel = qRgba(level, level, level, alpha);
                break;
            case Kind::FewColours:
                pixel = few[(x / 3 + y / 5 + (noise & 1)) % 5];
                break;
            case Kind::FewColoursAlpha:
                pixel = (few[(x / 3 + y / 5) % 5] & 0xffffff) | (x % 2 ? 0xff000000u : 0x40000000u);
                break;
            }
            image.setPixel(x, y, pixel);
        }
    }
    return image;
}

#endif
