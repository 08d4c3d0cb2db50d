/*
 * Works on plain coordinates without touching a window, for the drag code of the main window.
 */
#include "WindowDrag.h"

namespace WindowDrag {

bool exceedsThreshold(const QPoint& anchor, const QPoint& cursor)
{
    if (anchor.isNull()) {
        return false;
    }
    const long long dx = cursor.x() - anchor.x();
    const long long dy = cursor.y() - anchor.y();
    return dx * dx + dy * dy > kThresholdSquared;
}

QPoint restoredPosition(const QPoint& maxPos, int maxWidth, int cursorX, int restoredWidth)
{
    // Maximised at x 0, width 1920, restored width 800: a grab at 500 gives x 0, a grab at 1500
    // gives 1120.
    if (cursorX < maxPos.x() + maxWidth / 2) {
        return {maxPos.x(), 0};
    }
    return {maxPos.x() + maxWidth - restoredWidth, 0};
}

} // namespace WindowDrag
