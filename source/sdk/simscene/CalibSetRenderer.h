#pragma once

#include "CalibBoardRender.h"
#include "CalibRig.h"
#include "Image.h"

#include "Matrix4x4.h"

#include <array>
#include <cstdint>
#include <memory>

namespace sim {

// Where the calibration board is at one moment: its pose (board -> raw
// left camera, mm), or not seen by any camera; and how much the hand's
// shaking blurs the pictures (Gaussian sigma in pixels, on top of the
// optics' own blur).
struct CalibView
{
    bool inView = false;
    DIZ::Matrix4x4 boardToLeft = DIZ::Matrix4x4::Identity();
    double blurSigma = 0.0;
};

// The infrared images a laser scanner takes of one moment in calibration
// mode: the board pair, the same view once more (other noise), and for each
// laser direction the pair with all its planes lit. The images keep their
// buffers from set to set, and the noiseless pictures of the view last
// rendered are kept: while the view stays the same, a set only draws new
// noise.
struct CalibInfraredSet
{
    GreyImage left;
    GreyImage right;
    GreyImage plainLeft;
    GreyImage plainRight;
    std::array<GreyImage, kLaserDirections> laserLeft;
    std::array<GreyImage, kLaserDirections> laserRight;

    std::array<CalibRenderer::Coverage, 2> coverage;                       // left, right
    std::array<CalibRenderer::LaserLevel, 2 * kLaserDirections> laser;     // by direction, then left, right
    bool hasView = false;
    CalibView view;
};

// The colour camera's RGB image of one moment, kept as CalibInfraredSet
// keeps its pictures.
struct CalibColourImage
{
    GreyImage image;
    CalibRenderer::Coverage coverage;
    bool hasView = false;
    CalibView view;
};

// Renders the image sets of a scanner in calibration mode (the board as
// the capture generator draws it, CalibCapture.h) through its raw cameras:
// the renderer's pixel rays are made once at construction, after which the
// object is read-only and may render on any number of threads at once.
// Images are reproducible from their seed. Throws std::invalid_argument
// for a null board or an invalid rig.
class CalibSetRenderer
{
public:
    CalibSetRenderer(const CalibScanner& scanner, std::shared_ptr<const CalibBoard> board,
                     const BoardImageSettings& boardSettings = {}, const LaserImageSettings& laserSettings = {});
    ~CalibSetRenderer();
    CalibSetRenderer(const CalibSetRenderer&) = delete;
    CalibSetRenderer& operator=(const CalibSetRenderer&) = delete;

    const CalibScanner& scanner() const { return m_scanner; }
    const CalibRenderer& renderer() const { return *m_renderer; }

    // The infrared set of a moment, and the colour image of that moment
    // when colour is given; the seed draws their noise. threads: images
    // rendered at once (0: the library's thread count, 1: the calling
    // thread only).
    void renderInfrared(const CalibView& view, std::uint64_t seed, CalibInfraredSet& out,
                        CalibColourImage* colour = nullptr, int threads = 0) const;
    // The colour image of a moment alone; threads: rows rendered at once.
    void renderColour(const CalibView& view, std::uint64_t seed, CalibColourImage& out, int threads = 0) const;

    // Whether two views give the same pictures (before noise).
    static bool sameView(const CalibView& a, const CalibView& b);

private:
    BoardImageSettings boardSettingsFor(const CalibView& view) const;
    LaserImageSettings laserSettingsFor(const CalibView& view) const;

    const CalibScanner m_scanner;
    const BoardImageSettings m_boardSettings;
    const LaserImageSettings m_laserSettings;
    std::unique_ptr<const CalibRenderer> m_renderer;
};

} // namespace sim
