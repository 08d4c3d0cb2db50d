/*
 * Counts wheel steps before the watched object sees them and swallows surplus backward ones.
 */
#include "WheelEventFilter.h"

#include <QWheelEvent>

#include <cstdlib>

WheelEventFilter::WheelEventFilter(QObject* parent) : QObject(parent) {}

bool WheelEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event != nullptr && event->type() == QEvent::Wheel) {
        const int dy = static_cast<QWheelEvent*>(event)->angleDelta().y();
        if (std::abs(dy) >= 8) {
            if (m_stepCount <= 0 && dy < 0) {
                return true;
            }
            // Deltas 120, -120, -120 give counts 1 and 0; the third is swallowed.
            m_stepCount += dy > 0 ? 1 : -1;
        }
    }
    return QObject::eventFilter(watched, event);
}
