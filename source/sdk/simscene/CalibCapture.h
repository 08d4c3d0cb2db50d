#pragma once

#include "CalibBoardRender.h"
#include "CalibPoses.h"
#include "CalibRig.h"

#include "Matrix4x4.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sim {

// A simulated calibration capture: the frames a calibration run stores in
// a scanner's work folder A (headerless pixel dumps, row by row), for a
// list of board poses (board -> raw left camera):
//   A/image/dataL<n>.bin, dataR<n>.bin        infrared, 1 byte per pixel
//   A/image/data-<n>.bin                      colour, 3 bytes per pixel (RGB)
//   A/image/syncDataL<n>.bin, syncDataR<n>.bin, syncData-<n>.bin
//                                             the same view captured again
//                                             (other noise)
//   A/laserPlane/imgD<d>/dataL<n>.bin, dataR<n>.bin
//                                             laser frames of direction d
//                                             (0, 1, 2), all its planes lit
// and the same under A/check and A/laserPlane/chkD<d> for the check poses.
// n counts from 0 in the order of the poses.
struct CalibCaptureOptions
{
    BoardImageSettings board;
    LaserImageSettings laser;
    bool colour = true;
    bool sync = true;
    bool laserFrames = true;
    std::uint64_t seed = 1;
    // Sets rendered at once (0: the library's thread count).
    int threads = 0;
};

struct CalibCapturePlan
{
    std::vector<DIZ::Matrix4x4> imagePoses;
    std::vector<DIZ::Matrix4x4> checkPoses;
    CalibCaptureOptions options;
};

// Renders and writes the capture into folder (A; created). False with the
// reason when a file cannot be written (files written before stay).
bool writeCalibCapture(const CalibRenderer& renderer, const LaserPlaneSet& planes, const std::string& folder,
                       const CalibCapturePlan& plan, std::string* error = nullptr);

// Writes the scanner's parameter files into folder (created): Pl.bin,
// LC_RT.bin, Distort.bin, Q.bin, mapparamL.bin, mapparamR.bin, Prgb.bin and
// camparam.yaml of the rig (sim::CameraParamFiles), P.bin (the rectified
// projections) and tovanExtra.bin (the laser planes in rectified left
// camera coordinates, all marked valid). Each file replaces an old one
// whole.
bool writeCalibParams(const CalibScanner& scanner, const std::string& folder, std::string* error = nullptr);
// The files writeCalibParams writes, by name ("P.bin", "camparam.yaml",
// ...), byte for byte. False with the reason for an invalid rig.
bool calibParamFiles(const CalibScanner& scanner, std::map<std::string, std::vector<std::uint8_t>>& files,
                     std::string* error = nullptr);

// The type-16 capture, ready to calibrate: the scanner's sets for the 15
// poses of the calibration plan under A/image (and laserPlane/imgD*), the
// three check-flag poses under A/check (and laserPlane/chkD*), and the
// parameter files of paramScanner (the unit's working parameters) under
// A/currentparam. Render with truth; paramScanner may differ (an old
// calibration of a changed scanner).
struct Type16Capture
{
    CalibScanner truth;
    CalibScanner paramScanner;
    std::shared_ptr<const CalibBoard> board;
    CalibCaptureOptions options;
    PosePlacement placement;
};
bool writeType16Capture(const Type16Capture& capture, const std::string& folder, std::string* error = nullptr);

} // namespace sim
