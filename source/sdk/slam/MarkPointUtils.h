#pragma once

#include "MarkerPoint.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

namespace AS {

// Detector of round retro-reflective markers in a stereo pair of 8-bit
// infrared images. The settings are process-wide (guarded by one mutex):
// the last call of a setter wins for every caller.
//
// Detection: each image is thresholded (the larger of Otsu's level and half
// the brightest value, at least 30), outer contours are taken and an
// ellipse is fitted to each. A blob is refused when its bounding box is
// narrower or lower than the minimum width/height, when its minor/major
// axis ratio is below minAb, or when the mean (maximum) distance of its
// contour from the ellipse exceeds the mean (maximum) fit error. The centre
// is refined to the grey-value centroid above the local background.
// Matching: a left and a right blob pair when their centres lie on the same
// epipolar line within the epipolar error (rows for a horizontal rig,
// columns for a vertical one), the disparity is positive, their major axes
// differ by at most the ellipse ab threshold (relative), and the disc size
// seen at the triangulated depth lies between half and twice the marker
// diameter. Pairs are taken best first, one to one.
// Triangulation: (X, Y, Z, W) = Q (u, v, d, 1) with d = uLeft - uRight
// (vLeft - vRight for a vertical rig), pixel coordinates scaled to the
// calibration size. The normal is the plane through the disc rim points
// triangulated on shared epipolar lines, facing the camera.
// Output frame: x right, y up, z towards the viewer (markers in front of
// the sensor have negative z), millimetres; then turned by the sensor
// rotation (FrameFileConversion::SensorRotateMatrix). The rotations of the
// upside-down series (4, 5) instead turn the depth camera's axes (y down,
// z forward) into theirs, which also look along -z: the markers land where
// the depth image's points parsed with that rotation lie. attribute0 is the
// measured disc diameter (mm), attribute1 the number of rim points behind
// the normal (0 when the normal is the viewing direction).
class MarkPointUtils
{
public:
    MarkPointUtils() = delete;

    // Counts of one detection, for diagnostics.
    struct DetectionStats
    {
        int leftBlobs = 0;       // contours seen in the left image
        int rightBlobs = 0;      // contours seen in the right image
        int refusedSize = 0;     // below the minimum width/height
        int refusedShape = 0;    // axis ratio below minAb
        int refusedFit = 0;      // fit error above the limits
        int unmatched = 0;       // accepted left ellipses without a partner
    };

    // Reprojection matrix of the rectified pair, 4 x 4 (any float type).
    // False (setting unchanged) for another size or non-finite values.
    static bool SetQMat(const cv::Mat& q);
    // True: epipolar lines are image rows (horizontal rig); false: columns.
    static void SetEpipolarDir(bool horizontal);
    // Image size Q belongs to; 0 x 0 means "the size of the images given".
    static bool SetCalibrationSize(int width, int height);
    static bool setMarkerThreshold(double minAb, double maxMeanFitError, double maxMaxFitError, int minWidthHeight,
                                   double epipolarError);
    // Diameter of the reflective disc in millimetres.
    static bool setMarkerDiameter(double diameter);
    static bool setEllipseAbThreshold(double abThreshold);
    // The plain calibration text (OpenCV FileStorage YAML; trailing zero
    // bytes ignored) with Q and, for remapping raw images, M1, D1, R1, P1,
    // M2, D2, R2, P2, imageWidth, imageHeight. True when it parses and holds
    // a valid Q; Q and the calibration size are taken from it then.
    static bool setCamparam(const std::vector<std::uint8_t>& bytes);
    // Whether images given to the detector are raw and are rectified first
    // with the maps of the calibration text.
    static void setRemapFlag(bool remap);

    // Detects, matches and triangulates the markers of one stereo pair into
    // markers (replaced). rawImages asks for remapping like the remap flag.
    // reserved must be 0. False (markers empty) when the images are empty,
    // not 8-bit single-channel or of different sizes, when no Q is set, or
    // when remapping is asked without the maps of a calibration text; true
    // otherwise, also with no marker found.
    static bool CalcMarkPointsByRectifyImage(const cv::Mat& left, const cv::Mat& right, bool rawImages,
                                             std::vector<MarkerPoint>& markers, int reserved, int sensorRotate,
                                             DetectionStats* stats);

    // Back to the defaults (no Q, horizontal, thresholds 0.5, 0.3, 0.6, 3,
    // 1.5, diameter 5, ab threshold 0.5, no calibration text, no remap).
    static void ResetSettings();
};

} // namespace AS
