// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#include "pictures.h"

#include "commands.h"
#include "console.h"
#include "picture.h"
#include "subtype.h"
#include "typecode.h"

#include <QDebug>
#include <QFile>
#include <QImageIOPlugin>
#include <QImageReader>

#include <memory>

namespace {

// Why a picture of an icon file could not be read: what the library finds without
// decoding it, else what a stream's failure says after those checks; empty where
// only Qt's own words are left.
QString whyUnreadable(PictureProblem problem, const IconEntry &entry)
{
    // None leaves the switch because it says only that the library's checks found no fault. The
    // texts below then name a PNG or JPEG 2000 stream that passed those checks and still did not
    // decode. An ARGB, RLE24 or raw payload gets the empty string, on which readPictures() takes
    // the reader's own errorString() instead.
    switch (problem) {
    case PictureProblem::NoPixels:
        return QStringLiteral("no pixels (0x0)");
    case PictureProblem::TooLarge:
        return QStringLiteral("exceeds the size limit");
    case PictureProblem::CutShort:
        return QStringLiteral("cut short");
    case PictureProblem::Jpeg2000Unsupported:
        return QStringLiteral("JPEG 2000 not supported by this build");
    case PictureProblem::UnsupportedDepth:
        return QStringLiteral("unsupported depth (%1-bit)").arg(entry.depth);
    case PictureProblem::UnknownFormat:
        return QStringLiteral("payload of no known kind");
    case PictureProblem::None:
        break;
    }
    if (entry.dataFormat == IconEntry::FormatPng)
        return QStringLiteral("damaged PNG stream");
    if (entry.dataFormat == IconEntry::FormatJpeg2000)
        return QStringLiteral("JPEG 2000 stream that cannot be decoded");
    return QString();
}

} // namespace

namespace {

// The pictures of a file as Qt's image reader hands them out, or for an icon file as
// the tool's plugin's handler does: the calls and the texts of Qt's reader, where the
// reader only passes the handler's answers on.
class PictureSource
{
public:
    // Exactly one of the two ways is set up here, and each method below picks its way by whether
    // m_handler is set. peek() leaves the position at 0, so the handler still finds the signature
    // when it reads.
    PictureSource(const QString &path, ReadThrough through)
        : m_file(path)
    {
        QImageIOPlugin *plugin = through == ReadThrough::ToolPlugin ? toolPlugin() : nullptr;
        // The plugin claims exactly the files that begin with its signature, whatever
        // their name, as Qt's reader gives them to it.
        if (plugin && m_file.open(QIODevice::ReadOnly) && m_file.peek(4) == "icns")
            m_handler.reset(plugin->create(&m_file, "icns"));
        // Also reached when m_file could not be opened, so a missing or unreadable file gets its
        // error text from Qt's reader.
        if (!m_handler) {
            startApplication();
            m_reader.setFileName(path);
        }
    }

    bool canRead()
    {
        if (!m_handler)
            return m_reader.canRead();
        // Set before the handler is asked, so that errorString() has an answer if canRead() fails.
        // After a success the text stays until read() replaces it, so errorString() means
        // something only after a failure.
        m_error = QStringLiteral("Unsupported image format");
        return m_handler->canRead();
    }
    QByteArray format() { return m_handler ? QByteArray("icns") : m_reader.format(); }
    int imageCount() { return m_handler ? m_handler->imageCount() : m_reader.imageCount(); }
    bool jumpToImage(int i)
    {
        return m_handler ? m_handler->jumpToImage(i) : m_reader.jumpToImage(i);
    }
    bool supportsAnimation()
    {
        return m_handler ? m_handler->supportsOption(QImageIOHandler::Animation)
                         : m_reader.supportsAnimation();
    }
    QByteArray subType()
    {
        if (!m_handler)
            return m_reader.subType();
        return m_handler->supportsOption(QImageIOHandler::SubType)
            ? m_handler->option(QImageIOHandler::SubType).toByteArray()
            : QByteArray();
    }
    QImage read()
    {
        if (!m_handler)
            return m_reader.read();
        QImage image;
        // The image may have been touched before the handler failed, so a fresh null one is
        // returned: callers tell failure by isNull().
        if (!m_handler->read(&image)) {
            m_error = QStringLiteral("Unable to read image data");
            return QImage();
        }
        return image;
    }
    QString errorString() { return m_handler ? m_error : m_reader.errorString(); }

private:
    // Must stay declared before m_handler. Members are destroyed in reverse order, and the handler
    // holds a pointer to this file, so the file has to outlive it.
    QFile m_file;
    std::unique_ptr<QImageIOHandler> m_handler;
    QImageReader m_reader;
    QString m_error;
};

} // namespace

