/*
 * Draws a range slider with two handles and turns mouse drags into new low and high values. xOf
 * maps a value to a pixel offset for painting and hit testing, and valueAtX maps a mouse position
 * back for dragging, so both must keep the same margins. A press picks a handle, moves change the
 * stored value and repaint, and the release reports the pair through sigValueChanged. The setters
 * do not emit that signal.
 */
#include "AdjustWidgetSet.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

AdjustWidgetSet::AdjustWidgetSet(QWidget* parent)
    : QWidget(parent)
{
}

void AdjustWidgetSet::setLowValue(int value)
{
    m_low = value;
    update();
}

void AdjustWidgetSet::setHighValue(int value)
{
    m_high = value;
    update();
}

void AdjustWidgetSet::setMinValue(int value)
{
    m_min = value;
    update();
}

void AdjustWidgetSet::setMaxValue(int value)
{
    m_max = value;
    update();
}

void AdjustWidgetSet::setMinGap(int gap)
{
    m_gap = gap;
}

void AdjustWidgetSet::setEnable(bool enabled)
{
    m_enabled = enabled;
    update();
}

// The result is an offset from the track's left end, so callers add the 15 px margin. The track is
// w - 35 wide: 15 px free on the left and 20 on the right. With w = 355 and the range 120 to 1400,
// one unit is 320 / 1280 = 0.25 px, so 230 gives 27.5.
float AdjustWidgetSet::xOf(int value, int minimum, int maximum, int w)
{
    if (maximum <= minimum) {
        return 0.0f;
    }
    return static_cast<float>(w - 35) / static_cast<float>(maximum - minimum) * static_cast<float>(value - minimum);
}

// Inverse of xOf, but x is a widget coordinate that includes the left margin. With w = 355 and the
// range 120 to 1400, x = 42 gives 27 / 0.25 + 120 = 228; fractions are cut off.
int AdjustWidgetSet::valueAtX(int x, int minimum, int maximum, int w)
{
    // A width of 35 or less would make the step below zero or negative, and the step is a divisor.
    if (maximum <= minimum || w <= 35) {
        return minimum;
    }
    if (x < 15) {
        return minimum;
    }
    if (x > w - 20) {
        return maximum;
    }
    const float step = static_cast<float>(w - 35) / static_cast<float>(maximum - minimum);
    return static_cast<int>(static_cast<float>(x - 15) / step + static_cast<float>(minimum));
}

void AdjustWidgetSet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    const int h2 = height() / 2;
    const QColor grey(0x7D, 0x7D, 0x7D);
    // Pen and brush are set together because text takes the pen and shapes are filled with the
    // brush; a disabled widget gets grey for both.
    auto use = [&](const QColor& colour) {
        const QColor c = m_enabled ? colour : grey;
        painter.setPen(c);
        painter.setBrush(c);
    };
    const float xl = xOf(m_low, m_min, m_max, w);
    const float xh = xOf(m_high, m_min, m_max, w);

    use(QColor(0xA7, 0xA7, 0xA7));
    painter.drawRoundedRect(QRectF(15, h2 - 2, w - 35, 2), 1, 1);
    QFont font(QStringLiteral("Source Han Sans CN Medium"));
    font.setWeight(50);
    font.setPixelSize(14);
    painter.setFont(font);
    painter.drawText(QRect(15, h2 + 10, 30, 15), Qt::AlignLeft | Qt::AlignVCenter, QString::number(m_min));
    painter.drawText(QRect(w - 55, h2 + 10, 35, 15), Qt::AlignRight | Qt::AlignVCenter, QString::number(m_max));

    use(QColor(0xFF, 0x55, 0x57));
    painter.drawRect(static_cast<int>(xl + 15), h2 - 2, static_cast<int>(xh - xl), 3);
    use(QColor(0xFF, 0xFF, 0xFF));
    painter.drawRoundedRect(QRectF(xl + 15, h2 - 7, 5, 14), 1, 1);
    painter.drawRoundedRect(QRectF(xh + 15, h2 - 7, 5, 14), 1, 1);
    use(QColor(0xED, 0xED, 0xED));
    painter.drawText(QRectF(xl - 5, h2 - 30, 43, 15), Qt::AlignCenter, QString::number(m_low));
    // Handles at 100 and 115 give 115 > 110, so the high label moves below the track and does not
    // cover the low one.
    const int highY = highLabelBelow(xl, xh) ? h2 + 10 : h2 - 30;
    painter.drawText(QRectF(xh - 7, highY, 43, 15), Qt::AlignCenter, QString::number(m_high));
}

// Accepts a rectangle slightly larger than the painted handle, or a 9 px square above it.
bool AdjustWidgetSet::hitsHandle(const QPoint& p, int value) const
{
    const float x = xOf(value, m_min, m_max, width());
    const int h2 = height() / 2;
    return QRectF(x + 15, h2 - 9, 6, 17).contains(p) || QRectF(x + 12, h2 - 18, 9, 9).contains(p);
}

void AdjustWidgetSet::mousePressEvent(QMouseEvent* event)
{
    if (!m_enabled) {
        return;
    }
    // The low handle is tested first and wins where the two areas overlap.
    if (hitsHandle(event->pos(), m_low)) {
        m_dragLow = true;
    } else if (hitsHandle(event->pos(), m_high)) {
        m_dragHigh = true;
    }
}

void AdjustWidgetSet::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_enabled || (!m_dragLow && !m_dragHigh)) {
        return;
    }
    const int candidate = valueAtX(event->pos().x(), m_min, m_max, width());
    if (m_dragLow) {
        // The dragged handle stops at the gap and the other one stays put: with high 630 and gap
        // 200, low gets no further than 430.
        m_low = std::min(candidate, m_high - m_gap);
    } else {
        m_high = std::max(candidate, m_low + m_gap);
    }
    update();
}

void AdjustWidgetSet::mouseReleaseEvent(QMouseEvent*)
{
    if (!m_enabled) {
        return;
    }
    if (m_dragLow || m_dragHigh) {
        emit sigValueChanged(m_low, m_high);
    }
    m_dragLow = false;
    m_dragHigh = false;
}
