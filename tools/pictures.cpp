#include "pictures.h"

#include "console.h"
#include "subtype.h"

#include <QDebug>
#include <QFile>
#include <QImageReader>

PictureFile readPictures(const QString &path, const std::function<void(Picture &)> &visit)
{
    const Console::FileScope scope(path);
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
    return printable(code) ? QString::fromLatin1(code) : QString::fromLatin1(code.toHex());
}

} // namespace

QString displayType(const QByteArray &subType)
{
    if (subType.isEmpty())
        return QStringLiteral("-");
    quint32 container = 0, type = 0;
    if (splitSubType(subType, &container, &type) && container != 0)
        return QString::fromLatin1(containerText(container)) + QLatin1Char('-')
            + codeText(subType.right(4));
    return codeText(subType);
}

QString fileNameType(const QByteArray &subType)
{
    const auto safe = [](const QString &code) {
        QString name = code;
        for (QChar &c : name) {
            const bool keep = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('#');
            if (!keep)
                c = QLatin1Char('_');
        }
        return name;
    };
    quint32 container = 0, type = 0;
    if (splitSubType(subType, &container, &type) && container != 0)
        return safe(QString::fromLatin1(containerText(container))) + QLatin1Char('.')
            + safe(codeText(subType.right(4)));
    return safe(codeText(subType));
}

namespace {

quint32 bigEndian32(const QByteArray &bytes, int at)
{
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData() + at);
    return quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | b[3];
}

// Whether a binary property list holds an ASCII string ending in "~dark": the asset
// compiler names the asset of the dark appearance so ("icon_512x512~dark"). A short
// string is a marker byte 0x5N followed by its N characters, a longer one 0x5F, the
// integer marker 0x10 and a one-byte length.
bool namesDarkAsset(const QByteArray &plist)
{
    const QByteArray suffix("~dark");
    for (int at = plist.indexOf(suffix); at >= 0; at = plist.indexOf(suffix, at + 1)) {
        const int end = at + suffix.size();
        for (int length = suffix.size(); length <= 255 && length + 3 <= end; ++length) {
            const int start = end - length;
            if (length < 15 && uchar(plist.at(start - 1)) == 0x50 + length)
                return true;
            if (uchar(plist.at(start - 3)) == 0x5f && plist.at(start - 2) == 0x10
                && uchar(plist.at(start - 1)) == length)
                return true;
        }
    }
    return false;
}

// The payload of the "info" block inside the top-level block of the given code, or
// nothing. Only block headers are read on the way; the property list is small.
QByteArray nestedInfo(const QString &path, quint32 container)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const qint64 size = file.size();
    qint64 position = file.peek(4) == "icns" ? 8 : 0;
    while (position + 8 <= size && file.seek(position)) {
        const QByteArray header = file.read(8);
        const quint32 length = bigEndian32(header, 4);
        if (header.size() != 8 || length < 8)
            return {};
        if (bigEndian32(header, 0) == container) {
            const qint64 end = qMin(position + length, size);
            qint64 inner = position + 8;
            while (inner + 8 <= end && file.seek(inner)) {
                const QByteArray innerHeader = file.read(8);
                const quint32 innerLength = bigEndian32(innerHeader, 4);
                if (innerHeader.startsWith("icns") && inner == position + 8) {
                    inner += 8;
                    continue;
                }
                if (innerLength < 8)
                    return {};
                if (innerHeader.startsWith("info"))
                    return file.read(qMin<qint64>(innerLength - 8, 64 * 1024));
                inner += innerLength;
            }
            return {};
        }
        position += length;
    }
    return {};
}

} // namespace

QString familyWords(const QString &path, const QByteArray &subType)
{
    quint32 container = 0, type = 0;
    if (!splitSubType(subType, &container, &type) || container == 0)
        return {};
    if (container == 0xfdd92fa8u)
        return QStringLiteral("dark");
    if (subType.startsWith("slct-"))
        return QStringLiteral("selected");
    if (subType.startsWith("sbtp-"))
        return QStringLiteral("template");
    return namesDarkAsset(nestedInfo(path, container)) ? QStringLiteral("dark") : QString();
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
