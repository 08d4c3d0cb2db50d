#pragma once

#include <QColor>

#include <array>
#include <cstddef>

// The palette of model colours: entry 0 is "transparent" (no colour); the
// model table hands out entries 1..9 to the models ticked for alignment, and
// the work frame gives entries 1, 2 and 3 to three of its view containers.
constexpr std::size_t kModelColorCount = 10;

extern const std::array<QColor, kModelColorCount> modelColorPalette;
