/*
 * Paints the backgrounds and separators of table cells and headers in fixed colours. The cell
 * functions see one cell at a time and compare its column with the two margin columns, so
 * neighbouring cells join into one bar or line. Only selectionBar puts the painter's state back;
 * the other functions leave their pen set on it.
 */
#include "TablePaint.h"

#include <QPainter>
#include <QPainterPath>

namespace tablepaint {

void selectionBar(QPainter& painter, const QRect& cell, int column, int leftColumn, int rightColumn,
                  const QColor& colour)
{
    painter.fillRect(cell, QColor(QStringLiteral("#3D3D3D")));
    if (!colour.isValid()) {
        return;
    }
    // Two pixels less than the cell's height, which leaves a strip of background between the bars
    // of neighbouring rows.
    QRectF bar(cell.x(), cell.y(), cell.width(), cell.height() - 2);
    qreal radius = 0;
    if (column == leftColumn) {
        // Starts 4 px inside the cell and ends 12 px past its width, so the rounded right corners
        // fall outside the cell.
        bar = QRectF(cell.x() + 4, cell.y(), cell.width() + 8, cell.height() - 2);
        radius = 4;
    } else if (column == rightColumn) {
        // Starts 4 px before the cell, which puts the rounded left corners outside it, and ends 4
        // px short of its right edge.
        bar = QRectF(cell.x() - 4, cell.y(), cell.width(), cell.height() - 2);
        radius = 4;
    }
    QPainterPath path;
    path.addRoundedRect(bar, radius, radius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.fillPath(path, colour);
    painter.restore();
}

void bottomLine(QPainter& painter, const QRect& cell, int column, int leftColumn, int rightColumn)
{
    painter.setPen(QPen(QColor(85, 85, 85), 1));
    if (column != leftColumn && column != rightColumn) {
        painter.drawLine(cell.bottomLeft(), cell.bottomRight());
    }
}

void headerBackground(QPainter& painter, const QRect& section)
{
    painter.fillRect(section, QColor(QStringLiteral("#3D3D3D")));
    QFont font = painter.font();
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(QColor(153, 153, 153));
}

void headerLine(QPainter& painter, const QRect& section)
{
    painter.setPen(QPen(QColor(85, 85, 85), 1));
    painter.drawLine(section.bottomLeft(), section.bottomRight());
}

} // namespace tablepaint