// Failures come at two levels. If the file as a whole fails, file.error is set and visit is not
// called at all; if one picture fails, its own error is set and the loop goes on. The Picture
// handed to visit is a local of one round of the loop: visit may change it or move its image out,
// but must not keep a reference to it.
PictureFile readPictures(const QString &path, const std::function<void(Picture &)> &visit,
    bool listBlocks, ReadThrough through)
{
    // Declared before the reader, so the scope covers the opening of the file and ends only after
    // the reader is destroyed.
    const Console::FileScope scope(path);
    PictureFile file;
    file.path = path;
    PictureSource reader(path, through);
    if (!reader.canRead()) {
        file.error = readError(path, reader.errorString());
        return file;
    }
    file.format = reader.format();
    file.count = reader.imageCount();
    // A second handle on the same file, so that scanning and measuring do not move the position
    // the reader depends on. It is opened only for icon files.
    QFile device(path);
    if (file.format == "icns") {
        // Ends with this block, so the scan is quiet but the reads in the loop below are not.
        const Console::Silence silence;
        // The plugin numbers the pictures as the index lists them.
        file.indexed = device.open(QIODevice::ReadOnly)
            && scanIcns(&device, &file.index, listBlocks ? &file.blocks : nullptr)
            && file.index.icons.size() == file.count;
        // Taken even where indexed is false, since blockRole() compares block offsets with it.
        file.size = device.size();
    }
    // Tested only after the scan, so that the blocks are there even when no picture is. Qt's
    // reader answers -1 on an error, hence the comparison with <=.
    if (file.count <= 0) {
        file.error = QStringLiteral("no pictures found");
        return file;
    }
    // The order matters: a format that cannot jump gives its next frame on each read(), so
    // skipping a read would shift every later picture. The first picture needs no jump, as the
    // reader starts on it.
    for (int i = 0; i < file.count; ++i) {
        Picture picture;
        picture.index = i;
        // Animations that cannot jump still step to the next frame on each read.
        if (i > 0 && !reader.jumpToImage(i) && !reader.supportsAnimation()) {
            picture.error = QStringLiteral("cannot go to this picture");
            visit(picture);
            continue;
        }
        // Asked after the jump and before read(), since reading can move the reader on to the next
        // picture.
        picture.subType = reader.subType();
        if (file.indexed) {
            picture.indexed = true;
            picture.entry = file.index.icons.at(i);
            picture.declaredSize = pictureSize(&device, file.index, i).toSize();
            if (const NestedFamily *family = file.index.family(picture.entry.variant))
                picture.appearance = family->appearance;
            // Classic pictures take their transparency from a mask, which may share
            // their block (ICN#); the others carry their own.
            const IconEntry &entry = picture.entry;
            if (entry.dataFormat == IconEntry::FormatRaw
                || entry.dataFormat == IconEntry::FormatRle24) {
                picture.masked = isMasked(file.index, entry);
                picture.mask = maskFor(file.index, entry);
            }
        }
        picture.image = reader.read();
        // The cause is looked up only after a failed read, and only with an index to look in.
        if (picture.image.isNull() && picture.indexed) {
            const PictureProblem problem = pictureProblem(&device, file.index, i);
            picture.cutShort = problem == PictureProblem::CutShort;
            picture.error = whyUnreadable(problem, picture.entry);
        }
        // Catches what whyUnreadable() left empty, as well as pictures without an index. A raw
        // payload in which the library finds no problem, read through the tool's handler, ends up
        // with "Unable to read image data".
        if (picture.image.isNull() && picture.error.isEmpty())
            picture.error = reader.errorString();
        visit(picture);
    }
    return file;
}

namespace {

QString codeText(const QByteArray &code)
{
    return QString::fromLatin1(printableOrHex(code));
}

} // namespace

// The type is cut from the sub-type's own last four bytes, not rebuilt from the number that
// splitSubType() gives. A container of 0 means the top level, so "ic08" gets no prefix.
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
    // The ranges are spelled out in ASCII because QChar's own letter test would also keep accented
    // letters. The two halves are cleaned before they are joined, or the '.' between them would
    // become '_' too.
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

QByteArray readPayload(const QString &path, const IconEntry &entry)
{
    QFile file(path);
    // The offset is checked first, so the subtraction cannot go below zero. In a file of 100
    // bytes, an offset of 90 leaves 10, and a length of 20 is turned down before anything is read.
    if (!file.open(QIODevice::ReadOnly) || entry.dataOffset > file.size()
        || qint64(entry.dataLength) > file.size() - entry.dataOffset
        || !file.seek(entry.dataOffset))
        return QByteArray();
    const QByteArray bytes = file.read(entry.dataLength);
    // A read can still come up short, on an I/O error for instance; part of a payload is never
    // returned.
    return bytes.size() == qint64(entry.dataLength) ? bytes : QByteArray();
}

