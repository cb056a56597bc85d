// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_PICTURES_H
#define VORLIX_PICTURES_H

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>

// One picture of a file as Qt's image reader hands it out.
struct Picture
{
    int index = 0;
    QByteArray subType; // QImageReader::subType(), empty for formats without one
    QImage image; // null when the picture could not be read
    QString error; // why, when image is null
};

// What opening a file gave: the format Qt picked and how many pictures it lists, or
// why it could not be read at all.
struct PictureFile
{
    QString path;
    QByteArray format;
    int count = 0;
    QString error; // set when the file as a whole could not be read
};

// Reads every picture of the file through QImageReader, letting Qt pick the plugin
// by content and name, and hands each to visit in order.
PictureFile readPictures(const QString &path, const std::function<void(Picture &)> &visit);

// A sub-type made fit to print: four-byte codes with bytes outside printable ASCII
// appear in hex ("69630000"), a variant or nested family and its type stay joined by
// '-' ("odrp-ICN#", "f229928f-ic09"), and no sub-type at all is "-".
QString displayType(const QByteArray &subType);

// The sub-type as part of a file name: letters, digits and '#' stay, other bytes
// become '_', and the separator after a variant or nested family becomes '.' so that
// '-' only separates the parts of the name ("odrp.ICN#", "fdd92fa8.ic09", "TOC_").
// Empty when there is no sub-type.
QString fileNameType(const QByteArray &subType);

// The nested family that a picture of the file lies in, in words where it is known:
// "dark" for the dark appearance (FD D9 2F A8, or a block of the asset compiler whose
// "info" names an asset ending in "~dark"), "selected" ("slct"), "template" ("sbtp");
// empty otherwise.
QString familyWords(const QString &path, const QByteArray &subType);

// "ARGB32", "Indexed8", ...
QString formatName(QImage::Format format);

QString sizeText(const QSize &size);

#endif
