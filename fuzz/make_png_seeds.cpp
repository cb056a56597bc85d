// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// Writes the PNG fuzz target's starting points into the folder given first: streams
// as Qt writes them, of each colour type with text, resolution and colour space, and
// every PNG stream of up to 64 KiB found in the .icns files of a second folder (the
// corpus), if given.

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImage>

#include <cstdio>

namespace {

QByteArray written(const QImage &image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return out;
}

QImage picture(int w, int h, QImage::Format format)
{
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgba(x * 40, y * 30, (x ^ y) * 20, 255 - x * y));
    image = image.convertToFormat(format);
    image.setText(QStringLiteral("Title"), QStringLiteral("seed"));
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    return image;
}

// The PNG streams inside a file: from each signature to the end of IEND.
QVector<QByteArray> pngStreams(const QByteArray &file)
{
    QVector<QByteArray> out;
    const QByteArray signature = QByteArray::fromHex("89504E470D0A1A0A");
    for (int at = file.indexOf(signature); at >= 0; at = file.indexOf(signature, at + 8)) {
        int end = at + 8;
        while (end + 12 <= file.size()) {
            const auto *p = reinterpret_cast<const uchar *>(file.constData() + end);
            const qint64 length = qint64(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
            if (length > file.size() - end - 12)
                break;
            end += 12 + int(length);
            if (memcmp(p + 4, "IEND", 4) == 0)
                break;
        }
        if (end - at <= 65536)
            out.append(file.mid(at, end - at));
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s FOLDER [CORPUS]\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral(".")))
        return 1;
    QVector<QByteArray> seeds;
    for (QImage::Format format :
        { QImage::Format_ARGB32, QImage::Format_RGB32, QImage::Format_Indexed8 }) {
        QImage image = picture(7, 5, format);
        seeds.append(written(image));
        image.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
        seeds.append(written(image));
    }
    if (argc > 2) {
        const QDir corpus(QString::fromLocal8Bit(argv[2]));
        for (const QString &name : corpus.entryList({ QStringLiteral("*.icns") }, QDir::Files)) {
            QFile file(corpus.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                seeds += pngStreams(file.readAll());
        }
    }
    for (int i = 0; i < seeds.size(); ++i) {
        QFile file(folder.filePath(QStringLiteral("seed-%1.png").arg(i, 3, 10, QLatin1Char('0'))));
        if (!file.open(QIODevice::WriteOnly) || file.write(seeds.at(i)) != seeds.at(i).size())
            return 1;
    }
    return 0;
}
