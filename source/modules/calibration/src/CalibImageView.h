#pragma once

#include <cstdint>

namespace nl {

// One camera image handed to the frame checks: 8-bit pixels, three bytes per
// pixel, rows one after the other. scale is 1 from the calibration run; the
// manager sets 0.5 for frames the engine is to halve before the board search.
struct CalibImageView
{
    const std::uint8_t* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    float scale = 1.0f;
};

} // namespace nl
