// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// A program that reads a picture's pixels. Linked with the libraries the tool links
// (format and writing) it must fail to link; with the decode library too it links.
// The declaration is written out: the tool's include folders have no decoder header.

#include "index.h"

#include <QBuffer>
#include <QImage>

bool readPicture(
    QIODevice *device, const IconIndex &index, int n, QImage *image, const QSize &scaledTo);

int main()
{
    QBuffer buffer;
    IconIndex index;
    QImage image;
    return readPicture(&buffer, index, 0, &image, QSize()) ? 0 : 1;
}
