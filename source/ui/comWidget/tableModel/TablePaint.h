#pragma once

#include <QColor>
#include <QRect>

class QPainter;

// Painting shared by the table delegates and headers.
namespace tablepaint {

// The selection bar of one cell: the cell in "#3D3D3D", then the bar in
// colour (none when colour is invalid), rounded at the two margin columns.
void selectionBar(QPainter& painter, const QRect& cell, int column, int leftColumn, int rightColumn,
                  const QColor& colour);
// The 1 px separator along the cell's bottom, except on the margin columns.
void bottomLine(QPainter& painter, const QRect& cell, int column, int leftColumn, int rightColumn);
// A header section's background in "#3D3D3D"; leaves the painter with the
// 14 px title font and the grey title pen.
void headerBackground(QPainter& painter, const QRect& section);
// The 1 px separator along a header section's bottom.
void headerLine(QPainter& painter, const QRect& section);

} // namespace tablepaint
