#pragma once

#include "CalibRig.h"
#include "Image.h"

#include "CalibrationBoard.h"

#include "Matrix4x4.h"
#include "Vector3.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sim {

// A printed calibration board: the face the calibration library draws for
// its description, printed printScale times its nominal size (about the
// board origin, point id 0). Board coordinates are the printed ones:
// millimetres on the face, x along the columns, y along the rows, z = 0 on
// the face and pointing away from a camera that sees the face.
struct CalibBoard
{
    KX::Calibration::BoardDescription description;
    KX::Calibration::BoardFace face;
    double printScale = 1.0;

    // Reflectance of the print at printed board coordinates (x, y): 0 black
    // to 1 white (bilinear between face pixels); -1 off the face.
    float sample(double x, double y) const;
    // The printed position of a nominal board point.
    DIZ::Vector3 printed(const DIZ::Vector3& nominal) const { return nominal * printScale; }
    // Printed positions of the board points (inner corners) by id.
    std::vector<DIZ::Vector3> printedPoints() const;
};

// The print scale of the simulated boards: 0.3 % over nominal.
constexpr double kSimBoardPrintScale = 1.003;

// The board of description, printed printScale times nominal, its face
// drawn at pixelsPerMm with a QR code carrying qrText.
std::shared_ptr<const CalibBoard> makeCalibBoard(const KX::Calibration::BoardDescription& description,
                                                 double printScale, const std::string& qrText,
                                                 double pixelsPerMm = 16.0);

// The simulated board's QR text: the board data text of description
// printed printScale times nominal along both axes, a line feed and a
// fixed 16-character code ("01" as its third and fourth characters).
std::string simBoardQrText(const KX::Calibration::BoardDescription& description,
                           double printScale = kSimBoardPrintScale);
// The simulated board: printed kSimBoardPrintScale times nominal, its QR
// code saying so.
std::shared_ptr<const CalibBoard> makeSimBoard(const KX::Calibration::BoardDescription& description = {},
                                               double pixelsPerMm = 16.0);

// A plain chequered face of the description's squares (no markers, no QR
// code), square (0, 0) black, with a white margin of one square around the
// grid: test boards whose corners a chessboard detector finds.
KX::Calibration::BoardFace chequerBoardFace(const KX::Calibration::BoardDescription& description,
                                            double pixelsPerMm);

enum class CalibCamera
{
    Left = 0,
    Right = 1,
    Colour = 2,
};

// How a lit board looks in an image: grey levels of the black and white
// print and of the background (beyond the board) in the infrared cameras,
// and the same as RGB for the colour camera; vignetting darkens the corners
// of the image by the given fraction. Each pixel averages supersampling x
// supersampling samples, the image is blurred (Gaussian, blurSigma pixels)
// and gets noise (Gaussian, noiseSigma grey levels) before it is rounded.
struct BoardImageSettings
{
    int supersampling = 3;
    double blurSigma = 0.7;
    double noiseSigma = 2.0;
    double black = 28.0;
    double white = 205.0;
    double background = 10.0;
    std::array<double, 3> colourBlack{{36.0, 33.0, 30.0}};
    std::array<double, 3> colourWhite{{212.0, 205.0, 190.0}};
    std::array<double, 3> colourBackground{{22.0, 24.0, 27.0}};
    double vignetting = 0.12;
};

// A laser frame: the board faint under the short exposure (grey levels as
// in BoardImageSettings), each laser plane a bright line where it meets the
// board, with a Gaussian profile across the line of full width at half
// maximum stripeWidth pixels (before the optical blur) and peak stripePeak
// on white print (reflectance scales it between printContrast * peak on
// black and the peak on white).
struct LaserImageSettings
{
    double stripeWidth = 1.5;
    double stripePeak = 215.0;
    double printContrast = 0.85;
    double black = 5.0;
    double white = 14.0;
    double background = 3.0;
    double blurSigma = 0.7;
    double noiseSigma = 2.0;
};

// Renders a planar board through the raw cameras of a rig: for every pixel
// the ray through the lens distortion meets the board plane and the face is
// sampled there. Board poses are given as board -> raw left camera
// transforms (rigid; board coordinates as CalibBoard has them).
//
// The per-pixel rays of the three cameras are computed once, at
// construction; the renderer is then read-only, so one renderer serves any
// number of threads at once. Noise is a hash of the seed, the camera and
// the pixel: images are reproducible. The constructor throws
// std::invalid_argument for a null board or a rig that is not valid.
class CalibRenderer
{
public:
    CalibRenderer(const CameraRig& rig, std::shared_ptr<const CalibBoard> board);
    ~CalibRenderer();
    CalibRenderer(const CalibRenderer&) = delete;
    CalibRenderer& operator=(const CalibRenderer&) = delete;

    const CameraRig& rig() const;
    const CalibBoard& board() const;
    const CameraIntrinsics& intrinsics(CalibCamera camera) const;
    // Raw left camera -> camera.
    DIZ::Matrix4x4 leftToCamera(CalibCamera camera) const;

    // Pixel position of a board point (printed board coordinates) in the
    // camera; false when it is behind the camera.
    bool project(CalibCamera camera, const DIZ::Matrix4x4& boardToLeft, const DIZ::Vector3& boardPoint, double& u,
                 double& v) const;

    // The board in one camera: 8-bit grey for the infrared cameras, RGB for
    // the colour camera. threads: rows rendered on up to this many threads
    // (0: the library's thread count, 1: the calling thread only).
    void renderBoard(CalibCamera camera, const DIZ::Matrix4x4& boardToLeft, const BoardImageSettings& settings,
                     std::uint64_t seed, GreyImage& out, int threads = 0) const;
    // A laser frame of an infrared camera (Left or Right) with the given
    // planes (raw left camera coordinates).
    void renderLaser(CalibCamera camera, const DIZ::Matrix4x4& boardToLeft, const std::vector<LaserPlane>& planes,
                     const LaserImageSettings& settings, std::uint64_t seed, GreyImage& out, int threads = 0) const;
    // A laser frame in two parts, for several noisy copies of one view:
    // the blurred grey levels before noise, then the image with noise
    // (renderLaser is the two in a row). The level's buffer is reused.
    struct LaserLevel
    {
        int width = 0;
        int height = 0;
        std::vector<float> level;
    };
    void renderLaserLevel(CalibCamera camera, const DIZ::Matrix4x4& boardToLeft, const std::vector<LaserPlane>& planes,
                          const LaserImageSettings& settings, LaserLevel& out, int threads = 0) const;
    void composeLaser(CalibCamera camera, const LaserLevel& level, const LaserImageSettings& settings,
                      std::uint64_t seed, GreyImage& out) const;

    // The board view before noise, for several noisy copies of one view:
    // per pixel the blurred fraction of the pixel on the board and the
    // blurred mean reflectance (over the whole pixel, 0 off the board).
    struct Coverage
    {
        int width = 0;
        int height = 0;
        std::vector<float> onBoard;
        std::vector<float> reflectance;
    };
    void renderCoverage(CalibCamera camera, const DIZ::Matrix4x4& boardToLeft, const BoardImageSettings& settings,
                        Coverage& out, int threads = 0) const;
    // The image of a coverage with the settings' levels and noise; threads
    // as renderBoard's (the calling thread only by default).
    void compose(CalibCamera camera, const Coverage& coverage, const BoardImageSettings& settings,
                 std::uint64_t seed, GreyImage& out, int threads = 1) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace sim
