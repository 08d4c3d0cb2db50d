/*
 * Works out where the 3-D view's helpers go: the light and its control, the centre ball, the
 * cube's face turns and the lines of the ground grid. The functions keep no state. Only the grid
 * ones build on each other: gridLineIndices places its window with gridEyeCoordinate and takes a
 * scale of the kind gridScale returns.
 */
#include "OverlayRules.h"

#include <algorithm>
#include <cmath>

namespace nl::view {

Vec3 lightPoint(const Vec3& p, float w, float h)
{
    const float r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    const float x = 2.0f * r * w + (p[0] - r);
    const float dx = x - p[0];
    // m is the radius of the circle the sphere has at this x; h runs y from +m down to -m, and z
    // takes what is left. With w = h = 0.5 the point is p moved by r along z.
    const float m = std::sqrt(std::max(0.0f, r * r - dx * dx));
    const float y = p[1] + m - 2.0f * m * h;
    const float o = std::fabs(h - 0.5f);
    const float lift = 2.0f * o * m;
    const float z = p[2] + std::sqrt(std::max(0.0f, m * m - lift * lift));
    return {x, y, z};
}

WindowPoint lightControlPoint(double width, double height, int rightInset, float pixelScale, float w, float h)
{
    const double s = pixelScale;
    const int areaWidth = static_cast<int>(width - (rightInset + 20) * s);
    const int areaHeight = static_cast<int>(height - 200 * s);
    WindowPoint p;
    // At 1000 x 800 with inset 100 and scale 1 the area is 880 x 600: x runs from 20 to 900, and y
    // from 700 at h = 0 to 100 at h = 1.
    p.x = static_cast<int>(areaWidth * static_cast<double>(w) + 20 * s);
    p.y = static_cast<int>((1.0 - static_cast<double>(h)) * areaHeight + 100 * s);
    return p;
}

CentreBallLayout centreBallLayout(double width, double height)
{
    const double a = std::min(0.7 * height, 0.7 * width);
    CentreBallLayout l;
    // The half span is larger than the radius (0.7 against 0.6 of the side), which leaves a margin
    // around the circles.
    l.halfSpan = 0.7 * a;
    l.x = static_cast<int>(width * 0.5 - a * 0.5);
    l.y = static_cast<int>(height * 0.5 - a * 0.5);
    l.side = static_cast<int>(a);
    l.radius = 0.6f * static_cast<float>(l.side);
    return l;
}

bool cubeFaceTurn(int face, FaceTurn& turn)
{
    constexpr double kHalfPi = 1.5707963267948966;
    constexpr double kPi = 3.141592653589793;
    static const FaceTurn kTurns[6] = {
        {kHalfPi, 0.0}, {kHalfPi, kPi}, {0.0, 0.0}, {kPi, 0.0}, {kHalfPi, 3.0 * kHalfPi}, {kHalfPi, kHalfPi},
    };
    if (face < 0 || face > 5) {
        return false;
    }
    turn = kTurns[face];
    return true;
}

std::int64_t gridScale(double size)
{
    constexpr std::int64_t kLargest = 1000000000000000LL;  // 1e15: 2000 * scale stays far inside 64 bits
    if (!(size > 20.0)) {
        return 1;
    }
    double v = std::trunc(std::min(size, 1e300));
    std::int64_t scale = 1;
    while (v > 20.0 && scale < kLargest) {
        v = std::trunc(v * 0.1);
        scale *= 10;
    }
    return scale;
}

std::int64_t gridEyeCoordinate(double eye)
{
    constexpr double kLimit = 1e17;
    // Casting NaN or a value beyond 64 bits to an integer is undefined, hence this test and the
    // clamp.
    if (std::isnan(eye)) {
        return 0;
    }
    return static_cast<std::int64_t>(std::clamp(eye, -kLimit, kLimit));
}

std::vector<std::int64_t> gridLineIndices(double eye, std::int64_t spacing, std::int64_t scale)
{
    std::vector<std::int64_t> indices;
    if (spacing <= 0 || scale <= 0) {
        return indices;
    }
    const std::int64_t e = gridEyeCoordinate(eye);
    // With scale 1, spacing 100 and the eye at 250, half is 10 and i runs from -8 to 12.
    const std::int64_t half = (2000 * scale / spacing) / 2;
    const bool coarsest = spacing == 100 * scale;
    for (std::int64_t i = e / spacing - half; i <= e / spacing + half; ++i) {
        if (i == 0 || (!coarsest && i % 10 == 0)) {
            continue;
        }
        indices.push_back(i);
    }
    return indices;
}

} // namespace nl::view
