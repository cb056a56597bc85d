// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#include "svgsource.h"

#include "console.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QXmlStreamReader>

#include <zlib.h>

namespace {

// An app icon's drawing is rarely above a few megabytes; a file, or what a compressed
// one inflates to, beyond this is refused before it is held whole.
constexpr qint64 MaxDocumentBytes = 64 * 1024 * 1024;

bool isGzip(const QByteArray &bytes)
{
    return bytes.size() >= 2 && uchar(bytes[0]) == 0x1f && uchar(bytes[1]) == 0x8b;
}

// The gzip stream inflated, up to MaxDocumentBytes.
bool gunzip(const QByteArray &packed, QByteArray *document, QString *why)
{
    z_stream stream = {};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        *why = QStringLiteral("cannot inflate it (zlib)");
        return false;
    }
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.constData()));
    stream.avail_in = uInt(packed.size());
    QByteArray out;
    char buffer[65536];
    bool good = false;
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof buffer;
        const int status = inflate(&stream, Z_NO_FLUSH);
        const qint64 made = qint64(sizeof buffer) - stream.avail_out;
        if (out.size() + made > MaxDocumentBytes) {
            *why = QStringLiteral("inflates to more than %1 MiB").arg(MaxDocumentBytes >> 20);
            break;
        }
        out.append(buffer, int(made));
        if (status == Z_STREAM_END) {
            good = true;
            break;
        }
        if (status != Z_OK || (made == 0 && stream.avail_in == 0)) {
            *why = QStringLiteral("damaged or cut-short gzip stream");
            break;
        }
    }
    inflateEnd(&stream);
    if (good)
        *document = out;
    return good;
}

// Checks the document as XML before Qt's SVG plugin sees it: Qt SVG's own message
// for a broken file names no reason a user can act on, and it draws text with fonts,
// which a program without a display (as the tool is) cannot load.
bool checkDocument(const QByteArray &document, QString *why)
{
    QXmlStreamReader xml(document);
    bool root = true;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QString name = xml.name().toString();
        if (root && name != QLatin1String("svg")) {
            *why = QStringLiteral("not an SVG picture: its root element is <%1>").arg(name);
            return false;
        }
        root = false;
        if (name == QLatin1String("text") || name == QLatin1String("textArea")) {
            *why = QStringLiteral("holds text (<%1> on line %2), which pack does not draw: "
                                  "it needs fonts and would look different on every machine; "
                                  "turn the text into paths first")
                       .arg(name)
                       .arg(xml.lineNumber());
            return false;
        }
    }
    if (xml.hasError()) {
        *why = QStringLiteral("not well-formed SVG: %1 (line %2)")
                   .arg(xml.errorString())
                   .arg(xml.lineNumber());
        return false;
    }
    if (root) {
        *why = QStringLiteral("not an SVG picture: no element at all");
        return false;
    }
    return true;
}

// A reader of the document through Qt's SVG image plugin alone: the tool links no Qt
// SVG, so that no other command pays for loading it (and, under Qt 5, Qt Widgets with
// it); the plugin is loaded only here, for pack's vector sources. The document is
// inflated already, so it is always read as "svg".
struct SvgReader
{
    explicit SvgReader(const QByteArray &document)
    {
        buffer.setData(document);
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
        reader.setFormat("svg");
        // Only the SVG plugin: no other plugin is asked to guess at the bytes.
        reader.setAutoDetectImageFormat(false);
    }
    QBuffer buffer;
    QImageReader reader;
};

} // namespace

bool isSvgFile(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix();
    return suffix.compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0
        || suffix.compare(QLatin1String("svgz"), Qt::CaseInsensitive) == 0;
}

bool readSvgSource(const QString &path, SvgSource *source, QString *why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = file.errorString();
        return false;
    }
    if (file.size() > MaxDocumentBytes) {
        *why = QStringLiteral("larger than %1 MiB").arg(MaxDocumentBytes >> 20);
        return false;
    }
    const QByteArray bytes = file.readAll();
    QByteArray document = bytes;
    if ((isGzip(bytes) && !gunzip(bytes, &document, why)) || !checkDocument(document, why))
        return false;
    // What Qt SVG warns of while reading (features it does not draw) is said once,
    // for the file; the renders for each slot are quiet.
    const Console::FileScope scope(path);
    SvgReader svg(document);
    // The plugin's size is the document's width and height, else its viewBox's; it is
    // invalid where the plugin cannot read the document, or is not there at all.
    const QSize size = svg.reader.size();
    if (svg.reader.error() == QImageReader::UnsupportedFormatError) {
        *why = QStringLiteral("Qt's SVG image plugin is not installed (Debian: %1), so pack "
                              "draws no SVG pictures")
                   .arg(QLatin1String(QT_VERSION_MAJOR == 5 ? "libqt5svg5" : "libqt6svg6"));
        return false;
    }
    if (!size.isValid()) {
        *why = QStringLiteral("Qt SVG cannot read it");
        return false;
    }
    if (size.isEmpty()) {
        *why = QStringLiteral("has no size: neither width and height nor a viewBox");
        return false;
    }
    source->path = path;
    source->document = document;
    source->size = size;
    return true;
}

QImage renderSvg(const SvgSource &source, int side)
{
    const Console::Silence quiet;
    // The plugin draws the document to fill exactly the size asked, antialiased, on
    // transparent premultiplied pixels; an oblong drawing is drawn at its own
    // proportions and centred on the square.
    const qreal scale = side / qreal(qMax(source.size.width(), source.size.height()));
    const QSize fitted
        = QSize(qRound(source.size.width() * scale), qRound(source.size.height() * scale))
              .expandedTo(QSize(1, 1));
    SvgReader svg(source.document);
    svg.reader.setScaledSize(fitted);
    QImage drawn = svg.reader.read();
    if (drawn.isNull())
        return drawn;
    drawn = drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (fitted != QSize(side, side)) {
        QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
        square.fill(Qt::transparent);
        QPainter painter(&square);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage((side - fitted.width()) / 2, (side - fitted.height()) / 2, drawn);
        painter.end();
        drawn = square;
    }
    return drawn.convertToFormat(QImage::Format_ARGB32);
}
