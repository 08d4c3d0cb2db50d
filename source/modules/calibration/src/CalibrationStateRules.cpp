/*
 * Turns the raw figures of a board search into angles, turned points and a pass or fail verdict,
 * and judges calibration errors against their limits. The functions keep no state of their own:
 * the frame check ones change one FrameCheckResult in place, so their order matters. Tilt angles
 * are derived from tiltVector, the device-type geometry and the roll override then alter them, and
 * comparePose reads the outcome and writes code and positionHints. The error limits and the
 * dimension pair search work on plain arguments, apart from that record.
 */
#include "CalibrationStateRules.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nl {
namespace calibrules {

// The override wins over the target type. 9 lies outside both accepted ranges and gives 0, as does
// 13 without the override.
int boardCodeFromTargetType(int targetType, int boardCodeOverride)
{
    if (boardCodeOverride == 13) {
        return 13;
    }
    if ((targetType >= 1 && targetType <= 8) || (targetType >= 10 && targetType <= 12)) {
        return targetType;
    }
    return 0;
}

// The arctangent of |dy / dx| gives 0 to 90, and the signs of dx and dy place it in its quadrant.
// Example: dx = -1, dy = 1 gives 180 - 45 = 135; dx = 1, dy = -1 gives 360 - 45 = 315.
double directionAngle(double x1, double y1, double x2, double y2)
{
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    // A vertical line would divide by zero, so it takes 90 directly: downward stays 90, upward
    // becomes 360 - 90 = 270. Two equal points also give 90.
    const double base = dx == 0.0 ? 90.0 : std::atan(std::fabs(dy / dx)) * kRadToDeg;
    if (dx >= 0.0 && dy >= 0.0) {
        return base;
    }
    if (dx < 0.0 && dy >= 0.0) {
        return 180.0 - base;
    }
    if (dx < 0.0) {
        return 180.0 + base;
    }
    return 360.0 - base;
}

// Each angle comes from a ratio of two components, so negating the whole vector changes nothing.
// Where both components are 0 the ratio is NaN, which comparePose rejects for angleFB and angleLR.
void computeTiltAngles(FrameCheckResult& result)
{
    const double x = result.tiltVector[0];
    const double y = result.tiltVector[1];
    const double z = result.tiltVector[2];
    result.angleFB = static_cast<float>(std::atan(-y / z) * kRadToDeg);
    result.angleLR = static_cast<float>(std::atan(-x / z) * kRadToDeg);
    result.angleRoll = static_cast<float>(std::atan(-x / y) * kRadToDeg);
}

void applySearchGeometry(int deviceType, int width, int height, FrameCheckResult& result)
{
    const double w = width;
    const double h = height;
    if (deviceType == 4 || deviceType == 8) {
        const float oldFB = result.angleFB;
        result.angleFB = result.angleLR;
        result.angleLR = -oldFB;
        // The new x is measured from the old height, so the turned points lie in a frame that is
        // height wide and width high; comparePose exchanges its extents for these types to match.
        // The braces read the old coordinates before p is overwritten.
        for (auto* list : {&result.points, &result.secondPoints}) {
            for (auto& p : *list) {
                p = {h - p[1], p[0], p[2]};
            }
        }
    } else if (deviceType == 16) {
        result.angleFB = -result.angleFB;
        result.angleLR = -result.angleLR;
        result.angleRoll = -result.angleRoll;
        for (auto& p : result.points) {
            p = {w - p[0], h - p[1], p[2]};
        }
    }
}

// Replaces the roll of computeTiltAngles, so it has to run after it; the value then spans 0 to 360
// instead of -90 to 90.
void applyRollFromPoints(int boardCode, FrameCheckResult& result)
{
    if ((boardCode != 4 && boardCode != 13) || result.points.size() < 5) {
        return;
    }
    const auto& p0 = result.points[0];
    const auto& p2 = result.points[2];
    result.angleRoll = static_cast<float>(directionAngle(std::trunc(p0[0]), std::trunc(p0[1]),
                                                         std::trunc(p2[0]), std::trunc(p2[1])));
}

// The old angleFB is kept because the next line overwrites it. A second call does not undo the
// first: it leaves both angles negated.
void swapAnglesForType13(FrameCheckResult& result)
{
    const float oldFB = result.angleFB;
    result.angleFB = -result.angleLR;
    result.angleLR = oldFB;
}

// comparePose measures type 13 in the unturned width by height frame, so turning the points
// earlier would test them against the wrong extents.
void turnPointsForType13(int width, FrameCheckResult& result)
{
    const double w = width;
    for (auto* list : {&result.points, &result.secondPoints}) {
        for (auto& p : *list) {
            p = {p[1], w - p[0], p[2]};
        }
    }
}

// The wider side of the window follows the sign of the target. With angleMin 5 and angleMax 10,
// target 20 gives [10, 25] and target -20 the mirror image [-25, -10].
AngleWindow angleWindow(int target, int angleMin, int angleMax)
{
    AngleWindow window;
    if (target < 0) {
        window.low = static_cast<float>(target - angleMin);
        window.high = static_cast<float>(target + angleMax);
    } else if (target > 0) {
        window.low = static_cast<float>(target - angleMax);
        window.high = static_cast<float>(target + angleMin);
    } else {
        // Example: angleMin 10 and angleMax 5 give half = 7.5, truncated to the window [-7, 7].
        const double half = (angleMin + angleMax) * 0.5;
        window.low = static_cast<float>(static_cast<int>(-half));
        window.high = static_cast<float>(static_cast<int>(half));
    }
    return window;
}

namespace {

// Inside [low, high], bounds included. A NaN angle (a degenerate board
// normal) is outside.
bool insideWindow(float value, const AngleWindow& window)
{
    return value >= window.low && value <= window.high;
}

// Truncation toward zero, clamped to the int range.
int truncToInt(double value)
{
    // Converting an out-of-range double to int is undefined, hence the clamp before the cast. The
    // negated comparison also catches NaN, which becomes the smallest int.
    if (!(value > static_cast<double>(std::numeric_limits<int>::min()))) {
        return std::numeric_limits<int>::min();
    }
    if (!(value < static_cast<double>(std::numeric_limits<int>::max()))) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(value);
}

} // namespace

// The tests run in the order board direction, angleFB, angleLR, distance, region, and the first
// failure sets code and returns. positionHints therefore stays 0 unless the region test is
// reached. For kind 2, or without a reconstruction, only the region test runs.
bool comparePose(const PoseTarget& target, const PoseThresholds& thresholds, const PoseContext& context,
                 FrameCheckResult& result)
{
    result.positionHints = 0;

    if (context.kind != 2 && result.reconSuccess) {
        if (context.boardCode == 3 && result.points.size() >= 2) {
            const auto& p0 = result.points[0];
            const auto& p1 = result.points[1];
            // Accepts directions from point 1 to point 0 of 270 to 360 degrees, and 0. Example:
            // 300 gives 345, wrapped to -15, and passes; 90 gives 135 and fails.
            double v = directionAngle(p1[0], p1[1], p0[0], p0[1]) + 45.0;
            if (v > 180.0) {
                v -= 360.0;
            }
            if (std::fabs(v) > 45.0) {
                result.code = FrameCheckResult::kBoardTurned;
                return false;
            }
        }
        const AngleWindow fb = angleWindow(target.angleFB, thresholds.angleMin, thresholds.angleMax);
        if (!insideWindow(result.angleFB, fb)) {
            // Outside the window, the side of the target decides the code. A NaN angle compares
            // false and reports the low code.
            result.code = result.angleFB > static_cast<float>(target.angleFB) ? FrameCheckResult::kTiltFBHigh
                                                                             : FrameCheckResult::kTiltFBLow;
            return false;
        }
        const AngleWindow lr = angleWindow(target.angleLR, thresholds.angleMin, thresholds.angleMax);
        if (!insideWindow(result.angleLR, lr)) {
            result.code = result.angleLR > static_cast<float>(target.angleLR) ? FrameCheckResult::kTiltLRHigh
                                                                             : FrameCheckResult::kTiltLRLow;
            return false;
        }
        const float height = static_cast<float>(target.height);
        // The bounds are included: height 400 with threshold 10 accepts 390 to 410. The negated
        // form makes a NaN distance fail, as kTooNear.
        if (!(std::fabs(height - result.distance) <= static_cast<float>(thresholds.distance))) {
            result.code = result.distance > height ? FrameCheckResult::kTooFar : FrameCheckResult::kTooNear;
            return false;
        }
    }

    // These values serve a result without points: the minima trip no edge bit, and the maxima trip
    // none while the extents are at least kEdgeMargin.
    int minX = 999999;
    int minY = 999999;
    int maxX = 0;
    int maxY = 0;
    if (!result.points.empty()) {
        minX = minY = std::numeric_limits<int>::max();
        maxX = maxY = std::numeric_limits<int>::min();
        for (const auto& p : result.points) {
            const int x = truncToInt(p[0]);
            const int y = truncToInt(p[1]);
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }

    const bool turned = context.deviceType == 4 || context.deviceType == 8 || context.deviceType == 11;
    const int extentX = turned ? context.height : context.width;
    const int extentY = turned ? context.width : context.height;

    int hints = 0;
    if (minY < kEdgeMargin) {
        hints |= FrameCheckResult::kHintTop;
    }
    if (maxY > extentY - kEdgeMargin) {
        hints |= FrameCheckResult::kHintBottom;
    }
    if (minX < kEdgeMargin) {
        hints |= FrameCheckResult::kHintLeft;
    }
    if (maxX > extentX - kEdgeMargin) {
        hints |= FrameCheckResult::kHintRight;
    }

    // The lowest and highest point coordinates must stay inside the mark box widened by the
    // position threshold. Example: left 300, width 200 and threshold 10 allow x from 290 to 510;
    // for the turned types the low bound also drops by the width, to 90.
    const int left = target.markLeft[0];
    const int top = target.markLeft[1];
    const int markWidth = target.markLeft[2];
    const int markHeight = target.markLeft[3];
    const int m = thresholds.position;
    const int xHigh = left + markWidth + m;
    const int yHigh = top + markHeight + m;
    const int xLow = turned ? left - markWidth - m : left - m;
    const int yLow = turned ? top - markHeight - m : top - m;

    // At -90 the mark bits move a quarter turn, so low y reports left and low x reports bottom.
    // The edge bits above are set the same way for every rotation.
    if (context.imageRotation == -90) {
        if (minY < yLow) {
            hints |= FrameCheckResult::kHintLeft;
        }
        if (maxY > yHigh) {
            hints |= FrameCheckResult::kHintRight;
        }
        if (minX < xLow) {
            hints |= FrameCheckResult::kHintBottom;
        }
        if (maxX > xHigh) {
            hints |= FrameCheckResult::kHintTop;
        }
    } else {
        if (minY < yLow) {
            hints |= FrameCheckResult::kHintTop;
        }
        if (maxY > yHigh) {
            hints |= FrameCheckResult::kHintBottom;
        }
        if (minX < xLow) {
            hints |= FrameCheckResult::kHintLeft;
        }
        if (maxX > xHigh) {
            hints |= FrameCheckResult::kHintRight;
        }
    }

    result.positionHints = hints;
    if (hints != 0) {
        result.code = FrameCheckResult::kOutOfRegion;
        return false;
    }
    // A pass does not write code, so it relies on the record having been zeroed before the test.
    return true;
}

CalibrationLimits calibrationLimits(double valid, double validLC, double invalid, bool crude)
{
    CalibrationLimits limits;
    limits.lr = crude ? invalid : valid;
    limits.lc = crude ? invalid : validLC;
    return limits;
}

bool belowLimit(double limit, float error)
{
    return limit > static_cast<double>(error);
}

bool precisionCheckPasses(double valid, double validLC, bool hasRGB, float alignErrorLR, float alignErrorLC)
{
    if (!belowLimit(valid, alignErrorLR)) {
        return false;
    }
    return !hasRGB || belowLimit(validLC, alignErrorLC);
}

// Example: left/right 0.1 against 0.2 and left/colour 0.5 against 0.4 return {0.5, 0.4}. When both
// fail, the left/right pair is returned.
PrecisionFigure precisionCheckFigure(double valid, double validLC, bool hasRGB, float alignErrorLR,
                                     float alignErrorLC)
{
    if (hasRGB && belowLimit(valid, alignErrorLR) && !belowLimit(validLC, alignErrorLC)) {
        return {alignErrorLC, validLC};
    }
    return {alignErrorLR, valid};
}

// Example with rowCnt 5 and colCnt 4: ids {2, 3, 6, 7} skip 2, 3 (first row) and 3, 6 (not
// consecutive), then 6, 7 match and k = 2 is returned. 5, 6 would fail on the first column, 8, 9
// on the last.
int findDimensionPair(const std::vector<int>& ids, std::size_t pointCount, int rowCnt, int colCnt)
{
    if (rowCnt <= 0) {
        return -1;
    }
    const std::size_t n = std::min(ids.size(), pointCount);
    // 64-bit arithmetic keeps the product and g + 1 from overflowing. For rowCnt 5 and colCnt 4
    // the walk ends at g = 14.
    const long long last = static_cast<long long>(colCnt - 1) * rowCnt - 1;
    for (std::size_t k = 0; k + 1 < n; ++k) {
        const long long g = ids[k];
        const long long f = ids[k + 1];
        if (f != g + 1 || g < rowCnt) {
            continue;
        }
        if (g >= last) {
            return -1;
        }
        if (g % rowCnt != 0 && f % rowCnt != 0 && (g + 1) % rowCnt != 0 && (f + 1) % rowCnt != 0) {
            return static_cast<int>(k);
        }
    }
    return -1;
}

} // namespace calibrules
} // namespace nl
