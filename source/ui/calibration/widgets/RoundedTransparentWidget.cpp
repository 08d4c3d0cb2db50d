/*
 * Draws a rounded panel in two passes, a fill without a border and then an opaque outline, from
 * two colours that setColors replaces together.
 */
#include "RoundedTransparentWidget.h"

#include <QPainter>
#include <QPainterPath>

RoundedTransparentWidget::RoundedTransparentWidget(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void RoundedTransparentWidget::setColors(const QColor& fill, const QColor& border)
{
    if (fill == m_fillColor && border == m_borderColor) {
        return;
    }
    m_fillColor = fill;
    m_borderColor = border;
    update();
}

void RoundedTransparentWidget::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    constexpr qreal kRadius = 4.0;

    painter.save();
    // The painter's opacity multiplies the brush's own alpha, so an alpha of 30 yields 30/255
    // squared, about 0.014. restore() lifts it again, or the outline would fade too.
    painter.setOpacity(m_fillColor.alphaF());
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fillColor);
    painter.drawRoundedRect(rect(), kRadius, kRadius);
    painter.restore();

    QColor outline = m_borderColor;
    outline.setAlpha(255);
    painter.setPen(QPen(outline, 1, Qt::SolidLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect(), kRadius, kRadius);
}
