#pragma once

// Private state of CameraCalibration (library-internal). Everything a frame
// check or a calibration reads is one immutable snapshot (CalibrationSetup),
// replaced whole by setWorkDir and setMeasurementValues; a running
// operation keeps the snapshot it started with, so frame checks and a
// calibration on another thread share nothing mutable.

#include "CalibrationBoard.h"
#include "CalibrationParams.h"
#include "CalibrationTypes.h"

#include <opencv2/core.hpp>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace KX {
namespace Calibration {

// Nominal optics of an uncalibrated unit (calibration.json "optics"): what
// the frame checks use before any calibration, and the solve's seed.
struct NominalOptics
{
    double focalLength = 0.0;   // infrared focal length in pixels (0: from pixel size)
    double focalLengthMm = 0.0; // lens focal length, mm (with the pixel size)
    double baseline = 0.0;      // mm, left -> right along +x
    double colourFocalLength = 0.0;
    cv::Vec3d colourOffset{0.0, 0.0, 0.0}; // colour camera centre in left coordinates, mm
};

// Solver settings (algo.json "camera").
struct SolverSettings
{
    int minImageSets = 4;      // fewer usable sets refuse the calibration
    int minCornersPerView = 12; // a view with fewer detected corners is not used
    int maxIterations = 60;
    double epsilon = 1e-9;
    int threads = 0;           // detection threads, 0: hardware threads
};

struct CalibrationSetup
{
    std::string folder;          // A
    cv::Size irSize;             // infrared frame size
    cv::Size colourSize;         // colour frame size
    BoardDescription board;
    std::vector<cv::Point3f> boardPoints; // by id: measured when set, else nominal
    bool measured = false;
    NominalOptics optics;
    SolverSettings solver;
    // Working parameters of A/currentparam; null when none are readable.
    std::shared_ptr<const CalibrationParams> working;
    std::string workingError;     // why working is null
    // The parameters the frame checks use: working, else nominal.
    std::shared_ptr<const CalibrationParams> checkParams;
    // What getTargetInfo reports: the board type with its circle list
    // (the reference marks, referenceMarkGrid).
    std::shared_ptr<const CircleCalibrationTargetInfo> target;
};

class CameraCalibrationImpl
{
public:
    // The current snapshot (null before a successful setWorkDir).
    std::shared_ptr<const CalibrationSetup> setup() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_setup;
    }
    void publish(std::shared_ptr<const CalibrationSetup> s)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Keeps the replaced target alive for a caller still holding the
        // pointer getTargetInfo gave.
        if (m_setup && m_setup->target && (!s || s->target != m_setup->target))
            m_oldTargets.push_back(m_setup->target);
        m_setup = std::move(s);
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const CalibrationSetup> m_setup;
    std::vector<std::shared_ptr<const CircleCalibrationTargetInfo>> m_oldTargets;
};

// Nominal parameters of an uncalibrated unit from the setup's optics.
CalibrationParams nominalParams(const NominalOptics& optics, cv::Size irSize, cv::Size colourSize, int pixelSizeNm);

} // namespace Calibration
} // namespace KX
