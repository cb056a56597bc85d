// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_SVGSOURCE_H
#define VORLIX_SVGSOURCE_H

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// A vector picture for pack: an SVG document, drawn anew at the size of each slot
// that it fills, so that a small slot is as sharp as the drawing allows instead of a
// blurred copy of a large one. Qt's SVG image plugin draws it, loaded only for it.

struct SvgSource
{
    QString path;
    QByteArray document; // the SVG document, inflated where the file is gzip-compressed
    // Its own size in whole units, as the plugin gives it: width and height, else
    // those of its viewBox.
    QSize size;
    bool isValid() const { return !document.isEmpty(); }
};

// Whether the file is to be read as SVG, by its name: .svg, or .svgz for the
// gzip-compressed form (either may be compressed; the bytes decide).
bool isSvgFile(const QString &path);

// Reads the file as an SVG picture. False, with why in words, for a file that
// cannot be read, is not well-formed XML, is no SVG document, has no size, or holds
// text (which would need fonts, and come out differently on every machine); also
// where Qt's SVG image plugin is not installed.
bool readSvgSource(const QString &path, SvgSource *source, QString *why);

// The picture drawn on side x side transparent pixels with antialiasing, as ARGB32;
// an oblong picture keeps its proportions and is centred. Null where the plugin fails.
QImage renderSvg(const SvgSource &source, int side);

#endif
