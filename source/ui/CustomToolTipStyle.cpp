/*
 * Answers two of Qt's style questions itself, the window masks of tool tips and of menus, and
 * hands the rest to the wrapped style. Both answers turn the option's rectangle into a rounded
 * region and differ only in radius and in the conditions that must hold first.
 */
#include "CustomToolTipStyle.h"

#include "NlShadowPanel.h"

#include <QPainterPath>
#include <QPolygon>
#include <QRegion>
#include <QStyleOption>
#include <QTransform>
#include <QWidget>

namespace {

QRegion roundedRegion(const QRect& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(rect), radius, radius, Qt::AbsoluteSize);
    // A region holds whole pixels, so the curve is flattened to a polygon with integer corners;
    // the cut edge has no smoothing.
    return QRegion(path.toFillPolygon(QTransform()).toPolygon(), Qt::OddEvenFill);
}

} // namespace

CustomToolTipStyle::CustomToolTipStyle(QStyle* style) : QProxyStyle(style) {}

CustomToolTipStyle::~CustomToolTipStyle() = default;

int CustomToolTipStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                  QStyleHintReturn* returnData) const
{
    if (hint == SH_ToolTip_Mask && option) {
        // With no return object of the mask kind there is nowhere to put the region, so the
        // wrapped style answers. The 1 tells the caller that the region was filled in.
        if (auto* mask = qstyleoption_cast<QStyleHintReturnMask*>(returnData)) {
            mask->region = roundedRegion(option->rect, kCornerRadius);
            return 1;
        }
    }
    // A menu that leaves its corners see-through shows them black where
    // nothing blends them with what lies below: its window is cut to the
    // rounded panel instead.
    if (hint == SH_Menu_Mask && option && widget != nullptr && widget->isWindow()
        && widget->testAttribute(Qt::WA_TranslucentBackground) && !desktopComposites()) {
        if (auto* mask = qstyleoption_cast<QStyleHintReturnMask*>(returnData)) {
            mask->region = roundedRegion(option->rect, kMenuCornerRadius);
            return 1;
        }
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
