/*
 * Turns a press and release without movement into a jump to the clicked position, while drags are
 * left to QSlider.
 */
#include "NlSlider.h"

#include <QMouseEvent>

NlSlider::NlSlider(QWidget* parent)
    : QSlider(parent)
{
    setObjectName(QStringLiteral("NormalSlider"));
}

NlSlider::NlSlider(Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent)
{
}

int NlSlider::valueAt(int minimum, int maximum, double x, int width)
{
    if (width <= 0) {
        return minimum;
    }
    // For a range of 0 to 100 and a width of 200, x = 50 gives 25; fractions are cut off.
    return static_cast<int>(minimum + (maximum - minimum) * (x / width));
}

void NlSlider::mousePressEvent(QMouseEvent* event)
{
    // Emitted before QSlider handles the press, so slots still see the old value.
    emit sigSliderPressed();
    QSlider::mousePressEvent(event);
}

void NlSlider::mouseMoveEvent(QMouseEvent* event)
{
    m_dragged = true;
    QSlider::mouseMoveEvent(event);
}

void NlSlider::mouseReleaseEvent(QMouseEvent* event)
{
    const int newValue = valueAt(minimum(), maximum(), event->pos().x(), width());
    if (value() != maximum() && !m_dragged) {
        setValue(newValue);
    }
    emit sigSliderReleased();
    m_dragged = false;
    QSlider::mouseReleaseEvent(event);
}
