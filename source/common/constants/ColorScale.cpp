#include "ColorScale.h"

#include <cmath>

namespace {

constexpr ColorScaleEntry kRed{1.0f, 0.3f, 0.0f, 1.0f};
constexpr ColorScaleEntry kOrange{0.9f, 0.4f, 0.1f, 1.0f};
constexpr ColorScaleEntry kYellow{0.8f, 0.8f, 0.14f, 1.0f};
constexpr ColorScaleEntry kLime{0.3f, 0.9f, 0.04f, 1.0f};
constexpr ColorScaleEntry kLightGreen{0.1f, 0.95f, 0.02f, 1.0f};
constexpr ColorScaleEntry kGreen{0.0f, 1.0f, 0.0f, 1.0f};

} // namespace

// A compile-time table, so that code running before main may use it.
constexpr std::array<ColorScaleEntry, kColorScaleSize> colorScaleTable = {
    kRed,                                            // 0
    kOrange,     kOrange,     kOrange,               // 1..3
    kYellow,     kYellow,     kYellow,               // 4..6
    kLime,       kLime,       kLime,                 // 7..9
    kLightGreen, kLightGreen,                        // 10, 11
    kGreen,      kGreen,      kGreen,      kGreen,   // 12..15
};

const ColorScaleEntry& colorScaleAt(float v)
{
    // Compare before converting: a float outside the range of int (or NaN)
    // must never reach the conversion.
    const float scaled = v * static_cast<float>(kColorScaleSize);
    if (!(scaled >= 1.0f)) {
        return colorScaleTable[0];  // below one step, negative or NaN
    }
    if (scaled >= static_cast<float>(kColorScaleSize)) {
        return colorScaleTable[kColorScaleSize - 1];
    }
    return colorScaleTable[static_cast<std::size_t>(scaled)];
}
