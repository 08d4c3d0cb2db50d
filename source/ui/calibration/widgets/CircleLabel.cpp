/*
 * Paints a ring with a cross from two colours, a pass flag and an angle. The setters store a value
 * and ask for a repaint, and paintEvent works out the geometry afresh from the widget's current
 * size, so no resize handling is needed.
 */
#include "CircleLabel.h"

#include <QPainter>
#include <QPen>

#include <cmath>

CircleLabel::CircleLabel(QWidget* parent)
    : QLabel(parent)
{
    setWindowFlag(Qt::FramelessWindowHint);
    setObjectName(QStringLiteral("transparentLabel"));
}

void CircleLabel::setColors(const QColor& passColor, const QColor& failColor)
{
    m_passColor = passColor;
    m_failColor = failColor;
    update();
}

void CircleLabel::setPassed(bool passed)
{
    if (passed == m_passed) {
        return;
    }
    m_passed = passed;
    update();
}

void CircleLabel::setAngle(float degrees)
{
    if (degrees == m_angle) {
        return;
    }
    m_angle = degrees;
    update();
}

void CircleLabel::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor c = currentColor();

    const QRect r = rect();
    // In a 100 by 60 label d is 30 and the centre (49, 29); after the inset of 8 the ring runs
    // from 27 to 71 across and from 7 to 51 down.
    const int d = std::min(r.width(), r.height()) / 2;
    QRect ring;
    ring.setLeft(r.center().x() - d);
    ring.setRight(r.center().x() + d);
    ring.setTop(r.center().y() - d);
    ring.setBottom(r.center().y() + d);
    ring.adjust(8, 8, -8, -8);

    painter.save();
    painter.setPen(QPen(c, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    QColor fill = c;
    fill.setAlphaF(0.25);
    painter.setBrush(QBrush(fill, Qt::SolidPattern));
    painter.drawEllipse(ring);
    painter.restore();

    painter.save();
    QColor line = c;
    line.setAlphaF(1.0);
    painter.setPen(QPen(line, 2, Qt::SolidLine));
    const float cx = static_cast<float>(ring.center().x());
    const float cy = static_cast<float>(ring.center().y());
    const float h = static_cast<float>(d - 8) * 0.5F;
    constexpr float kRadian = 0.017453292F;
    // Two strokes a quarter turn apart form the cross; each runs h pixels both ways from the
    // centre, 11 when d is 30. As y grows downwards, a greater angle turns it clockwise.
    for (const float degrees : {m_angle, m_angle + 90.0F}) {
        const float a = degrees * kRadian;
        const float b = (degrees + 180.0F) * kRadian;
        painter.drawLine(QPointF(cx + h * std::cos(a), cy + h * std::sin(a)),
                         QPointF(cx + h * std::cos(b), cy + h * std::sin(b)));
    }
    painter.restore();
}
