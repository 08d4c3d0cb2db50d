#pragma once

// Types shared by the calibration library's camera calibration, board
// reconstruction and laser-plane calibration. Lengths are millimetres,
// image coordinates pixels of the frame size the work folder was given.

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace KX {
namespace Calibration {

// Result of every library operation: 0 success. setWorkDir answers 1 when
// the work folder holds no readable working parameters (an uncalibrated unit:
// the caller then runs the crude calibration).
using CalibrationErrorCode = int;
enum : int
{
    kCalibOk = 0,
    kCalibNoWorkingParams = 1,
    kCalibFailed = 2,          // files, arguments or board data unusable
    kCalibTooFewImages = 3,    // fewer usable image sets than the solve needs
    kCalibNotConfigured = 4,   // no work folder, or no board description
    kCalibCancelled = 5,
};

// Progress of a long calibration: (percent 0..100, 0).
using ProgressFunction = std::function<void(int, int)>;

// A point of three doubles, in the component order x, y, z.
using Point3d = std::tuple<double, double, double>;

// Board description as loaded from the work folder's configuration.
struct BaseCalibrationTargetInfo
{
    virtual ~BaseCalibrationTargetInfo() = default;
    // The board type the engine turns into its board code (1-8, 10-12).
    int targetType = 0;
};

// A board whose reference marks are listed as (column, row) grid positions.
struct CircleCalibrationTargetInfo : BaseCalibrationTargetInfo
{
    std::vector<std::pair<int, int>> circles;
};

// A board whose points lie on a grid: rowCnt points to a row (ids counted
// row by row), colCnt rows, neighbours `spacing` apart.
struct RuleCalibrationTargetInfo : BaseCalibrationTargetInfo
{
    int rowCnt = 0;
    int colCnt = 0;
    float spacing = 0.0f;
};

// What a live frame check finds of the board in one left/right pair.
struct CheckFrameResult
{
    int target = 0;
    bool reconSuccess = false;       // the board was found in both images and triangulates consistently
    float distance = 0.0f;           // mm: depth (z) of the board centre in left-camera coordinates
    Point3d tiltVector{0.0, 0.0, -1.0};  // unit board normal in left-camera coordinates, pointing towards the camera
    Point3d secondVector{1.0, 0.0, 0.0}; // board x axis (along its rows) in left-camera coordinates
    // Left-image pixels (x, y, 0) of the board's reference marks, in their
    // order (CalibrationBoard.h); marks outside the view are placed where
    // the board's pose puts them, so they may lie outside the image.
    std::vector<Point3d> points;
    std::vector<Point3d> secondPoints; // right-image pixels of the same marks (empty when the right image has no board)
};

} // namespace Calibration
} // namespace KX
