#pragma once

// Laser-plane calibration and check of the laser scanner.
//
// The scanner projects laser lines in three directions (0, 1, 2), several
// parallel-running lines per direction (ids 0..lines-1, counted along the
// rectified image rows, left to right). Each line lies in a plane; the
// calibration finds these planes in depth-camera coordinates (the rectified
// left camera, millimetres) from laser frame pairs of several board poses,
// and the check measures how far the stripes of one check pair lie from the
// stored planes.
//
// Work folder A (setWorkDir):
//   A/currentparam/            working camera parameters (and planes)
//   A/camparam/tovanExtra.bin  calibration result: the planes (only this
//                              file is written, replaced whole; the planes
//                              of the other directions are kept)
//   A/laserPlane/imgD<d>/<prefix>L<n>.bin, <prefix>R<n>.bin
//                              laser frames of direction d, set n: raw
//                              infrared frames, 1 byte per pixel, headerless,
//                              of the size of the working parameters
//   A/laserPlane/chkD<d>/dataL<n>.bin, dataR<n>.bin
//                              check frames; the prefix "chk" selects these
//                              folders (the files keep the names "data...")
//
// No state is shared between calls beyond the configuration that
// setWorkDir stores: a check may run beside a calibration.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace wdalgo {
namespace calib_laser {

// 0 success; the other values name the failure.
using CalibLaserErrorCode = int;
enum : int
{
    kLaserOk = 0,
    kLaserNotConfigured = 1,   // no work folder yet
    kLaserBadArgument = 2,     // direction, counts, prefix or tuning values out of range
    kLaserNoCameraParams = 3,  // working camera parameters missing or unreadable
    kLaserFrameMissing = 4,    // a laser frame file is missing
    kLaserFrameSize = 5,       // a laser frame file does not have the frame size
    kLaserFitFailed = 6,       // a line has too few points or image sets for its plane
    kLaserNoPlanes = 7,        // the check finds no calibrated planes of the direction
    kLaserStripesNotFound = 8, // the check pair does not show every line
    kLaserWriteFailed = 9,     // the result file cannot be written
};

// Tuning values of the stripe search and the plane fit (56 bytes, the
// layout is fixed).
struct LaserCalibParam
{
    std::uint8_t layoutVersion = 0;   // 0: this layout; setWorkDir refuses others
    std::int32_t peakThreshold = 60;  // least grey value of a stripe peak
    float maxStripeWidth = 15.0f;     // px: a brighter run wider than this (at half height) is no stripe
    float minDepth = 180.0f;          // mm: calibration points outside [minDepth, maxDepth] are dropped
    float maxDepth = 430.0f;
    float minResidual = -2.0f;        // mm: inlier window of the signed point-to-plane distance
    float maxResidual = 2.0f;         //     for the robust first fit
    float minStripeLength = 40.0f;    // least points a line needs in one image pair
    float checkMinDepth = 230.0f;     // mm: depth window of the check points
    float checkMaxDepth = 370.0f;
    std::int32_t minImageSets = 4;    // least image sets a line must be found in for its plane
    bool gaussianPeak = true;         // sub-pixel peak by a Gaussian fit (else centre of gravity)
    bool reservedFlag = false;        // not used
    double reserved = 0.0;            // not used
};
static_assert(sizeof(LaserCalibParam) == 56, "LaserCalibParam is a 56-byte record");

// What a calibration found.
struct LaserPlaneCaliResult
{
    // Per line id: points kept in the plane fit, points found, image sets
    // that contributed, RMS distance of the kept points to the plane in
    // micrometres; then the points found in each image set.
    std::vector<std::vector<std::int32_t>> fitPoints;
    // Per image set: its lines were told apart (one image shows every
    // line, the other all or a run of neighbouring ones) and at least one
    // line was matched in both images.
    std::vector<bool> imageSucceeded;
};

// One line of a check pair.
struct LaserPlaneCheckResult
{
    // RMS distance (mm) of the line's points to its calibrated plane, the
    // 5 % farthest points left out (stray matches); compared with the
    // check thresholds.
    double value = 0.0;
    double meanDistance = 0.0; // signed mean distance (mm), positive on the normal's side
    double maxDistance = 0.0;  // largest distance (mm) among the points used
    int lineId = 0;
    int pointCount = 0;        // points used
};

class CalibLaser
{
public:
    CalibLaser();
    ~CalibLaser();
    CalibLaser(const CalibLaser&) = delete;
    CalibLaser& operator=(const CalibLaser&) = delete;

    // Keeps the work folder, the default frame prefix (used when a call
    // passes an empty one) and the tuning values. The flag is accepted and
    // not used. Nothing is read yet: the working parameters are read by
    // each calibration and check.
    CalibLaserErrorCode setWorkDir(const std::string& folder, const std::string& prefix,
                                   const LaserCalibParam& param, bool flag);

    // Calibrates the planes of one direction from image sets 0..imageCount-1.
    // name: the scanner (logs); lines: the number of laser lines (1..7).
    // A frame missing or of the wrong size fails the call; image sets whose
    // lines cannot be told apart take no part, and a line takes points
    // only from the sets that show it in both images. Every line needs
    // minImageSets such sets. On success the direction's planes replace those
    // in A/camparam/tovanExtra.bin; on failure no file is written.
    CalibLaserErrorCode calibrateLaserPlane(const std::string& name, int imageCount, int direction, int lines,
                                            const std::string& prefix, LaserPlaneCaliResult& result);

    // Checks image set imageIndex of a direction against the stored planes:
    // one result per line, in line order. The cameras are the working
    // ones; fromResults: the planes of A/camparam/tovanExtra.bin instead of
    // the working planes.
    CalibLaserErrorCode calibrateLaserPlaneCheckByIndex(int imageIndex, int direction,
                                                        std::vector<LaserPlaneCheckResult>& results,
                                                        bool fromResults, std::string prefix);

private:
    struct Config;
    std::unique_ptr<Config> m_config;
};

} // namespace calib_laser
} // namespace wdalgo
