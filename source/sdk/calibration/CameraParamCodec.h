#pragma once

// The scanner's camera parameter files: their byte layout, encoded from and
// decoded into a plain record that holds exactly what the files hold. The
// calibration library writes its results with it; the simulator
// (sim::CameraParamFiles) builds its files through it, and the scan side
// (AS::CameraParams) reads the same layout.
//
// Binary files: little-endian, no padding; u16 unsigned 16-bit, u32
// unsigned 32-bit, f64 IEEE double; matrices row by row; lengths in
// millimetres. Each file has exactly the size given.
//
// "Pl.bin" (36 bytes): the rectified left camera = depth camera.
//   0 u16 width, 2 u16 height, 4 f64 fx, 12 f64 fy, 20 f64 cx, 28 f64 cy
// "LC_RT.bin" (96 bytes): raw stereo extrinsics, left -> right camera
//   (X_right = R X_left + T).   0 f64 R[9], 72 f64 T[3]
// "Distort.bin" (80 bytes): distortion of the raw left and right cameras,
//   each k1, k2, p1, p2, k3.   0 f64 left[5], 40 f64 right[5]
// "Q.bin" (128 bytes): reprojection matrix of the rectified pair,
//   (X, Y, Z, W) = Q (u, v, uLeft - uRight, 1); baseline = 1 / Q[3][2].
// "mapparamL.bin", "mapparamR.bin" (284 bytes each): rectification of the
//   raw left (right) camera (OpenCV's initUndistortRectifyMap(K, D, R, P)).
//   0 u16 raw width, 2 u16 raw height, 4 f64 K[9], 76 f64 D[5],
//   116 f64 R[9] (rectified = R raw), 188 f64 P[12]
// "Prgb.bin" (172 bytes): colour camera and its extrinsics from the depth
//   camera (X_colour = R X_depth + T).
//   0 u16 width, 2 u16 height, 4 f64 fx, 12 f64 fy, 20 f64 cx, 28 f64 cy,
//   36 f64 D[5], 76 f64 R[9], 148 f64 T[3]
// "P.bin" (196 bytes; the device keeps it in "camparamLR/"): projection
//   matrices of the rectified pair.
//   0 u16 width, 2 u16 height, 4 f64 P1[12], 100 f64 P2[12]
// "tovanExtra.bin" (16 + 48 * directions * lines bytes, 1024 for 3 x 7):
//   the laser planes, in depth-camera coordinates (the rectified left
//   camera): n . X + d = 0 with |n| = 1.
//   0 char[4] "NLTX", 4 u16 version (1), 6 u16 directions, 8 u16 lines per
//   direction, 10 u16 0, 12 u32 0; then per direction, per line (id 0..):
//   f64 nx, ny, nz, d, f64 rms distance of the fit points (mm),
//   u32 fit point count, u32 valid (0 or 1).
// "camparam.yaml" (text, OpenCV FileStorage YAML, under 8 KiB): lastTime
//   ("yyyyMMddhhmmss", quoted), imageWidth, imageHeight, M1, D1, M2, D2,
//   R, T (3x1), R1, R2, P1, P2, Q, baseline, colourWidth, colourHeight,
//   Mrgb, Drgb, Rrgb, Trgb (as Prgb.bin), projector (3x1), depthScale.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace KX {
namespace Calibration {

struct ParamCamera
{
    int width = 0;
    int height = 0;
    double fx = 0.0;
    double fy = 0.0;
    double cx = 0.0;
    double cy = 0.0;
    std::array<double, 5> distortion{}; // k1, k2, p1, p2, k3
};

// Exactly the content of the files above.
struct CameraParamSet
{
    ParamCamera depth;                 // Pl.bin (rectified left)
    ParamCamera leftRaw;               // mapparamL.bin K, D (D also in Distort.bin)
    ParamCamera rightRaw;              // mapparamR.bin
    std::array<double, 9> leftRectification{};   // R1
    std::array<double, 9> rightRectification{};  // R2
    std::array<double, 12> leftProjection{};     // P1
    std::array<double, 12> rightProjection{};    // P2
    std::array<double, 16> q{};
    std::array<double, 9> stereoR{};   // LC_RT.bin
    std::array<double, 3> stereoT{};
    ParamCamera colour;                // Prgb.bin
    std::array<double, 9> depthToColourR{};
    std::array<double, 3> depthToColourT{};
    // Text-only values.
    double baseline = 0.0;
    std::array<double, 3> projector{};
    double depthScale = 0.1;
    std::string calibrationTime;
};

struct LaserPlane
{
    double nx = 0.0, ny = 0.0, nz = 1.0, d = 0.0;
    double rms = 0.0;
    std::uint32_t pointCount = 0;
    bool valid = false;
};

// tovanExtra.bin: planes[direction * lines + line].
struct LaserPlaneFile
{
    int directions = 3;
    int lines = 7;
    std::vector<LaserPlane> planes = std::vector<LaserPlane>(21);
};

namespace ParamFileNames {
extern const char* const kPl;
extern const char* const kLcRt;
extern const char* const kDistort;
extern const char* const kQ;
extern const char* const kMapParamL;
extern const char* const kMapParamR;
extern const char* const kPrgb;
extern const char* const kP;
extern const char* const kTovanExtra;
extern const char* const kCamparamYaml;
extern const char* const kStereoFolder; // "camparamLR"
} // namespace ParamFileNames

// Every file is far below this; the device transfer buffer holds 102 400.
constexpr std::size_t kMaxParamFileSize = 102400;

using ParamBytes = std::vector<std::uint8_t>;

class CameraParamCodec
{
public:
    // The seven binary files of the stereo and colour cameras by name
    // (Pl, LC_RT, Distort, Q, mapparamL, mapparamR, Prgb).
    static std::map<std::string, ParamBytes> encodeBinaryFiles(const CameraParamSet& set);
    static ParamBytes encodeP(const CameraParamSet& set);
    // Decodes the seven files. Missing files, wrong sizes or non-finite
    // values give false with the reason (out unchanged). Text-only values
    // of out are kept.
    static bool decodeBinaryFiles(const std::map<std::string, ParamBytes>& files, CameraParamSet& out,
                                  std::string* error = nullptr);

    static std::string encodeText(const CameraParamSet& set);
    // False with the reason when a key is missing or malformed.
    static bool decodeText(const std::string& text, CameraParamSet& out, std::string* error = nullptr);

    static ParamBytes encodeLaser(const LaserPlaneFile& laser);
    static bool decodeLaser(const ParamBytes& bytes, LaserPlaneFile& out, std::string* error = nullptr);

    // A whole file of at most kMaxParamFileSize bytes; false when it cannot
    // be read or is larger.
    static bool readFile(const std::string& path, ParamBytes& out);
};

} // namespace Calibration
} // namespace KX
