#pragma once

#include "CameraStreamParam.h"

#include <Eigen/Core>

#include <cstdint>
#include <string>
#include <vector>

namespace AS {

// One camera parameter set of a scanner: the blocks of the binary camera
// files that the device layer copies into a parameter folder, decoded into
// Eigen matrices, plus the optional stream parameter record.
//
// Files read from the folder (little-endian, no padding, f64 doubles row by
// row, u16 sizes; each file must have exactly the size given):
//   "Pl.bin"       36 bytes, required: rectified left (= depth) camera:
//                  u16 width, u16 height, fx, fy, cx, cy
//   "Q.bin"       128 bytes, required: reprojection matrix Q[16],
//                  (X, Y, Z, W) = Q (u, v, uLeft - uRight, 1)
//   "LC_RT.bin"    96 bytes: raw stereo extrinsics left -> right, R[9], T[3]
//   "Distort.bin"  80 bytes: raw left and right distortion, k1 k2 p1 p2 k3
//   "mapparamL.bin", "mapparamR.bin" 284 bytes: raw camera u16 width,
//                  u16 height, K[9], D[5], rectifying R[9], projection P[12]
//   "Prgb.bin"    172 bytes: colour camera u16 width, u16 height, fx, fy,
//                  cx, cy, D[5], and depth -> colour R[9], T[3]
//   "Stream.bin"   the stream parameter record (see CameraStreamParam)
// Every double must be finite; image sizes and focal lengths positive.
class CameraParams
{
public:
    // A camera's image size, camera matrix K (fx 0 cx; 0 fy cy; 0 0 1) and
    // distortion (k1, k2, p1, p2, k3; zero for rectified cameras).
    struct Intrinsics
    {
        std::uint16_t width = 0;
        std::uint16_t height = 0;
        Eigen::Matrix3d K = Eigen::Matrix3d::Zero();
        Eigen::Matrix<double, 5, 1> D = Eigen::Matrix<double, 5, 1>::Zero();
    };
    // A rigid transform X' = R X + T (millimetres).
    struct Extrinsics
    {
        Eigen::Matrix3d R = Eigen::Matrix3d::Identity();
        Eigen::Vector3d T = Eigen::Vector3d::Zero();
        // The 4 x 4 matrix (R, T; 0 0 0 1).
        Eigen::Matrix4d matrix() const;
    };

    // Loads the set of folder into params (replacing it whole, stream
    // parameter included: taken from "Stream.bin" when the folder has one,
    // none otherwise). Missing required files, files of the wrong size and
    // invalid values give false with the reason; params is unchanged then.
    static bool LoadCameraParams(const std::string& folder, CameraParams& params, std::string* error = nullptr);
    // Writes a loaded set into folder (created when missing) as the files
    // it was read from, the stream parameter as "Stream.bin" when the set
    // has one, so that LoadCameraParams reads the same set back. Each file
    // is replaced whole or not at all. False with the reason when the set is
    // not loaded or a file cannot be written.
    static bool SaveCameraParams(const std::string& folder, const CameraParams& params, std::string* error = nullptr);

    // True once a set was loaded.
    bool isLoaded() const { return m_loaded; }

    bool hasQ() const { return m_hasQ; }
    bool hasPL() const { return m_hasPL; }
    bool hasPLOrigin() const { return m_hasPLOrigin; }
    bool hasPRGB() const { return m_hasPRGB; }
    bool hasRT() const { return m_hasPRGB; }
    bool hasStereoRT() const { return m_hasStereoRT; }
    bool hasStreamParam() const { return m_hasStreamParam; }

    // Reprojection matrix of the rectified pair.
    const Eigen::Matrix4d& getQ() const { return m_q; }
    // The depth camera (rectified left), from "Pl.bin".
    const Intrinsics& getPL() const { return m_pl; }
    // The raw left camera with its distortion, from "mapparamL.bin"; its
    // width and height are the calibration size.
    const Intrinsics& getPLOrigin() const { return m_plOrigin; }
    // The colour camera with its distortion, from "Prgb.bin".
    const Intrinsics& getPRGB() const { return m_prgb; }
    // Depth camera -> colour camera, from "Prgb.bin".
    const Extrinsics& getRT() const { return m_rt; }
    // Raw left camera -> raw right camera, from "LC_RT.bin".
    const Extrinsics& getStereoRT() const { return m_stereoRt; }

    void setStreamParam(const CameraStreamParam& param);
    // The stream parameter (the defaults when hasStreamParam() is false).
    const CameraStreamParam& getStreamParam() const { return m_stream; }
    CameraStreamParam& getStreamParam() { return m_stream; }

    // Whether two sets describe the same cameras: the same blocks present,
    // present blocks equal byte for byte, and both without a stream
    // parameter or both with the same stream set-up
    // (CameraStreamParam::isSameStream).
    bool isSameAs(const CameraParams& other) const;

private:
    enum Block
    {
        BlockPl,
        BlockQ,
        BlockLcRt,
        BlockDistort,
        BlockMapParamL,
        BlockMapParamR,
        BlockPrgb,
        BlockCount
    };

    bool m_loaded = false;
    bool m_hasQ = false;
    bool m_hasPL = false;
    bool m_hasPLOrigin = false;
    bool m_hasPRGB = false;
    bool m_hasStereoRT = false;
    bool m_hasStreamParam = false;
    Eigen::Matrix4d m_q = Eigen::Matrix4d::Zero();
    Intrinsics m_pl;
    Intrinsics m_plOrigin;
    Intrinsics m_prgb;
    Extrinsics m_rt;
    Extrinsics m_stereoRt;
    CameraStreamParam m_stream;
    // The bytes of each file as read; empty when the file was absent.
    std::vector<std::uint8_t> m_blocks[BlockCount];
};

} // namespace AS
