#include "StabilizerTracking.h"

#include <cmath>
#include <cstdlib>

std::int64_t stabilizerMinimumPixels(int width)
{
    switch (width) {
    case 640:
        return 16000;
    case 320:
        return 4000;
    default:
        return 0;
    }
}

namespace {

// Count and coordinate sum of one row's in-range pixels; the column index is
// the coordinate. Written without branches so that the compiler vectorises it.
inline void scanRow(const std::int16_t* row, int width, float nearLimit, float farLimit, float scale,
                    std::int64_t& count, std::int64_t& columnSum)
{
    std::int64_t rowCount = 0;
    std::int64_t rowSum = 0;
    for (int x = 0; x < width; ++x) {
        const float d = static_cast<float>(row[x]) * scale;
        const std::int64_t in = static_cast<std::int64_t>((d > nearLimit) & (d < farLimit));
        rowCount += in;
        rowSum += in * x;
    }
    count += rowCount;
    columnSum += rowSum;
}

} // namespace

StabilizerTrackingResult stabilizerTrackingStep(const StabilizerDepthFrame& frame)
{
    StabilizerTrackingResult result;
    if (frame.samples == nullptr || frame.width <= 0 || frame.height <= 0
        || static_cast<std::uint64_t>(frame.width) * static_cast<std::uint64_t>(frame.height) > frame.sampleCount) {
        return result;
    }
    result.usable = true;

    // Quarter turns of 90 and 270 degrees put the swing direction along the
    // image's columns, so rows count and the height is the size.
    const int r = frame.rotation % 360;
    const bool quarterTurned = (r / 90) % 2 != 0;
    result.dimension = quarterTurned ? frame.height : frame.width;

    for (int y = 0; y < frame.height; ++y) {
        std::int64_t rowCount = 0;
        std::int64_t columnSum = 0;
        scanRow(frame.samples + static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width), frame.width,
                frame.nearLimit, frame.farLimit, frame.scale, rowCount, columnSum);
        result.count += rowCount;
        result.sum += quarterTurned ? rowCount * y : columnSum;
    }

    if (result.count < stabilizerMinimumPixels(frame.width)) {
        result.tooFewPixels = true;
        return result;
    }
    if (result.count == 0) {
        // Nothing in range (possible only for widths without a minimum).
        return result;
    }
    // Integer part of the centroid; both are non-negative.
    result.offset = static_cast<int>(result.sum / result.count) - result.dimension / 2;

    // Dead zone: |offset| > 7.5 % of the size, compared exactly.
    const std::int64_t magnitude = std::llabs(result.offset);
    if (magnitude * 1000 <= static_cast<std::int64_t>(result.dimension) * 75) {
        return result;
    }
    const double s = std::sqrt(static_cast<double>(magnitude) * 2.0 / result.dimension);
    int speed = static_cast<int>(s * 100.0);
    if (result.offset < 0) {
        speed = -speed;
    }
    // The stabiliser swings against a rising image coordinate, except with
    // the image turned by exactly 90 degrees.
    if (r != 90) {
        speed = -speed;
    }
    result.speed = speed;
    return result;
}
