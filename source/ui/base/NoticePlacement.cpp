/*
 * Keeps notices apart by sliding each one up or down past the rectangles already taken;
 * stackUpwards does this for a whole list, where earlier entries have priority.
 */
#include "NoticePlacement.h"

namespace notices {

QRect placeClear(QRect wanted, const std::vector<QRect>& taken, bool upwards, int gap, const QRect& bounds)
{
    if (wanted.isEmpty()) {
        return wanted;
    }
    // Each move passes one rectangle for good (the notice only goes one
    // way), so there are at most as many moves as rectangles.
    for (std::size_t moves = 0; moves <= taken.size(); ++moves) {
        const QRect* hit = nullptr;
        for (const QRect& t : taken) {
            if (!t.isEmpty() && wanted.intersects(t.adjusted(0, -gap, 0, gap))) {
                hit = &t;
                break;
            }
        }
        if (hit == nullptr) {
            break;
        }
        if (upwards) {
            // QRect's bottom row is inclusive: for a hit with top 100 and a gap of 10 the notice
            // ends at row 89, leaving rows 90 to 99 free.
            wanted.moveBottom(hit->top() - gap - 1);
        } else {
            wanted.moveTop(hit->bottom() + gap + 1);
        }
    }
    // The bounds win over the spacing, so a notice pushed back inside may overlap a taken
    // rectangle.
    if (upwards && wanted.top() < bounds.top()) {
        wanted.moveTop(bounds.top());
    } else if (!upwards && wanted.bottom() > bounds.bottom()) {
        wanted.moveBottom(bounds.bottom());
    }
    return wanted;
}

std::vector<QRect> stackUpwards(const std::vector<QRect>& wanted, std::vector<QRect> fixed, int gap,
                                const QRect& bounds)
{
    std::vector<QRect> placed;
    placed.reserve(wanted.size());
    for (const QRect& w : wanted) {
        const QRect at = placeClear(w, fixed, true, gap, bounds);
        placed.push_back(at);
        if (!at.isEmpty()) {
            fixed.push_back(at);
        }
    }
    return placed;
}

} // namespace notices
