#pragma once

#include <QRect>
#include <vector>

// Where the notices laid over a window rest so that none hides another.
// Plain geometry: every rectangle in one coordinate system.
namespace notices {

// `wanted` moved straight up (upwards) or down past every rectangle of
// `taken` it would cover, `gap` pixels clear of each. It does not leave
// `bounds` on the side it moves to: when the room runs out it stops at that
// edge, the last resort of a window too small for all its notices.
QRect placeClear(QRect wanted, const std::vector<QRect>& taken, bool upwards, int gap, const QRect& bounds);

// Notices stacked upwards from their wanted places, in the order given:
// each is placed clear of the fixed rectangles and of the notices placed
// before it. The places come back in the order of `wanted`; an empty
// rectangle (a notice not shown) stays where it is and takes no room.
std::vector<QRect> stackUpwards(const std::vector<QRect>& wanted, std::vector<QRect> fixed, int gap,
                                const QRect& bounds);

} // namespace notices
