#pragma once

// Inside the renderer: constants and helpers of the simulated sensor.

#include "RenderSettings.h"

#include <algorithm>
#include <cstdint>

namespace sim {
namespace detail {

inline std::uint8_t toByte(float v)
{
    return static_cast<std::uint8_t>(int(std::min(255.0f, std::max(0.0f, v)) + 0.5f));
}

// Exposure factor of the infrared images (1 at 1000 us and gain 1).
inline float exposureFactor(const RenderSettings& s)
{
    return float(std::max(0.0, s.exposure) / 1000.0 * std::max(0.0, s.gain));
}

// Infrared model constants: ambient level and projector level at the
// reference distance, for exposure factor 1.
constexpr float kIrAmbient = 6.0f;
constexpr float kIrProjector = 200.0f;
constexpr float kIrReferenceDistance = 400.0f;
// Retro-reflective markers return this many times the light of white paper.
constexpr float kMarkerGain = 3.0f;

// Purposes of the per-pixel random numbers.
enum Purpose : std::uint64_t {
    kDepthNoise = 1,
    kDropout = 2,
    kIrLeft = 3,
    kIrRight = 4,
    kColour = 5,
};

} // namespace detail
} // namespace sim
