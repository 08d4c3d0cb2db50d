#pragma once

// A calibration run of the laser scanner played against the simulator: the
// rendered capture of a scanner (made once per process and shared), a work
// folder driven through nl::NLCalibrationMgr in the order the calibration
// run calls it, and the comparison of a result folder with the truth.

#include "CalibBoardRender.h"
#include "CalibCapture.h"
#include "CalibRig.h"
#include "FrameCheckResult.h"
#include "NLCalibrationMgr.h"

#include "CalibLaser.h"
#include "CalibrationParams.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace calibtruth {

// The serial of the simulated laser scanner (device type 16).
extern const char* const kSerial;
constexpr int kWidth = 1600;
constexpr int kHeight = 1200;

// The program's calibration files (plans, model files) under
// <folder>/config/calibration, as they lie beside the program.
void installProgramFiles(const std::string& appDir);

// The simulated board with its QR text; the text's board data.
std::shared_ptr<const sim::CalibBoard> simBoard();
std::string boardDataText();

// A rendered capture: sets of the 15 calibration poses under
// folder/image and folder/laserPlane/imgD*, the check poses under
// folder/check and folder/laserPlane/chkD*, rendered with `truth`.
struct RenderedCapture
{
    sim::CalibScanner truth;
    std::string folder;
};
// The capture of the type-16 scanner, and of the perturbed one; each
// rendered on first use, then shared by every test of the process.
const RenderedCapture& truthCapture();
const RenderedCapture& perturbedCapture();

// A renderer of the type-16 scanner and the simulated board (shared).
const sim::CalibRenderer& truthRenderer();
// The left and right infrared images of a board pose, grey.
void renderPair(const DIZ::Matrix4x4& boardToLeft, const sim::BoardImageSettings& settings,
                std::vector<std::uint8_t>& left, std::vector<std::uint8_t>& right);

// Every file below folder by relative path, with its bytes.
std::map<std::string, std::string> folderBytes(const std::string& folder);
std::string readAll(const std::string& path);

// Lines of the calibration loggers (manager, engine, libraries) while a
// capture is attached.
class CalibLog
{
public:
    CalibLog();
    ~CalibLog();
    bool contains(const std::string& needle) const;
    std::string all() const;
    void clear();

private:
    struct Sink;
    std::shared_ptr<Sink> m_sink;
};

// One calibration run over a work folder of its own.
class CalibRun
{
public:
    // root: a folder of the test's own (program files, settings, work dir).
    explicit CalibRun(const std::string& root);
    ~CalibRun();

    nl::NLCalibrationMgr& mgr() { return *m_mgr; }
    // The scanner's work folder A (valid after init).
    const std::string& scannerDir() const { return m_scannerDir; }

    // initConfig; then (before the engines start) the working parameters of
    // `working` written to A/currentparam and, when oldResult, the same set
    // to A/camparam (an earlier calibration); startCalibration (its code
    // returned); the board's points from the QR text (or nominal).
    int init(const sim::CalibScanner& working, bool oldResult = true, bool nominalPoints = false);
    // init on the parameter files already in the work folder (a second
    // manager, another process): nothing written.
    int attach(bool nominalPoints = false);

    // The frame check of set n of capture (its left and right infrared
    // images as three-channel frames, its colour image) for step `step` of
    // kind `kind`; the record's code (also in result).
    int checkSet(const RenderedCapture& capture, int n, int kind, int step, nl::FrameCheckResult* result = nullptr);
    // The frame check of images given directly (grey, width x height).
    int checkImages(const std::vector<std::uint8_t>& left, const std::vector<std::uint8_t>& right,
                    const std::vector<std::uint8_t>& colour, int kind, int step, nl::FrameCheckResult* result);

    // Stores sets of capture as the run stores accepted frames: set
    // sets[i] becomes number i under A/image, A/laserPlane/imgD*; the check
    // sets and the laser check frames all go to A/check and
    // A/laserPlane/chkD*.
    void storeSets(const RenderedCapture& capture, const std::vector<int>& sets);
    // Every calibration pose through checkStepFrame, each passing one
    // stored. The codes, in pose order.
    std::vector<int> captureCalibration(const RenderedCapture& capture);

    // The calibration of the laser scanner as the run executes it; true
    // when every step answered 0. failedStep names the first that did not.
    bool calibExec(int imageCount, std::string* failedStep = nullptr);
    // The result folder copied to the working folder, setWorkInfo(kind).
    bool restoreWorkingParams(int kind);

    struct CheckOutcome
    {
        bool precision = false;
        bool laser[3] = {false, false, false};
        bool dimension = false;
        bool passed() const { return precision && laser[0] && laser[1] && laser[2] && dimension; }
    };
    // The accuracy check as the run executes it (check sets 0..count-1).
    CheckOutcome checkExec(int count = 3);

    // Run by init between writing the parameter files and starting the
    // engines (damage a file, say).
    void setBeforeStart(std::function<void()> call) { m_beforeStart = std::move(call); }

private:
    int start(const sim::CalibScanner* working, bool oldResult, bool nominalPoints);

    std::function<void()> m_beforeStart;
    std::string m_root;
    std::string m_appDir;
    std::string m_calibDir;
    std::string m_scannerDir;
    std::unique_ptr<nl::NLCalibrationMgr> m_mgr;
    std::vector<std::uint8_t> m_left3, m_right3;
};

// A parameter folder against a scanner: the measured differences.
struct Deviation
{
    double fx[3] = {0, 0, 0}; // relative, |found / true - 1|; left, right, colour
    double fy[3] = {0, 0, 0};
    double cx[3] = {0, 0, 0}; // pixels
    double cy[3] = {0, 0, 0};
    double distortion[3] = {0, 0, 0}; // largest pixel displacement difference over the image
    double baseline = 0;               // relative, signed (found / true - 1)
    double rotationLR = 0;             // degrees
    double rotationLC = 0;             // degrees
    double translationLC = 0;          // mm
    double laserNormal = 0;            // degrees, worst plane
    double laserOffset = 0;            // mm, worst plane
    int laserPlanes = 0;               // valid planes compared
};
Deviation compare(const KX::Calibration::CalibrationParams& found, const sim::CalibScanner& truth);
std::string describe(const Deviation& d);
// The tolerances a calibration meets (gtest expectations, each camera's
// values traced by its name): focal lengths 0.2 %, principal points 2 px,
// distortion 0.3 px, baseline 0.1 %, rotations 0.05 deg, colour
// translation 0.5 mm, all 21 laser planes within 0.1 deg and 0.1 mm.
void expectCalibrationTolerances(const Deviation& d);

} // namespace calibtruth
