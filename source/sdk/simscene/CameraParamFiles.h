#pragma once

#include "CameraRig.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sim {

// The camera parameter files a scanner keeps in its folder "/data/camparam/"
// and that the device layer copies into a local folder (the local copy has
// "Q.bin" directly in the folder and "camparam.bin" in place of
// "camparam.yaml", combined with the access key by the repeating-key XOR).
//
// Binary files: little-endian, no padding; u16 is an unsigned 16-bit
// integer, f64 an IEEE double; matrices row by row; lengths in millimetres.
// Each file has exactly the size given.
//
// "Pl.bin" (36 bytes): the rectified left camera = depth camera.
//   0 u16 width, 2 u16 height, 4 f64 fx, 12 f64 fy, 20 f64 cx, 28 f64 cy
// "LC_RT.bin" (96 bytes): raw stereo extrinsics, left -> right camera
//   (X_right = R X_left + T).
//   0 f64 R[9], 72 f64 T[3]
// "Distort.bin" (80 bytes): lens distortion of the raw left and right
//   cameras, each k1, k2, p1, p2, k3 (see LensDistortion).
//   0 f64 left[5], 40 f64 right[5]
// "Q.bin" (128 bytes): reprojection matrix of the rectified pair,
//   (X, Y, Z, W) = Q (u, v, uLeft - uRight, 1); baseline = 1 / Q[3][2].
//   0 f64 Q[16]
// "mapparamL.bin", "mapparamR.bin" (284 bytes each): rectification of the
//   raw left (right) camera, from which the remap tables are built
//   (OpenCV's initUndistortRectifyMap(K, D, R, P, size)).
//   0 u16 raw width, 2 u16 raw height, 4 f64 K[9], 76 f64 D[5],
//   116 f64 R[9] (rectified = R raw), 188 f64 P[12] (3 x 4 projection;
//   the right one has P[3] = -fx * baseline)
// "Prgb.bin" (172 bytes): colour camera and its extrinsics from the depth
//   camera (X_colour = R X_depth + T).
//   0 u16 width, 2 u16 height, 4 f64 fx, 12 f64 fy, 20 f64 cx, 28 f64 cy,
//   36 f64 D[5], 76 f64 R[9], 148 f64 T[3]
//
// "camparam.yaml" (text, OpenCV FileStorage YAML, under 8 KiB): the whole
// calibration. Keys: lastTime (text "yyyyMMddhhmmss", quoted; the device
// layer reads the calibration time from this line), imageWidth,
// imageHeight, M1, D1, M2, D2 (raw intrinsics 3x3 and distortion 1x5),
// R, T (as LC_RT.bin, T 3x1), R1, R2 (3x3), P1, P2 (3x4), Q (4x4),
// baseline, colourWidth, colourHeight, Mrgb, Drgb, Rrgb, Trgb (as
// Prgb.bin), projector (3x1, depth-camera coordinates), depthScale
// (millimetres per depth unit).
class CameraParamFiles
{
public:
    // File names (the local names; the device keeps Q.bin in "camparamLR/"
    // and the calibration text as "camparam.yaml").
    static const char* const kPl;
    static const char* const kLcRt;
    static const char* const kDistort;
    static const char* const kQ;
    static const char* const kMapParamL;
    static const char* const kMapParamR;
    static const char* const kPrgb;
    static const char* const kCamparamLocal;   // "camparam.bin"
    static const char* const kCamparamDevice;  // "camparam.yaml"
    // The device folder, "/data/camparam/".
    static const char* const kDeviceFolder;

    // The seven binary files by local name.
    static std::map<std::string, std::vector<std::uint8_t>> binaryFiles(const CameraRig& rig);
    // The calibration text (plain).
    static std::string calibrationText(const CameraRig& rig);
    // Every file as the device keeps it, by device path
    // ("/data/camparam/Pl.bin", "/data/camparam/camparamLR/Q.bin",
    // "/data/camparam/camparam.yaml", ...).
    static std::map<std::string, std::vector<std::uint8_t>> deviceFiles(const CameraRig& rig);

    // Writes deviceFiles under root (root + device path; folders created).
    static bool writeDeviceFiles(const CameraRig& rig, const std::string& root, std::string* error = nullptr);
    // Writes the local copy into folder (created): the seven binary files
    // and "camparam.bin", the calibration text XOR the access key (byte i
    // with key byte i mod key length). An empty key writes no camparam.bin.
    static bool writeLocalFolder(const CameraRig& rig, const std::string& folder, const std::string& accessKey,
                                 std::string* error = nullptr);

    // The rig from the seven binary files (by local name). Missing files,
    // wrong sizes, non-finite values or an invalid rig give false with the
    // reason in error; rig is left unchanged then. Fields the binary files
    // do not hold (projector position, depth scale, calibration time) keep
    // the values rig had.
    static bool decodeBinaryFiles(const std::map<std::string, std::vector<std::uint8_t>>& files,
                                  CameraRig& rig, std::string* error = nullptr);
    // Reads the local copy in folder. With a non-empty access key,
    // "camparam.bin" is read as well (when present) and its projector
    // position, depth scale and calibration time are taken.
    static bool readLocalFolder(const std::string& folder, CameraRig& rig, const std::string& accessKey = {},
                                std::string* error = nullptr);
    // The rig from the calibration text; false with the reason when a key
    // is missing or malformed (rig unchanged then).
    static bool parseCalibrationText(const std::string& text, CameraRig& rig, std::string* error = nullptr);
};

} // namespace sim
