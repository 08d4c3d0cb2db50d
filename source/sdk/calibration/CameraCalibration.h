#pragma once

#include "CalibrationTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace KX {
namespace Calibration {

class CameraCalibrationImpl;

// Camera calibration of one scanner (two infrared cameras and an optional
// colour camera) over one work folder A:
//   A/config/calibration.json  board description and nominal optics
//   A/config/algo.json         solver settings
//   A/currentparam/            working parameters (the input of frame and
//                              precision checks)
//   A/camparam/                calibration results (written whole, only
//                              when a calibration passed)
//   A/image/<prefix>L<n>.bin, <prefix>R<n>.bin, <prefix>-<n>.bin
//                              calibration frames (headerless, 1 byte per
//                              pixel infrared, 3 bytes per pixel colour)
//   A/check/...                check frames, same names
// Frame checks may run on one thread while a calibration runs on another:
// they share no mutable state with it.
class CameraCalibration
{
public:
    CameraCalibration();
    ~CameraCalibration();
    CameraCalibration(const CameraCalibration&) = delete;
    CameraCalibration& operator=(const CameraCalibration&) = delete;

    // Loads the board description and the working parameters of folder for
    // frames of width x height. The two flags are accepted and not used.
    CalibrationErrorCode setWorkDir(const std::string& folder, int width, int height, bool, bool);
    // The loaded board, null before a successful setWorkDir.
    const BaseCalibrationTargetInfo* getTargetInfo() const;
    // The board's measured points (from its QR code), in the order of the
    // board's point ids; replaces the nominal points in every later solve.
    CalibrationErrorCode setMeasurementValues(const std::vector<Point3d>& points);

    // Whether the image (8-bit, channels bytes per pixel) shows enough of
    // the board to be used.
    bool CalibrateCheckFrameValid(const unsigned char* pixels, int width, int height, int channels) const;
    // Board search and pose in a left/right pair (8-bit, 3 bytes per pixel).
    CalibrationErrorCode CalibrateCheckFrame(const unsigned char* left, const unsigned char* right, int width,
                                             int height, std::vector<CheckFrameResult>& out) const;

    // Calibrations over the frames under A/image. name: the serial (logs);
    // pixelSize: the sensor pixel pitch in nanometres (seed of the focal
    // length). Errors are RMS reprojection errors in pixels; the valid counts
    // the image sets that took part. The vector pointers are not used.
    CalibrationErrorCode CalibrateCameraLR(std::string name, int imageCount, int pixelSize, float& error,
                                           int& validCount, ProgressFunction* progress, std::string prefix,
                                           std::vector<int>* unused);
    CalibrationErrorCode CalibrateCameraLRC(const std::string& name, int imageCount, int pixelSize,
                                            float& errorLR, float& errorLC, int& validCountLR, int& validCountLC,
                                            ProgressFunction* progress, std::string prefix,
                                            std::vector<int>* unused1, std::vector<int>* unused2);
    CalibrationErrorCode CalibrateCameraLCFixedLeft(std::string name, int imageCount, int pixelSize,
                                                    float& errorLC, int& validCountLC,
                                                    ProgressFunction* progress, std::string prefix,
                                                    std::vector<int>* unused);

    // Precision checks of the check frames under A/check against the
    // working parameters: alignErrorLR the RMS vertical disparity of the
    // rectified pair, alignErrorLC the RMS reprojection error into the
    // colour image (pixels). The second and fourth outputs get the largest
    // single errors.
    CalibrationErrorCode CalibrationCheck(int imageCount, float& alignErrorLR, float& maxErrorLR,
                                          float& alignErrorLC, float& maxErrorLC, std::string prefix,
                                          bool withColour);
    CalibrationErrorCode CalibrationCheckByIndex(int imageIndex, float& alignErrorLR, float& maxErrorLR,
                                                 float& alignErrorLC, float& maxErrorLC, std::string prefix,
                                                 bool withColour, float, float);

private:
    std::unique_ptr<CameraCalibrationImpl> m_impl;
};

// Sharpness of an image (OpenCV type code: 0 8-bit grey, 16 8-bit three
// channels); larger values are sharper. False on unusable input.
bool CalibrateCheckImageDefinition(const unsigned char* pixels, int width, int height, int type, double& value);

// Reconstruction of board points from a stored left/right check pair.
class CameraReconstruction
{
public:
    CameraReconstruction();
    ~CameraReconstruction();
    CameraReconstruction(const CameraReconstruction&) = delete;
    CameraReconstruction& operator=(const CameraReconstruction&) = delete;

    CalibrationErrorCode setWorkDir(const std::string& folder, int width, int height);
    void setIsImage(bool isImage);
    // The board as a grid (RuleCalibrationTargetInfo), null before setWorkDir.
    const BaseCalibrationTargetInfo* getTargetInfo() const;
    // Board points of the pair in left-camera millimetres with their grid
    // ids, ordered by id; returns their number (0 when the board is not found).
    int ReconstructionPoints(const std::string& leftFile, const std::string& rightFile,
                             std::vector<Point3d>& points, std::vector<int>& ids, std::vector<double>* extra);

private:
    std::unique_ptr<struct CameraReconstructionState> m_state;
};

// Hand-eye calibration of a paired tracker: only its work folder is kept.
class KXTrackerHandeyeCalibration
{
public:
    CalibrationErrorCode setWorkDir(const std::string& folder);

private:
    std::string m_folder;
};

} // namespace Calibration
} // namespace KX
