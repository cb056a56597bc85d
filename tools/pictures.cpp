#include "pictures.h"

#include <QDebug>
#include <QImageReader>

PictureFile readPictures(const QString &path, const std::function<void(Picture &)> &visit)
{
    PictureFile file;
    file.path = path;
    QImageReader reader(path);
    if (!reader.canRead()) {
        file.error = reader.errorString();
        return file;
    }
    file.format = reader.format();
    file.count = reader.imageCount();
    if (file.count <= 0) {
        file.error = QStringLiteral("no pictures found");
        return file;
    }
    for (int i = 0; i < file.count; ++i) {
        Picture picture;
        picture.index = i;
        // Animations that cannot jump still step to the next frame on each read.
        if (i > 0 && !reader.jumpToImage(i) && !reader.supportsAnimation()) {
            picture.error = QStringLiteral("cannot go to this picture");
            visit(picture);
            continue;
        }
        picture.subType = reader.subType();
        picture.image = reader.read();
        if (picture.image.isNull())
            picture.error = reader.errorString();
        visit(picture);
    }
    return file;
}

namespace {

bool printable(const QByteArray &bytes)
{
    for (char c : bytes)
        if (uchar(c) < 0x20 || uchar(c) > 0x7e)
            return false;
    return true;
}

QString codeText(const QByteArray &code)
{
    return printable(code) ? QString::fromLatin1(code)
                           : QString::fromLatin1(code.toHex().toUpper());
}

} // namespace

QString displayType(const QByteArray &subType)
{
    if (subType.isEmpty())
        return QStringLiteral("-");
    if (subType.size() == 9 && subType.at(4) == '-')
        return codeText(subType.left(4)) + QLatin1Char('-') + codeText(subType.mid(5));
    return codeText(subType);
}

QString fileNameType(const QByteArray &subType)
{
    const auto safe = [](const QByteArray &code) {
        QString name = codeText(code);
        for (QChar &c : name) {
            const bool keep = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('#');
            if (!keep)
                c = QLatin1Char('_');
        }
        return name;
    };
    if (subType.size() == 9 && subType.at(4) == '-')
        return safe(subType.left(4)) + QLatin1Char('.') + safe(subType.mid(5));
    return safe(subType);
}

QString formatName(QImage::Format format)
{
    QString name;
    QDebug(&name).noquote().nospace() << format;
    return name.remove(QStringLiteral("QImage::Format_"));
}

QString sizeText(const QSize &size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}