QString streamSuffix(const QByteArray &payload)
{
    if (payload.startsWith("\x89PNG\r\n\x1a\n"))
        return QStringLiteral(".png");
    // The length is given because the signature starts with zero bytes: as a plain C string it
    // would end at once, and the empty prefix would match every payload.
    if (payload.startsWith(QByteArray("\0\0\0\x0cjP  \r\n\x87\n", 12)))
        return QStringLiteral(".jp2");
    if (payload.startsWith("\xff\x4f\xff\x51"))
        return QStringLiteral(".j2k");
    return QString();
}

QString blockRole(const BlockRecord &block, const PictureFile &file)
{
    const IconIndex &index = file.index;
    switch (block.role) {
    case BlockRecord::Root:
        return block.container == 0 ? QStringLiteral("file header")
                                    : QStringLiteral("header of the nested family");
    case BlockRecord::TableOfContents:
        return QStringLiteral("table of contents");
    case BlockRecord::Metadata:
        // The last text serves every type not tested before it, so a further kind of metadata
        // needs its own test here.
        return block.type == osType("info") ? QStringLiteral("property list")
            : block.type == osType("name")  ? QStringLiteral("name")
            : block.type == osType("icnV")  ? QStringLiteral("version")
                                            : QStringLiteral("colour table");
    case BlockRecord::VariantContainer:
        return QStringLiteral("variant");
    case BlockRecord::NestedFamily: {
        const NestedFamily *family = index.family(block.type);
        const QString words = family ? appearanceWords(family->appearance) : QString();
        return words.isEmpty() ? QStringLiteral("nested family")
                               : QStringLiteral("nested family (%1)").arg(words);
    }
    case BlockRecord::Picture:
    case BlockRecord::PictureAndMask:
        // A block is matched to its entry by position, as the payload begins 8 bytes after the
        // block does: a block at 8 has its payload at 16. The number given is the place in
        // index.icons, which equals Picture::index where file.indexed is true.
        for (int i = 0; i < index.icons.size(); ++i) {
            const IconEntry &entry = index.icons.at(i);
            if (entry.dataOffset == block.offset + 8)
                return QStringLiteral("picture %1%2%3")
                    .arg(i)
                    .arg(block.role == BlockRecord::PictureAndMask
                            ? QStringLiteral(" with its mask")
                            : QString(),
                        entry.cutShort ? QStringLiteral(", cut short") : QString());
        }
        return QStringLiteral("picture");
    case BlockRecord::Mask:
        for (const IconEntry &mask : index.masks)
            if (mask.dataOffset == block.offset + 8 && mask.cutShort)
                return QStringLiteral("mask, cut short");
        return QStringLiteral("mask");
    case BlockRecord::Refused:
        // Tested before the type code, since a block without a single payload byte in the file has
        // nothing to judge. With a size of 100, offset 92 counts as past the end and offset 91
        // does not.
        if (block.offset + 8 >= file.size)
            return QStringLiteral("past the end of the file");
        return matchesTypeCodePattern(block.type) ? QStringLiteral("no picture in its payload")
                                                  : QStringLiteral("type code refused");
    case BlockRecord::Skipped:
        return QStringLiteral("out of place; passed over");
    }
    return QString();
}

QString payloadKind(const IconEntry &entry)
{
    switch (entry.dataFormat) {
    case IconEntry::FormatPng:
        return QStringLiteral("PNG");
    case IconEntry::FormatJpeg2000:
        return QStringLiteral("JPEG 2000");
    case IconEntry::FormatArgb:
        return QStringLiteral("ARGB");
    case IconEntry::FormatRle24:
        return QStringLiteral("RLE24");
    case IconEntry::FormatRaw:
        // 24-bit colour comes in four bytes a pixel, the first unused.
        return QStringLiteral("raw %1-bit").arg(entry.depth == 32 ? 24 : entry.depth);
    case IconEntry::FormatUnknown:
        break;
    }
    return QStringLiteral("unknown");
}

QString appearanceWords(Appearance appearance)
{
    switch (appearance) {
    case Appearance::Dark:
        return QStringLiteral("dark");
    case Appearance::Selected:
        return QStringLiteral("selected");
    case Appearance::Template:
        return QStringLiteral("template");
    case Appearance::Unknown:
        break;
    }
    return QString();
}

QString formatName(QImage::Format format)
{
    QString name;
    // The QDebug is a temporary so that its text is flushed into name when the statement ends,
    // before the prefix is removed. nospace() keeps a trailing space out of the name.
    QDebug(&name).noquote().nospace() << format;
    return name.remove(QStringLiteral("QImage::Format_"));
}

QString sizeText(const QSize &size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}
