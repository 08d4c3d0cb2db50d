#include "FrameInfoHorizontalHeader.h"

#include <QPainter>
#include <QTextOption>

FrameInfoHorizontalHeader::FrameInfoHorizontalHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
}

void FrameInfoHorizontalHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    painter->save();
    painter->fillRect(rect, QColor(QStringLiteral("#3D3D3D")));
    QFont font = painter->font();
    font.setPixelSize(14);
    painter->setFont(font);
    painter->setPen(QColor(153, 153, 153));
    QTextOption text(Qt::AlignLeft | Qt::AlignVCenter);
    text.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    if (logicalIndex == 1) {
        painter->drawText(QRectF(rect), tr("名称"), text);
    } else if (logicalIndex == 2) {
        text.setAlignment(Qt::AlignCenter);
        painter->drawText(QRectF(rect), tr("删除"), text);
    }
    painter->setPen(QPen(QColor(85, 85, 85), 1));
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->restore();
}
