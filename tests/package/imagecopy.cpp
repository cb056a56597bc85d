// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// imagecopy IN OUT.icns: reads every picture of the icon file IN and writes the
// largest as the icon file OUT, then reads OUT back. IN "-" stands for a drawn
// picture. Qt finds the plugin as it finds any installed one (its own plugin folder
// and QT_PLUGIN_PATH); nothing here points at a build.

#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <cstdio>

namespace {

int fail(const QString &text)
{
    std::fprintf(stderr, "imagecopy: %s\n", qPrintable(text));
    return 1;
}

QImage drawn()
{
    QImage image(64, 64, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 4, y * 4, 128, x < 32 ? 255 : 96));
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3)
        return fail(QStringLiteral("usage: imagecopy IN|- OUT.icns"));
    const QString in = arguments.at(1);
    const QString out = arguments.at(2);

    QImage largest;
    int pictures = 0;
    if (in == QLatin1String("-")) {
        largest = drawn();
        pictures = 1;
    } else {
        QImageReader reader(in);
        if (reader.format() != "icns")
            return fail(QStringLiteral("%1: not read as icns (%2)").arg(in, reader.errorString()));
        const int count = reader.imageCount();
        for (int i = 0; i < count; ++i) {
            if (i > 0 && !reader.jumpToImage(i))
                return fail(QStringLiteral("%1: cannot go to picture %2").arg(in).arg(i));
            const QImage image = reader.read();
            if (image.isNull())
                return fail(
                    QStringLiteral("%1: picture %2: %3").arg(in).arg(i).arg(reader.errorString()));
            ++pictures;
            if (qint64(image.width()) * image.height() > qint64(largest.width()) * largest.height())
                largest = image;
        }
        if (pictures == 0)
            return fail(QStringLiteral("%1: no pictures").arg(in));
    }

    QImageWriter writer(out, "icns");
    if (!writer.write(largest))
        return fail(QStringLiteral("%1: %2").arg(out, writer.errorString()));

    QImageReader back(out);
    bool found = false;
    for (int i = 0; i < back.imageCount() && !found; ++i) {
        if (i > 0)
            back.jumpToImage(i);
        found = back.read().size() == largest.size();
    }
    if (back.format() != "icns" || !found)
        return fail(QStringLiteral("%1: no %2x%3 picture read back")
                        .arg(out)
                        .arg(largest.width())
                        .arg(largest.height()));
    std::printf("%s: %d pictures read; %s: %dx%d written and read back (Qt %s)\n", qPrintable(in),
        pictures, qPrintable(out), largest.width(), largest.height(), qVersion());
    return 0;
}
