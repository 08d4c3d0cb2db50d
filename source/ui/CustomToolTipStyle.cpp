#include "CustomToolTipStyle.h"

#include <QPainterPath>
#include <QPolygon>
#include <QRegion>
#include <QStyleOption>
#include <QTransform>

CustomToolTipStyle::CustomToolTipStyle(QStyle* style) : QProxyStyle(style) {}

CustomToolTipStyle::~CustomToolTipStyle() = default;

int CustomToolTipStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                  QStyleHintReturn* returnData) const
{
    if (hint == SH_ToolTip_Mask && option) {
        if (auto* mask = qstyleoption_cast<QStyleHintReturnMask*>(returnData)) {
            QPainterPath path;
            path.addRoundedRect(QRectF(option->rect), kCornerRadius, kCornerRadius, Qt::AbsoluteSize);
            mask->region = QRegion(path.toFillPolygon(QTransform()).toPolygon(), Qt::OddEvenFill);
            return 1;
        }
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
