/*
 * Converts colours between bytes and fractions, handling out-of-range input before it rounds: 0.5
 * gives 127.5 and is stored as 128, which reads back as about 0.502.
 */
#include "Color4.h"

#include <cmath>

namespace DIZ {

namespace {

std::uint8_t channelFromFraction(double f)
{
    if (!(f > 0.0)) {  // also NaN
        return 0;
    }
    if (f >= 1.0) {
        return 255;
    }
    return static_cast<std::uint8_t>(std::lround(f * 255.0));
}

} // namespace

Color4 Color4::Vector3ToColor4(const Vector3& rgb)
{
    return Color4(channelFromFraction(rgb.x), channelFromFraction(rgb.y), channelFromFraction(rgb.z), 255);
}

Vector3 Color4::ToVector3() const
{
    return {r / 255.0, g / 255.0, b / 255.0};
}

} // namespace DIZ
