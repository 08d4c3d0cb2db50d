#pragma once

// One scanner's camera parameters as the calibration library works with
// them (library-internal: OpenCV types). Loaded from and saved to a
// parameter folder (A/currentparam, A/camparam) in the camera parameter
// file format of CameraParamCodec.h.
//
// Conventions: raw cameras with the five-coefficient distortion
// (k1, k2, p1, p2, k3); X_right = R X_left + T and X_colour = Rlc X_left + Tlc
// in raw camera coordinates, millimetres; the rectified left camera (the
// depth camera) is R1 X_left. All matrices CV_64F.

#include "CameraParamCodec.h"

#include <opencv2/core.hpp>

#include <string>

namespace KX {
namespace Calibration {

struct CalibrationParams
{
    cv::Size irSize;            // raw (= rectified) infrared frame size
    cv::Mat K1, D1;             // raw left camera 3x3, 1x5
    cv::Mat K2, D2;             // raw right camera
    cv::Mat R, T;               // raw left -> raw right (3x3, 3x1)
    cv::Mat R1, R2, P1, P2, Q;  // rectification (stereoRectify)

    bool hasColour = false;
    cv::Size colourSize;
    cv::Mat Kc, Dc;             // colour camera 3x3, 1x5
    cv::Mat Rlc, Tlc;           // raw left -> colour (3x3, 3x1)

    // Kept through a load/save round trip; the calibration sets the time.
    std::string calibrationTime;
    cv::Vec3d projector{0.0, 0.0, 0.0};
    double depthScale = 0.1;
    // Laser planes (tovanExtra.bin); carried along unchanged by the camera
    // calibrations.
    LaserPlaneFile laser;
    bool hasLaser = false;

    // Baseline in mm (|T|).
    double baseline() const;

    // Computes R1, R2, P1, P2, Q from K1, D1, K2, D2, R, T and irSize
    // (zero disparity at infinity, alpha -1).
    void rectify();

    // Whether the stereo part is present and sane (sizes, positive focal
    // lengths, finite values, rotation).
    bool isValid(std::string* why = nullptr) const;

    // Conversion to and from the file-format record.
    CameraParamSet toParamSet() const;
    static bool fromParamSet(const CameraParamSet& set, CalibrationParams& out, std::string* why = nullptr);

    // Reads the parameter folder (the stereo files required; Prgb.bin and
    // tovanExtra.bin optional, a damaged tovanExtra.bin counts as absent).
    // False with the reason on missing, truncated or invalid files; out
    // unchanged then.
    static bool load(const std::string& folder, CalibrationParams& out, std::string* error = nullptr);
    // Writes every file of the set into folder (created), fsync'ed.
    bool save(const std::string& folder, std::string* error = nullptr) const;
};

// Replaces the parameter folder `target` whole by `params`: the set is
// written into a temporary folder beside it, synced, and renamed over the
// target (the old folder is moved aside first and removed after), so a
// process killed meanwhile leaves the old set or the new one.
bool replaceParamFolder(const std::string& target, const CalibrationParams& params, std::string* error = nullptr);

// Camera matrix for frames of `size` when K was made for `paramSize` (pixel
// centres kept); a copy of K when the sizes agree or paramSize is empty.
cv::Mat scaledCameraMatrix(const cv::Mat& K, cv::Size paramSize, cv::Size size);

} // namespace Calibration
} // namespace KX
