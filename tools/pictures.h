// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_PICTURES_H
#define VORLIX_PICTURES_H

#include "index.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>

// One picture of a file as Qt's image reader hands it out, and for an icon file what
// the file's index says of it: the facts Qt's API cannot carry.
struct Picture
{
    int index = 0;
    QByteArray subType; // QImageReader::subType(), empty for formats without one
    QImage image; // null when the picture could not be read
    QString error; // why, when image is null
    bool cutShort = false; // unreadable because the file holds too little of it
    bool indexed = false; // whether entry and the rest are known
    IconEntry entry; // its block
    QSize declaredSize; // what its own header or block says, where that is known
    Appearance appearance = Appearance::Unknown; // of the nested family it lies in
    bool masked = false; // whether a mask block serves it: mask, maybe entry itself
    IconEntry mask;
};

// What opening a file gave: the format Qt picked and how many pictures it lists, or
// why it could not be read at all; for an icon file, its index.
struct PictureFile
{
    QString path;
    QByteArray format;
    int count = 0;
    QString error; // set when the file as a whole could not be read
    bool indexed = false;
    IconIndex index;
    QVector<BlockRecord> blocks; // every block of an icon file, where asked for
    qint64 size = 0; // of an icon file, in bytes
};

// How readPictures() reads: through Qt's image reader alone, or an icon file through
// the handler of toolPlugin(), which gives the same pictures as Qt's reader would
// through that plugin without the reader's loading of every plugin of Qt's image
// formats folder; other files then still go through Qt's reader (startApplication()).
enum class ReadThrough { QtReader, ToolPlugin };

// Reads every picture of the file through QImageReader, letting Qt pick the plugin
// by content and name, and hands each to visit in order. An icon file is indexed by
// the format library as well, quietly: the plugin has said what its own scan of the
// same bytes found.
// With listBlocks, an icon file's blocks are listed too, also where the file turns out
// to hold no picture Qt can list.
PictureFile readPictures(const QString &path, const std::function<void(Picture &)> &visit,
    bool listBlocks = false, ReadThrough through = ReadThrough::QtReader);

// What a block of the file is, in words: "picture 3", "picture 4, cut short", "mask",
// "table of contents",
// "property list", "nested family (dark)", and for a block that makes no picture why
// ("type code refused", "no picture in its payload", "past the end of the file" for a
// block that the table of contents lists where the file has ended).
QString blockRole(const BlockRecord &block, const PictureFile &file);

// A sub-type made fit to print: four-byte codes with bytes outside printable ASCII
// appear in hex ("69630000"), a variant or nested family and its type stay joined by
// '-' ("odrp-ICN#", "f229928f-ic09"), and no sub-type at all is "-".
QString displayType(const QByteArray &subType);

// The sub-type as part of a file name: letters, digits and '#' stay, other bytes
// become '_', and the separator after a variant or nested family becomes '.' so that
// '-' only separates the parts of the name ("odrp.ICN#", "fdd92fa8.ic09", "TOC_").
// Empty when there is no sub-type.
QString fileNameType(const QByteArray &subType);

// The payload of a picture's block as the file holds it, byte for byte; empty when
// the file ends before the payload does.
QByteArray readPayload(const QString &path, const IconEntry &entry);

// The file name suffix of a stream payload by its signature: ".png", ".jp2" for JPEG
// 2000 in boxes, ".j2k" for a bare codestream; empty for other payloads.
QString streamSuffix(const QByteArray &payload);

// The kind of a picture's payload: "PNG", "JPEG 2000", "ARGB", "RLE24", "raw 8-bit"
// and the other depths of uncompressed pictures; "unknown" for a payload of no kind
// the reader knows.
QString payloadKind(const IconEntry &entry);

// An appearance in words: "dark", "selected", "template"; empty where it is not known.
QString appearanceWords(Appearance appearance);

// "ARGB32", "Indexed8", ...
QString formatName(QImage::Format format);

QString sizeText(const QSize &size);

#endif
