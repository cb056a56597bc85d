// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_BITMAPFONT_H
#define VORLIX_BITMAPFONT_H

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>

// A built-in 5x7 pixel font for printable ASCII, so that labels need neither fonts on
// the machine nor a display connection. Characters outside printable ASCII draw as
// '?'.
namespace BitmapFont {

constexpr int glyphWidth = 5;
constexpr int glyphHeight = 7;
constexpr int advance = glyphWidth + 1;

// Width and height of text drawn at the given scale (each font pixel becomes a
// scale x scale square).
int textWidth(const QString &text, int scale);
int textHeight(int scale);

// Draws text with its top left corner at origin.
void drawText(QImage *image, QPoint origin, const QString &text, QColor colour, int scale);

} // namespace BitmapFont

#endif
