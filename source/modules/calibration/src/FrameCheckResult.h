#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <QMetaType>

namespace nl {

// Result record of one live frame test. The caller zeroes it (a default
// constructed record) before each test; the engine fills what it reached.
struct FrameCheckResult
{
    // (x, y, z) in the library's component order.
    using Vector3 = std::array<double, 3>;

    enum Code : std::int32_t
    {
        kPassed = 0,          // passed, or no step record for the step
        kTooNear = 1,         // nearer than the step's height by more than the distance threshold
        kTooFar = 2,          // farther than that
        kTiltLRLow = 3,       // angleLR below its window
        kTiltLRHigh = 4,      // angleLR above its window
        kTiltFBLow = 5,       // angleFB below its window
        kTiltFBHigh = 6,      // angleFB above its window
        kBoardTurned = 7,     // board turned (board code 3 only)
        kNewGroup = 8,        // written by the calibration run for a frame that starts a new group
        kOutOfRegion = 9,     // outside the mark region or near the image edge, see positionHints
        kNoBoard = 10,        // no board found (tracker check: definition below the limit)
        kDefinitionFailed = 11, // the definition test failed (tracker check)
        kNoPixels = 12,       // a view without pixels
        kBusy = 13,           // a frame check of this engine is still running
        kNotStarted = 14,     // the engine has not been started
    };

    // Bits of positionHints.
    enum Hint : std::int32_t
    {
        kHintLeft = 1,
        kHintRight = 2,
        kHintTop = 4,
        kHintBottom = 8,
    };

    std::int32_t code = 0;
    float value = 0.0f;
    Vector3 tiltVector{0.0, 0.0, 0.0};
    Vector3 secondVector{0.0, 0.0, 0.0};
    float distance = 0.0f;
    bool reconSuccess = false;
    std::vector<Vector3> points;
    std::vector<Vector3> secondPoints;
    float angleFB = 0.0f;
    float angleLR = 0.0f;
    float angleRoll = 0.0f;
    std::int32_t positionHints = 0;
};

// Registers the record for queued signals under the name "FrameCheckResult".
// Safe to call more than once.
void registerFrameCheckResultMetaType();

} // namespace nl

Q_DECLARE_METATYPE(nl::FrameCheckResult)
