// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_PNGCOMPARE_H
#define VORLIX_PNGCOMPARE_H

// Compares two decoded pictures field by field, as far as a PNG stream can set them:
// format, size, pixels, colour table, colour space (and its description under Qt 6),
// text, dots per metre and offset. Used by the PNG decoder's tests, its fuzz target
// and its benchmark.

#include <QColorSpace>
#include <QImage>
#include <QString>

// Empty when the two are the same; otherwise the first field that differs.
inline QString pngDifference(const QImage &actual, const QImage &expected)
{
    if (actual.isNull() != expected.isNull())
        return actual.isNull() ? QStringLiteral("null picture") : QStringLiteral("Qt gives none");
    if (actual.format() != expected.format())
        return QStringLiteral("format %1, Qt %2").arg(actual.format()).arg(expected.format());
    if (actual.size() != expected.size())
        return QStringLiteral("size");
    const int lineBytes = (actual.width() * actual.depth() + 7) / 8;
    for (int y = 0; y < actual.height(); ++y)
        if (memcmp(actual.constScanLine(y), expected.constScanLine(y), size_t(lineBytes)) != 0)
            return QStringLiteral("pixels of row %1").arg(y);
    if (actual.colorTable() != expected.colorTable())
        return QStringLiteral("colour table");
    if (actual.colorSpace() != expected.colorSpace())
        return QStringLiteral("colour space");
    if (actual.colorSpace().iccProfile() != expected.colorSpace().iccProfile())
        return QStringLiteral("colour profile");
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    if (actual.colorSpace().description() != expected.colorSpace().description())
        return QStringLiteral("colour space description \"%1\", Qt \"%2\"")
            .arg(actual.colorSpace().description(), expected.colorSpace().description());
#endif
    if (actual.textKeys() != expected.textKeys())
        return QStringLiteral("text keys");
    for (const QString &key : expected.textKeys())
        if (actual.text(key) != expected.text(key))
            return QStringLiteral("text of \"%1\"").arg(key);
    if (actual.text() != expected.text())
        return QStringLiteral("joined text");
    if (actual.dotsPerMeterX() != expected.dotsPerMeterX()
        || actual.dotsPerMeterY() != expected.dotsPerMeterY())
        return QStringLiteral("dots per metre");
    if (actual.offset() != expected.offset())
        return QStringLiteral("offset");
    if (actual.bytesPerLine() != expected.bytesPerLine())
        return QStringLiteral("bytes per line");
    return QString();
}

#endif
