#pragma once

// The rules of the calibration engine that need no library and no images:
// board code, tilt angles, device-type geometry, pose windows, edge and mark
// bits of the live frame check, and the neighbour walk of the dimension
// check. CalibrationState applies them; tests run them as tables.

#include "FrameCheckResult.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace nl {
namespace calibrules {

constexpr double kRadToDeg = 57.29577951308232;
// Board points closer than this to an image edge set the edge bits.
constexpr int kEdgeMargin = 40;

// Board code of a loaded board: 13 when the manager's override is 13, else
// the target type when it is 1-8 or 10-12, else 0.
int boardCodeFromTargetType(int targetType, int boardCodeOverride);

// Direction of the line from (x1, y1) to (x2, y2) in degrees, 0 to 360
// (image axes: y down, so 90 points down the image).
double directionAngle(double x1, double y1, double x2, double y2);

// angleFB, angleLR and angleRoll (degrees) from the result's tiltVector.
void computeTiltAngles(FrameCheckResult& result);

// Geometry of the board search for device types whose cameras are turned or
// mirrored: types 4 and 8 swap the tilt angles and turn every point to
// (H - y, x); type 16 flips the three angles and mirrors `points` (not
// `secondPoints`) to (W - x, H - y). width and height are those of the frame
// as the caller passed it. Other types: unchanged.
void applySearchGeometry(int deviceType, int width, int height, FrameCheckResult& result);

// Board codes 4 and 13 with at least five points: angleRoll becomes the
// direction from point 0 to point 2 (coordinates truncated to integers).
void applyRollFromPoints(int boardCode, FrameCheckResult& result);

// Device type 13, before the pose comparison: angleFB = -angleLR,
// angleLR = old angleFB.
void swapAnglesForType13(FrameCheckResult& result);
// Device type 13, after the pose comparison: every point of both lists
// becomes (y, W - x).
void turnPointsForType13(int width, FrameCheckResult& result);

struct AngleWindow
{
    float low = 0.0f;
    float high = 0.0f;
};

// Window around a step's target angle: a < 0 gives [a - Min, a + Max],
// a > 0 [a - Max, a + Min], a = 0 [-h, h] with h = (Min + Max) / 2
// truncated to an integer.
AngleWindow angleWindow(int target, int angleMin, int angleMax);

// What the pose comparison needs of a step record.
struct PoseTarget
{
    int height = 0;
    int angleLR = 0;
    int angleFB = 0;
    std::array<int, 4> markLeft{0, 0, 0, 0}; // left, top, width, height
};

// [threshold] values of the model's settings.
struct PoseThresholds
{
    int angleMin = 10;
    int angleMax = 10;
    int distance = 10;
    int position = 10;
};

struct PoseContext
{
    int deviceType = 0;
    int boardCode = 0;
    int imageRotation = 0;
    int kind = 0;
    int width = 0;  // of the frame as the caller passed it
    int height = 0;
};

// Compares the found pose with the step: sets positionHints and, on a
// failure, code (1-7, 9). True when the frame passes.
bool comparePose(const PoseTarget& target, const PoseThresholds& thresholds, const PoseContext& context,
                 FrameCheckResult& result);

// Limits of a camera calibration: [Precision] valid (left/right) and
// validLC (left/colour), both replaced by invalid in a crude calibration.
struct CalibrationLimits
{
    double lr = 0.0;
    double lc = 0.0;
};
CalibrationLimits calibrationLimits(double valid, double validLC, double invalid, bool crude);

// An error passes when it lies below its limit; an error equal to the limit
// (or not a number) fails.
bool belowLimit(double limit, float error);

// Verdict of a precision check: the left/right error below valid and, with a
// colour camera, the left/colour error below validLC.
bool precisionCheckPasses(double valid, double validLC, bool hasRGB, float alignErrorLR, float alignErrorLC);

// The figure a precision check is judged by: the first error that fails its
// limit (left/right, then left/colour), or the left/right one when both pass.
struct PrecisionFigure
{
    float measured = 0.0f;
    double limit = 0.0;
};
PrecisionFigure precisionCheckFigure(double valid, double validLC, bool hasRGB, float alignErrorLR,
                                     float alignErrorLC);

// Dimension check: the first k (over consecutive entries k, k + 1 that both
// lists hold) whose ids g, g + 1 are two neighbours of one row, neither in
// the first or last column, outside the first row and before the last row
// (rowCnt ids to a row). -1 when there is none, or when the walk reaches a
// consecutive pair at or beyond id (colCnt - 1) * rowCnt - 1.
int findDimensionPair(const std::vector<int>& ids, std::size_t pointCount, int rowCnt, int colCnt);

} // namespace calibrules
} // namespace nl
