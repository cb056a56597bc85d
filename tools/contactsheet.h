// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_CONTACTSHEET_H
#define VORLIX_CONTACTSHEET_H

#include <QImage>
#include <QString>
#include <QVector>

// One cell of a contact sheet: a picture (null when it could not be read) and the
// lines of text under it.
struct SheetCell
{
    QImage image;
    QStringList label;
};

// Lays the cells out side by side at their natural size, top-aligned, each picture on
// a checkerboard so that transparency shows and its label below. Rows wrap once they
// grow wider than a few thousand pixels.
//
// The layout: a white sheet, a margin of 12 pixels around everything and 12 between
// cells and rows; a cell is as wide as the wider of its picture and its label, the
// picture centred in it; the label starts 6 pixels under its picture, in lines of the
// built-in font at scale 2 (14 pixels high, 4 apart).
QImage makeSheet(const QVector<SheetCell> &cells);

#endif
