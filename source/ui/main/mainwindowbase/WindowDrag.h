#pragma once

#include <QPoint>

// The arithmetic of dragging a frameless window by its title row.
namespace WindowDrag {

// A drag starts once the cursor has left the anchor by more than this
// squared distance (2 px one way and 1 px the other is still a click).
inline constexpr int kThresholdSquared = 5;

// True when a drag anchored at anchor should move the window with the
// cursor at cursor. The null anchor means that no drag is in progress.
bool exceedsThreshold(const QPoint& anchor, const QPoint& cursor);

// Where a maximised window dragged by its title row lands once restored:
// the side the user grabbed keeps its place. maxPos and maxWidth are the
// maximised window's position and width, cursorX the grab point in global
// coordinates, restoredWidth the width after restoring. The top is 0.
QPoint restoredPosition(const QPoint& maxPos, int maxWidth, int cursorX, int restoredWidth);

} // namespace WindowDrag
