/*
 * Converts between a value and a horizontal position on the bar, and places the handle's hit area
 * and the value text. Drawing positions scale with width - 16, while mouse positions and the hit
 * area scale with width - 10, so handleX and valueAtX are not exact inverses.
 */
#include "PartSetProcessBarGeometry.h"

#include <cstdint>

namespace partbar {

double handleX(int value, int width, int left, int right)
{
    if (left == right) {
        return 0.0;
    }
    return static_cast<double>(width - 16) * (static_cast<double>(value) - left) / (static_cast<double>(right) - left);
}

int valueAtX(int x, int width, int left, int right)
{
    const std::int64_t span = static_cast<std::int64_t>(width) - 10;
    if (x < 0) {
        return left;
    }
    if (x > span) {
        return right;
    }
    // With x at 0 and a width of 10 the span is 0, so this also keeps the division below from
    // dividing by zero.
    if (left == right || span <= 0) {
        return left;
    }
    // Exact in integers: C++ division truncates toward zero, as the value
    // does, and no rounding of a quotient can land one below an end value.
    const std::int64_t range = static_cast<std::int64_t>(right) - left;
    // Width 210, ends 20 and 5, x 50: (50 x -15 + 20 x 200) / 200 = 16.25, giving 16.
    const std::int64_t numerator = static_cast<std::int64_t>(x) * range + static_cast<std::int64_t>(left) * span;
    return static_cast<int>(numerator / span);
}

QRect handleHitRect(int value, int width, int height, int left, int right)
{
    int x = -15;
    if (left != right) {
        const std::int64_t range = static_cast<std::int64_t>(right) - left;
        const std::int64_t numerator =
            (static_cast<std::int64_t>(width) - 10) * (static_cast<std::int64_t>(value) - left) - 15 * range;
        x = static_cast<int>(numerator / range);
    }
    return QRect(x, height / 2 - 24, 36, 47);
}

QRect valueTextRect(double handleX, int width, int height)
{
    int x = static_cast<int>(handleX - 20.0);
    if (x < 0) {
        x = 0;
    }
    // The right limit is applied last, so a bar narrower than 50 gets a negative left edge.
    if (x > width - 50) {
        x = width - 50;
    }
    return QRect(x, height / 2 - 25, 50, 15);
}

QString valueText(int value, bool plainNumber, bool degreeUnit)
{
    if (plainNumber) {
        return QString::number(value);
    }
    if (degreeUnit) {
        return QString::number(value) + QChar(0x00B0);
    }
    return QString::number(value) + QStringLiteral("s/r");
}

} // namespace partbar
