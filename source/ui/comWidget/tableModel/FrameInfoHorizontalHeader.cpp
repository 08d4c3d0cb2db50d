/*
 * Paints every header section by hand: background, then the title for column 1 or 2, then the line
 * on top. The titles come from tr() here, not from the model's headerData(), so a column reorder
 * in the model must be repeated here.
 */
#include "FrameInfoHorizontalHeader.h"

#include "TablePaint.h"

#include <QPainter>
#include <QTextOption>

FrameInfoHorizontalHeader::FrameInfoHorizontalHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
}

void FrameInfoHorizontalHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    painter->save();
    tablepaint::headerBackground(*painter, rect);
    QTextOption text(Qt::AlignLeft | Qt::AlignVCenter);
    text.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    if (logicalIndex == 1) {
        painter->drawText(QRectF(rect), tr("名称"), text);
    } else if (logicalIndex == 2) {
        text.setAlignment(Qt::AlignCenter);
        painter->drawText(QRectF(rect), tr("删除"), text);
    }
    tablepaint::headerLine(*painter, rect);
    painter->restore();
}
