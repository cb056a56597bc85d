// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#include "contactsheet.h"

#include "bitmapfont.h"

#include <QPainter>

namespace {

// Draws a contact sheet in two passes. layoutRows() splits the cells into rows and finds the
// widest one; makeSheet() then sizes the image and draws each row from its Row record. Both passes
// take widths from cellWidth() and use the same gaps, and must go on doing so, or cells would run
// past the sheet's edge.
constexpr int margin = 12;
constexpr int gap = 12;
constexpr int labelGap = 6;
constexpr int lineGap = 4;
constexpr int fontScale = 2;
constexpr int checkerSize = 8;
// Limits the cells and gaps of a row, without the margins.
constexpr int maxRowWidth = 8192;

const QColor background(255, 255, 255);
const QColor checkerLight(230, 230, 230);
const QColor checkerDark(190, 190, 190);
const QColor labelColour(0, 0, 0);
const QColor errorColour(200, 0, 0);

int labelWidth(const QStringList &label)
{
    int width = 0;
    for (const QString &line : label)
        width = qMax(width, BitmapFont::textWidth(line, fontScale));
    return width;
}

int labelHeight(const QStringList &label)
{
    if (label.isEmpty())
        return 0;
    // Gaps lie only between lines: two lines take 2 * 14 + 4 = 32 pixels.
    return label.size() * BitmapFont::textHeight(fontScale) + (label.size() - 1) * lineGap;
}

int cellWidth(const SheetCell &cell)
{
    return qMax(cell.image.width(), labelWidth(cell.label));
}

struct Row
{
    int first = 0;
    int count = 0;
    int height = 0; // of the tallest picture with its label
};

QVector<Row> layoutRows(const QVector<SheetCell> &cells, int *sheetWidth)
{
    QVector<Row> rows;
    int x = 0;
    *sheetWidth = 0;
    for (int i = 0; i < cells.size(); ++i) {
        const int width = cellWidth(cells.at(i));
        // A cell wider than maxRowWidth still gets in, alone in its row.
        if (rows.isEmpty() || (rows.last().count > 0 && x + gap + width > maxRowWidth)) {
            rows.append(Row { i, 0, 0 });
            // Cancels the gap added before the first cell: widths 100 and 50 give x = 100, then
            // 162.
            x = -gap;
        }
        Row &row = rows.last();
        x += gap + width;
        ++row.count;
        row.height = qMax(
            row.height, cells.at(i).image.height() + labelGap + labelHeight(cells.at(i).label));
        *sheetWidth = qMax(*sheetWidth, x);
    }
    return rows;
}

void drawCheckerboard(QPainter *painter, const QRect &area)
{
    painter->fillRect(area, checkerLight);
    // Even rows of squares start dark at x = 8, odd ones at 0, so the top left square is light; "&
    // area" cuts squares at the edges.
    for (int y = 0; y < area.height(); y += checkerSize)
        for (int x = (y / checkerSize) % 2 ? 0 : checkerSize; x < area.width();
             x += 2 * checkerSize)
            painter->fillRect(
                QRect(area.x() + x, area.y() + y, checkerSize, checkerSize) & area, checkerDark);
}

} // namespace

QImage makeSheet(const QVector<SheetCell> &cells)
{
    int contentWidth = 0;
    const QVector<Row> rows = layoutRows(cells, &contentWidth);
    // Starts at minus one gap for the same reason as in layoutRows(). Without cells it stays at
    // -12, is raised to 0, and the sheet is 24 x 24, margins only.
    int contentHeight = -gap;
    for (const Row &row : rows)
        contentHeight += gap + row.height;

    QImage sheet(
        contentWidth + 2 * margin, qMax(contentHeight, 0) + 2 * margin, QImage::Format_ARGB32);
    if (sheet.isNull())
        return sheet;
    sheet.fill(background);

    int top = margin;
    for (const Row &row : rows) {
        int left = margin;
        for (int i = row.first; i < row.first + row.count; ++i) {
            const SheetCell &cell = cells.at(i);
            const int width = cellWidth(cell);
            {
                // The painter ends with this block, before drawText() gets the same image: a
                // QImage takes one active painter at a time.
                QPainter painter(&sheet);
                const QRect area(
                    QPoint(left + (width - cell.image.width()) / 2, top), cell.image.size());
                drawCheckerboard(&painter, area);
                painter.drawImage(area.topLeft(), cell.image);
            }
            // A null picture has height 0, so its label starts 6 pixels below the row's top.
            int y = top + cell.image.height() + labelGap;
            for (const QString &line : cell.label) {
                BitmapFont::drawText(&sheet,
                    QPoint(left + (width - BitmapFont::textWidth(line, fontScale)) / 2, y), line,
                    cell.image.isNull() ? errorColour : labelColour, fontScale);
                y += BitmapFont::textHeight(fontScale) + lineGap;
            }
            left += width + gap;
        }
        top += row.height + gap;
    }
    return sheet;
}
