#pragma once

#include <array>
#include <cstddef>

// The colour scale of values drawn in the 3-D view: 16 RGBA colours (each
// component 0..1) running from red through yellow to green.
using ColorScaleEntry = std::array<float, 4>;
constexpr std::size_t kColorScaleSize = 16;

extern const std::array<ColorScaleEntry, kColorScaleSize> colorScaleTable;

// The entry for a value normalised to 0..1: the integer part of v * 16, so
// 0 gives entry 0, 0.5 entry 8 and 1.0 entry 15. Values above 1 give entry
// 15, values below 0 and NaN give entry 0.
const ColorScaleEntry& colorScaleAt(float v);
