#pragma once

#include <cstddef>
#include <cstdint>

// One depth image as the stabiliser tracking reads it: width x height signed
// 16-bit values, row by row. A value times scale is a distance in the unit of
// the near and far limits; rotation is the camera's image rotation in
// degrees.
struct StabilizerDepthFrame
{
    const std::int16_t* samples = nullptr;
    std::size_t sampleCount = 0;
    int width = 0;
    int height = 0;
    int rotation = 0;
    float nearLimit = 0.0f;
    float farLimit = 0.0f;
    float scale = 0.0f;
};

// What one tracking step found and the swing speed it asks for.
struct StabilizerTrackingResult
{
    // False when the image does not hold width x height values (or either is
    // not positive): nothing is sent for such an image.
    bool usable = false;
    // Pixels with near < distance < far, and the sum of their coordinates
    // across the swing direction (columns, or rows for quarter turns of 90
    // and 270 degrees).
    std::int64_t count = 0;
    std::int64_t sum = 0;
    // Image size across the swing direction.
    int dimension = 0;
    // Fewer pixels in range than the image width calls for.
    bool tooFewPixels = false;
    // Centroid minus the middle, in pixels (0 when nothing is in range).
    int offset = 0;
    // Signed swing speed for the stabiliser's axis 1, -100..100; 0 stops it.
    int speed = 0;
};

// Least number of in-range pixels before the stabiliser moves: 16000 for
// 640-pixel wide images, 4000 for 320, none for other widths.
std::int64_t stabilizerMinimumPixels(int width);

// One tracking step: the centroid of the in-range pixels across the swing
// direction; outside a dead zone of 7.5 % of the image size around the
// middle the speed is 100 x sqrt(2 x |offset| / size), signed so that the
// stabiliser swings toward the object for the given image rotation.
StabilizerTrackingResult stabilizerTrackingStep(const StabilizerDepthFrame& frame);
