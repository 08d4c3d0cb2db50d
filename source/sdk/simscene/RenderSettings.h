#pragma once

#include <cstdint>
#include <vector>

namespace sim {

// What the renderer produces and how the simulated sensor behaves.
struct RenderSettings
{
    // Outputs. Infrared of the left camera shares the depth camera's view;
    // the right infrared image and the colour image are rendered from their
    // own cameras.
    bool depth = true;
    bool infrared = true;
    bool infraredRight = false;
    bool colour = true;
    // Pixels (y * width + x, ascending) at which depth is wanted; empty:
    // every pixel. Depth is 0 at the others. A sensor that measures along
    // projected lines needs only the pixels of its lines.
    std::vector<std::int32_t> depthPixels;

    // Seed of every random choice (noise, dropout). The same seed, pose and
    // settings give the same frame, whatever the thread count.
    std::uint64_t seed = 1;

    // Depth range (mm): surfaces outside it give no depth.
    double nearDepth = 100.0;
    double farDepth = 1500.0;
    // Depth noise: standard deviation base + quadratic * z^2 (mm; z in mm).
    double depthNoiseBase = 0.02;
    double depthNoiseQuadratic = 2.0e-7;
    // Dropout at grazing angles: no depth where the angle between the view
    // ray and the surface normal exceeds dropoutMaxAngle (degrees); from
    // dropoutStartAngle on, the chance of losing a pixel grows linearly.
    double dropoutStartAngle = 70.0;
    double dropoutMaxAngle = 80.0;

    // Infrared exposure: brightness grows in proportion to
    // exposure / 1000 * gain until it saturates at 255. Exposure in
    // microseconds, gain linear.
    double exposure = 1000.0;
    double gain = 1.0;
    // Grey-level noise (standard deviation) of the infrared and colour
    // images.
    double infraredNoise = 1.0;
    double colourNoise = 1.0;
    // Share of the colour that follows the light from the camera (0: flat
    // albedo, 1: fully lambertian).
    double colourShading = 0.25;

    // Markers are reported (and drawn brightly) when the angle between
    // their normal and the direction to the camera is below this (degrees).
    double markerMaxAngle = 75.0;

    // Triangles seen from behind are skipped (right for closed meshes and
    // faster); off renders both sides.
    bool cullBackFaces = true;
};

} // namespace sim
