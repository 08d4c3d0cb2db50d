/*
 * Renders frames of a simulated scanner whose true parameters are known, runs the real calibration
 * manager on them and measures how far the found parameters lie from the truth. Captures, board
 * and renderer are built on first use and then shared by the whole process, so tests must treat
 * them as read-only. A CalibRun owns one work folder: init or attach has to come first, because it
 * sets the scanner folder that storing, calibrating and checking use. Calibration writes its
 * results to camparam, and restoreWorkingParams copies them to currentparam as the working
 * parameters. compare then turns a loaded result into a Deviation, which describe prints and
 * expectCalibrationTolerances judges.
 */
#include "CalibTruthSupport.h"

#include "CalibPoses.h"
#include "CalibResultCodes.h"
#include "CalibrationBoard.h"
#include "CalibrationQR.h"
#include "Logger.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>

#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace calibtruth {

const char* const kSerial = "NLX0123456789" "0L1" "1";

namespace {

constexpr double kPi = 3.14159265358979323846;

fs::path sourceCalibrationFiles()
{
    return fs::path(nltest::dataDir().toStdString()) / ".." / ".." / "data" / "config" / "calibration";
}

// A parse failure is recorded as a test failure but does not stop the caller, which then goes on
// with whatever the parser left in the board.
KX::Calibration::BoardDescription shippedBoard()
{
    KX::Calibration::BoardDescription board;
    std::string why;
    const std::string text = readAll((sourceCalibrationFiles() / "0L1" / "calibration.json").string());
    EXPECT_TRUE(KX::Calibration::parseBoardDescription(text, board, &why)) << why;
    return board;
}

// The process's own folder for rendered captures, removed at exit.
const std::string& renderRoot()
{
    // Function-local statics: the folder is made on first use, and it outlives each capture path
    // handed out during the tests.
    static nltest::TempDir dir;
    static const std::string root = dir.pathStd();
    return root;
}

RenderedCapture render(const sim::CalibScanner& truth, const std::string& name)
{
    RenderedCapture out;
    out.truth = truth;
    out.folder = renderRoot() + "/" + name;
    sim::Type16Capture capture;
    capture.truth = truth;
    // The scanner that renders the images is also the one given as the capture's parameter
    // scanner, so the two agree.
    capture.paramScanner = truth;
    capture.board = simBoard();
    std::string why;
    EXPECT_TRUE(sim::writeType16Capture(capture, out.folder, &why)) << why;
    return out;
}

// Linking avoids copying large frames for each test. A linked file shares its bytes with the
// rendered capture, so code that writes to it in place would change the capture for later tests;
// replace the file instead.
void linkFile(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    // create_hard_link fails on an existing name, so the old one goes first. Each call resets ec,
    // so only the link's own outcome decides below; a folder that could not be made shows up there
    // too.
    fs::remove(to, ec);
    fs::create_directories(to.parent_path(), ec);
    fs::create_hard_link(from, to, ec);
    if (ec) {
        // Hard links do not work across file systems, so a plain copy stands in. This overload
        // throws, which is how a missing source file surfaces.
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    }
}

// Copies the regular files of one level only. Files in the target that have no counterpart in the
// source stay where they are.
void copyFolderFiles(const fs::path& from, const fs::path& to)
{
    fs::create_directories(to);
    for (const auto& e : fs::directory_iterator(from)) {
        if (e.is_regular_file()) {
            std::error_code ec;
            // Without this, copy_file would throw on a name that already exists.
            fs::remove(to / e.path().filename(), ec);
            fs::copy_file(e.path(), to / e.path().filename());
        }
    }
}

std::vector<std::uint8_t> readBytes(const std::string& path)
{
    const std::string s = readAll(path);
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

void toThreeChannels(const std::vector<std::uint8_t>& grey, std::vector<std::uint8_t>& out)
{
    out.resize(grey.size() * 3);
    for (std::size_t i = 0; i < grey.size(); ++i) {
        out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = grey[i];
    }
}

cv::Mat rotationOf(const DIZ::Matrix4x4& m)
{
    cv::Mat r(3, 3, CV_64F);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.at<double>(i, j) = m(i, j);
    return r;
}

double angleBetween(const cv::Mat& a, const cv::Mat& b)
{
    cv::Mat rv;
    // a * b^T is the rotation that leads from b to a, and the length of its Rodrigues vector is
    // the angle in radians. Equal matrices give the identity and so 0 degrees.
    cv::Rodrigues(a * b.t(), rv);
    return cv::norm(rv) * 180.0 / kPi;
}

// Largest difference of the distortion displacement over the image between
// the true camera and the found one, each relative to its own pinhole
// projection (focal and centre errors drop out).
double distortionDifference(const cv::Mat& K, const cv::Mat& D, const sim::CameraIntrinsics& want)
{
    const cv::Mat Kw = (cv::Mat_<double>(3, 3) << want.fx, 0, want.cx, 0, want.fy, want.cy, 0, 0, 1);
    const cv::Mat Dw = (cv::Mat_<double>(1, 5) << want.distortion.k1, want.distortion.k2, want.distortion.p1,
                        want.distortion.p2, want.distortion.k3);
    // The grid steps by 50 pixels from 0 and includes the far edge when the size is a multiple of
    // 50, since distortion is usually largest near the borders.
    std::vector<cv::Point3d> rays;
    for (int v = 0; v <= want.height; v += 50)
        for (int u = 0; u <= want.width; u += 50) {
            // The ray that the true camera sees at (u, v).
            std::vector<cv::Point2d> px{cv::Point2d(u, v)}, n;
            // With no new camera matrix given, undistortPoints returns normalized coordinates,
            // which with z = 1 are the ray itself.
            cv::undistortPoints(px, n, Kw, Dw);
            rays.emplace_back(n[0].x, n[0].y, 1.0);
        }
    const cv::Mat zero = cv::Mat::zeros(3, 1, CV_64F);
    std::vector<cv::Point2d> a, b, a0, b0;
    cv::projectPoints(rays, zero, zero, Kw, Dw, a);
    cv::projectPoints(rays, zero, zero, K, D, b);
    // An empty distortion matrix means none, so a0 and b0 are the pure pinhole positions that are
    // subtracted below.
    cv::projectPoints(rays, zero, zero, Kw, cv::Mat(), a0);
    cv::projectPoints(rays, zero, zero, K, cv::Mat(), b0);
    double worst = 0.0;
    // For example, a true displacement of (3.0, 1.0) px against a found one of (3.0, 0.8) px
    // counts as 0.2 px, whatever the two focal lengths are.
    for (std::size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, cv::norm((a[i] - a0[i]) - (b[i] - b0[i])));
    return worst;
}

// Focal lengths are compared as a ratio, centres in pixels: a found fx of 2020 against 2000 gives
// 0.01, a centre of 801.5 against 800 gives 1.5. Index i is 0 for left, 1 for right and 2 for
// colour.
void compareCamera(const cv::Mat& K, const cv::Mat& D, const sim::CameraIntrinsics& want, Deviation& d, int i)
{
    d.fx[i] = std::abs(K.at<double>(0, 0) / want.fx - 1.0);
    d.fy[i] = std::abs(K.at<double>(1, 1) / want.fy - 1.0);
    d.cx[i] = std::abs(K.at<double>(0, 2) - want.cx);
    d.cy[i] = std::abs(K.at<double>(1, 2) - want.cy);
    d.distortion[i] = distortionDifference(K, D, want);
}

} // namespace

// Opening at the end gives the size through tellg. A file that cannot be opened gives an empty
// string, the same as an empty file, so callers that care must tell them apart themselves.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return std::string();
    std::string text(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Keeps only what was really read, in case the file became shorter after its size was taken.
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

// Maps each path relative to the folder to its bytes, so two snapshots compare with ==. A missing
// folder gives an empty map, as an empty folder does.
std::map<std::string, std::string> folderBytes(const std::string& folder)
{
    std::map<std::string, std::string> out;
    std::error_code ec;
    if (!fs::exists(folder, ec))
        return out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(e.path(), folder).string();
        // Subfolders get a marker entry, so one that appears or vanishes shows as a difference
        // even when it holds no files.
        out[name] = e.is_regular_file() ? readAll(e.path().string()) : std::string("<folder>");
    }
    return out;
}

void installProgramFiles(const std::string& appDir)
{
    const fs::path to = fs::path(appDir) / "config" / "calibration";
    fs::create_directories(to);
    // Overwriting lets a second CalibRun be built on the same root, as the child process of the
    // kill tests does.
    fs::copy(sourceCalibrationFiles(), to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

std::shared_ptr<const sim::CalibBoard> simBoard()
{
    static std::once_flag once;
    static std::shared_ptr<const sim::CalibBoard> board;
    std::call_once(once, [] {
        const KX::Calibration::BoardDescription description = shippedBoard();
        board = sim::makeCalibBoard(description, sim::kSimBoardPrintScale, sim::simBoardQrText(description));
    });
    return board;
}

std::string boardDataText()
{
    const std::string text = sim::simBoardQrText(shippedBoard());
    // Only the first line of the code text is wanted. Without a line break, find gives npos and
    // substr returns the whole text.
    return text.substr(0, text.find('\n'));
}

const RenderedCapture& truthCapture()
{
    static const RenderedCapture capture = render(sim::makeType16Scanner(), "truth");
    return capture;
}

const RenderedCapture& perturbedCapture()
{
    static const RenderedCapture capture = render(sim::perturbScanner(sim::makeType16Scanner()), "perturbed");
    return capture;
}

const sim::CalibRenderer& truthRenderer()
{
    static const sim::CalibRenderer renderer(sim::makeType16Scanner().rig, simBoard());
    return renderer;
}

void renderPair(const DIZ::Matrix4x4& boardToLeft, const sim::BoardImageSettings& settings,
                std::vector<std::uint8_t>& left, std::vector<std::uint8_t>& right)
{
    sim::GreyImage image;
    truthRenderer().renderBoard(sim::CalibCamera::Left, boardToLeft, settings, 11, image);
    // The image is reused for the right camera, so the left pixels have to be copied out before
    // the second rendering.
    left = image.data;
    truthRenderer().renderBoard(sim::CalibCamera::Right, boardToLeft, settings, 12, image);
    right = image.data;
}

// ---- CalibLog --------------------------------------------------------------

struct CalibLog::Sink : spdlog::sinks::base_sink<std::mutex>
{
    std::vector<std::string> lines;
    // Hands out a copy made under the lock, so that callers can search it while other threads go
    // on logging.
    std::vector<std::string> copy()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines;
    }
    void reset()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines.clear();
    }

protected:
    // base_sink calls this with mutex_ already held; locking it again here would deadlock. The
    // payload is only a view into the message, so its characters are copied.
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        lines.emplace_back(msg.payload.data(), msg.payload.size());
    }
    void flush_() override {}
};

namespace {
// The constructor and the destructor both walk this list, so the sink is taken off the same
// loggers it was put on.
const char* const kLoggers[] = {"NLCalibrationMgr", "CalibrationState", "CameraCalibration", "CalibLaser"};
}

CalibLog::CalibLog() : m_sink(std::make_shared<Sink>())
{
    // spdlog does not guard a logger's sink list with a lock, so create and destroy a CalibLog
    // while no other thread logs through these loggers.
    for (const char* name : kLoggers)
        nl::Logger::get(name)->logger()->sinks().push_back(m_sink);
}

CalibLog::~CalibLog()
{
    for (const char* name : kLoggers) {
        auto& sinks = nl::Logger::get(name)->logger()->sinks();
        // Removes by pointer identity, so the loggers' own sinks and those of another CalibLog
        // stay.
        sinks.erase(std::remove(sinks.begin(), sinks.end(), m_sink), sinks.end());
    }
}

// Looks at one message at a time; a needle that would span two messages is not found.
bool CalibLog::contains(const std::string& needle) const
{
    for (const std::string& line : m_sink->copy())
        if (line.find(needle) != std::string::npos)
            return true;
    return false;
}

std::string CalibLog::all() const
{
    std::string out;
    for (const std::string& line : m_sink->copy())
        out += line + "\n";
    return out;
}

void CalibLog::clear() { m_sink->reset(); }

// ---- CalibRun --------------------------------------------------------------

CalibRun::CalibRun(const std::string& root)
    : m_root(root), m_appDir(root + "/app"), m_calibDir(root + "/user/calibration"),
      m_mgr(std::make_unique<nl::NLCalibrationMgr>(nl::NLCalibrationMgr::defaultStateFactory()))
{
    installProgramFiles(m_appDir);
}

CalibRun::~CalibRun() = default;

int CalibRun::init(const sim::CalibScanner& working, bool oldResult, bool nominalPoints)
{
    return start(&working, oldResult, nominalPoints);
}

// Writes no parameters, so it takes up the folder as an earlier run on the same root left it.
int CalibRun::attach(bool nominalPoints)
{
    return start(nullptr, false, nominalPoints);
}

// The order matters: initConfig settles the work folder, the parameter files are then written into
// it, the hook may alter them, and only then does the calibration start. The return value is the
// start code; failures of the other steps are recorded as test failures.
int CalibRun::start(const sim::CalibScanner* working, bool oldResult, bool nominalPoints)
{
    nl::CalibModelInfo info;
    info.firmwareVersion = "v9.9.99.0";
    // Reports the first version as the greater one whatever the two strings are.
    info.compareVersion = [](const std::string&, const std::string&) { return 1; };
    const int code = m_mgr->initConfig(m_appDir, m_calibDir, kSerial, info, std::string());
    EXPECT_EQ(code, nl::kCalibResultOk);
    nl::CalibSettings settings;
    m_mgr->getCalibConfig(settings);
    m_scannerDir = settings.WorkDir + "/" + kSerial;
    std::string why;
    if (working != nullptr)
        EXPECT_TRUE(sim::writeCalibParams(*working, m_scannerDir + "/currentparam", &why)) << why;
    if (working != nullptr && oldResult)
        EXPECT_TRUE(sim::writeCalibParams(*working, m_scannerDir + "/camparam", &why)) << why;
    // Runs between writing and starting, so a test can damage the files first; the refusal test
    // cuts Pl.bin to half here.
    if (m_beforeStart)
        m_beforeStart();
    // The code is kept rather than acted on, so the board points are set even when the start was
    // refused.
    const int started = m_mgr->startCalibration();

    std::vector<wdalgo::calibrationqr::BoardPoint> points;
    // The points come either straight from the board description or from decoding the board's data
    // text, which also exercises the decoder.
    if (nominalPoints) {
        for (const auto& p : KX::Calibration::nominalBoardPoints(simBoard()->description))
            points.push_back({std::get<0>(p), std::get<1>(p), std::get<2>(p)});
    } else {
        const wdalgo::calibrationqr::CalibrationQR decoder(17, 10, 20.0f);
        EXPECT_EQ(decoder.Decode(boardDataText(), points), wdalgo::calibrationqr::QR_CALIB_OK);
    }
    nl::ICalibrationMgr::BoardPoints board;
    for (const auto& p : points)
        board.emplace_back(p[0], p[1], p[2]);
    EXPECT_EQ(m_mgr->setMeasurementValues(board), nl::kCalibResultOk);
    return started;
}

int CalibRun::checkImages(const std::vector<std::uint8_t>& left, const std::vector<std::uint8_t>& right,
                          const std::vector<std::uint8_t>& colour, int kind, int step, nl::FrameCheckResult* result)
{
    // The three-channel copies live in members, since CalibImage takes only a raw pointer to them.
    // The next call overwrites them.
    toThreeChannels(left, m_left3);
    toThreeChannels(right, m_right3);
    nl::CalibImage l{m_left3.data(), kWidth, kHeight, 1.0f};
    nl::CalibImage r{m_right3.data(), kWidth, kHeight, 1.0f};
    // An empty colour buffer is passed as a null pointer with the normal size; callers use it for
    // a frame without a colour image.
    nl::CalibImage c{colour.empty() ? nullptr : colour.data(), kWidth, kHeight, 1.0f};
    nl::FrameCheckResult record;
    m_mgr->checkFrame(&l, &r, &c, kind, step, record);
    if (result != nullptr)
        *result = record;
    return record.code;
}

// A colour file that does not exist is read as empty bytes and so counts as no colour image.
int CalibRun::checkSet(const RenderedCapture& capture, int n, int kind, int step, nl::FrameCheckResult* result)
{
    const std::string base = capture.folder + "/image/";
    const std::string num = std::to_string(n);
    return checkImages(readBytes(base + "dataL" + num + ".bin"), readBytes(base + "dataR" + num + ".bin"),
                       readBytes(base + "data-" + num + ".bin"), kind, step, result);
}

// Renumbers the chosen sets without gaps: {0, 2, 5} are stored as 0, 1 and 2, so a run over the
// first three finds them all. Files with higher numbers from an earlier call are not removed.
void CalibRun::storeSets(const RenderedCapture& capture, const std::vector<int>& sets)
{
    const fs::path from(capture.folder);
    const fs::path to(m_scannerDir);
    for (std::size_t i = 0; i < sets.size(); ++i) {
        const std::string src = std::to_string(sets[i]);
        const std::string dst = std::to_string(i);
        for (const char* prefix : {"data", "syncData"}) {
            for (const char* side : {"L", "R", "-"}) {
                const std::string name = std::string(prefix) + side;
                // Camera images missing from the capture are skipped, whereas a missing laser
                // image below makes linkFile throw.
                if (fs::exists(from / "image" / (name + src + ".bin")))
                    linkFile(from / "image" / (name + src + ".bin"), to / "image" / (name + dst + ".bin"));
            }
        }
        for (int d = 0; d < 3; ++d) {
            const std::string folder = "laserPlane/imgD" + std::to_string(d);
            for (const char* side : {"dataL", "dataR"})
                linkFile(from / folder / (side + src + ".bin"), to / folder / (side + dst + ".bin"));
        }
    }
    // The check images do not depend on the chosen sets; they are taken over whole and under their
    // own names.
    for (const char* folder : {"check", "laserPlane/chkD0", "laserPlane/chkD1", "laserPlane/chkD2"})
        for (const auto& e : fs::directory_iterator(from / folder))
            linkFile(e.path(), to / folder / e.path().filename());
}

std::vector<int> CalibRun::captureCalibration(const RenderedCapture& capture)
{
    std::vector<int> codes;
    std::vector<int> stored;
    const std::vector<sim::CalibPoseTarget> steps = sim::type16CalibrationSteps();
    for (std::size_t n = 0; n < steps.size(); ++n) {
        // n is the file number within the capture, while steps[n].index is the step the frame
        // check is told; the two need not be equal.
        const int code = checkSet(capture, int(n), 3, steps[n].index);
        codes.push_back(code);
        if (code == 0)
            stored.push_back(int(n));
    }
    // Only accepted poses are stored, but the returned codes cover each step, so a caller can see
    // which one was refused.
    storeSets(capture, stored);
    return codes;
}

bool CalibRun::restoreWorkingParams(int kind)
{
    // The files have to be in place before setWorkInfo is called. A missing camparam folder throws
    // here instead of returning false.
    copyFolderFiles(m_scannerDir + "/camparam", m_scannerDir + "/currentparam");
    return m_mgr->setWorkInfo(kind) == nl::kCalibResultOk;
}

// Runs infrared, colour and laser calibration in that order and stops at the first failure.
// failedStep then names the step; on success it is left untouched.
bool CalibRun::calibExec(int imageCount, std::string* failedStep)
{
    auto fail = [&](const std::string& what) {
        if (failedStep != nullptr)
            *failedStep = what;
        return false;
    };
    nl::ICalibrationMgr::ProgressFunction none;
    double error = 0.0;
    if (m_mgr->calibrateScannerIR(imageCount, &none, error, false) != 0)
        return fail("calibrateScannerIR");
    // The infrared result becomes the working parameters before the colour calibration runs.
    if (!restoreWorkingParams(0))
        return fail("setWorkInfo");
    if (m_mgr->calibrateScannerRGB(imageCount, &none, error, false) != 0)
        return fail("calibrateScannerRGB");
    for (int d = 0; d < 3; ++d)
        if (m_mgr->calibrateLaserPlane(kSerial, imageCount, d, 7, "data") != 0)
            return fail("calibrateLaserPlane " + std::to_string(d));
    // Only this file is brought over here. The other results of the colour and laser steps stay in
    // camparam until restoreWorkingParams copies them, which a caller does before checkExec.
    std::error_code ec;
    fs::copy_file(m_scannerDir + "/camparam/tovanExtra.bin", m_scannerDir + "/currentparam/tovanExtra.bin",
                  fs::copy_options::overwrite_existing, ec);
    if (ec)
        return fail("copy tovanExtra.bin");
    return true;
}

CalibRun::CheckOutcome CalibRun::checkExec(int count)
{
    CheckOutcome out;
    nl::ICalibrationMgr::ProgressFunction none;
    // One passing set is enough: the loop tries indices 0 to count - 1 and ends at the first
    // success. The laser check below works the same way for each direction.
    for (int i = 0; i < count && !out.precision; ++i) {
        float a = 0.0f;
        float b = 0.0f;
        out.precision = m_mgr->checkScannerByIndexPrefix(i, &none, &a, &b, "syncData") == 0;
    }
    nl::CalibSettings settings;
    m_mgr->getCalibConfig(settings);
    for (int d = 0; d < 3; ++d) {
        const std::vector<double>& limits =
            d < 2 ? settings.crossDirectionThresholds : settings.parallelDirectionThresholds;
        for (int j = 0; j < count && !out.laser[d]; ++j) {
            std::vector<wdalgo::calib_laser::LaserPlaneCheckResult> values;
            // A number of values that differs from the number of limits counts as a failed try,
            // which also keeps limits[k] in range.
            if (m_mgr->checkLaserPlane(j, d, nullptr, &values) != 0 || values.size() != limits.size())
                continue;
            bool within = true;
            // Each value must stay within its own limit, equality included. With limits {0.1,
            // 0.1}, values {0.08, 0.12} fail and the next index is tried.
            for (std::size_t k = 0; k < values.size(); ++k)
                within = within && values[k].value <= limits[k];
            out.laser[d] = within;
        }
    }
    out.dimension = m_mgr->checkDimension() == 0;
    return out;
}

// ---- comparison ------------------------------------------------------------

Deviation compare(const KX::Calibration::CalibrationParams& found, const sim::CalibScanner& truth)
{
    Deviation d;
    const sim::CameraRig& rig = truth.rig;
    compareCamera(found.K1, found.D1, rig.leftRaw, d, 0);
    compareCamera(found.K2, found.D2, rig.rightRaw, d, 1);
    if (found.hasColour)
        compareCamera(found.Kc, found.Dc, rig.colour, d, 2);
    const DIZ::Matrix4x4 lr = sim::calibLeftToRight(rig);
    const DIZ::Matrix4x4 lc = sim::calibLeftToColour(rig);
    const DIZ::Vector3 t = lr.GetTranslation();
    const double trueBaseline = std::sqrt(t.Dot(t));
    // Signed, unlike the camera errors: a found baseline of 94 against a true 100 gives -0.06.
    d.baseline = found.baseline() / trueBaseline - 1.0;
    d.rotationLR = angleBetween(found.R, rotationOf(lr));
    if (found.hasColour) {
        d.rotationLC = angleBetween(found.Rlc, rotationOf(lc));
        const DIZ::Vector3 tc = lc.GetTranslation();
        d.translationLC = std::sqrt(std::pow(found.Tlc.at<double>(0) - tc.x, 2) +
                                    std::pow(found.Tlc.at<double>(1) - tc.y, 2) +
                                    std::pow(found.Tlc.at<double>(2) - tc.z, 2));
    }
    if (found.hasLaser) {
        // The file's planes are in rectified left coordinates (R1 X_left).
        const cv::Mat r1 = found.R1;
        for (int dir = 0; dir < 3; ++dir) {
            for (int k = 0; k < 7; ++k) {
                const KX::Calibration::LaserPlane& p = found.laser.planes[std::size_t(dir * 7 + k)];
                // Skipped planes are missing from d.laserPlanes, which is how the tolerance check
                // notices them.
                if (!p.valid)
                    continue;
                // The transpose of R1 turns the normal back into raw left coordinates. A rotation
                // about the origin leaves the plane's offset as it is.
                const cv::Mat nr = r1.t() * (cv::Mat_<double>(3, 1) << p.nx, p.ny, p.nz);
                // The normal need not have unit length, so both the dot product and the offset are
                // divided by it.
                const double len = cv::norm(nr);
                const sim::LaserPlane& want = truth.laserPlanes[std::size_t(dir)][std::size_t(k)];
                const double dot = (nr.at<double>(0) * want.normal.x + nr.at<double>(1) * want.normal.y +
                                    nr.at<double>(2) * want.normal.z) / len;
                // A normal and its opposite describe the same plane, hence the absolute value.
                // Rounding can push it just above 1, where acos would give NaN, hence the min.
                const double angle = std::acos(std::min(1.0, std::abs(dot))) * 180.0 / kPi;
                // The true offset takes the sign of the found normal: with dot = -1, a found
                // -300.02 is held against -300 and gives 0.02, not about 600.
                const double offset = std::abs(p.d / len - (dot < 0.0 ? -want.offset : want.offset));
                d.laserNormal = std::max(d.laserNormal, angle);
                d.laserOffset = std::max(d.laserOffset, offset);
                ++d.laserPlanes;
            }
        }
    }
    return d;
}

std::string describe(const Deviation& d)
{
    char text[1024];
    // Ratios are printed in percent, the baseline with its sign. snprintf cuts off text that would
    // overrun the buffer and still terminates it.
    std::snprintf(text, sizeof text,
                  "fx %% L %.4f R %.4f C %.4f | fy %% L %.4f R %.4f C %.4f | cx px L %.2f R %.2f C %.2f | "
                  "cy px L %.2f R %.2f C %.2f | distortion px L %.3f R %.3f C %.3f | baseline %% %+.4f | "
                  "rot LR %.4f deg, LC %.4f deg | T LC %.3f mm | laser normal %.4f deg, offset %.4f mm (%d planes)",
                  d.fx[0] * 100, d.fx[1] * 100, d.fx[2] * 100, d.fy[0] * 100, d.fy[1] * 100, d.fy[2] * 100, d.cx[0],
                  d.cx[1], d.cx[2], d.cy[0], d.cy[1], d.cy[2], d.distortion[0], d.distortion[1], d.distortion[2],
                  d.baseline * 100, d.rotationLR, d.rotationLC, d.translationLC, d.laserNormal, d.laserOffset,
                  d.laserPlanes);
    return text;
}

void expectCalibrationTolerances(const Deviation& d)
{
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i == 0 ? "left" : i == 1 ? "right" : "colour");
        // The focal limits are ratios, so 0.002 is 0.2 percent; centre and distortion limits are
        // pixels. A NaN fails these comparisons too.
        EXPECT_LE(d.fx[i], 0.002);
        EXPECT_LE(d.fy[i], 0.002);
        EXPECT_LE(d.cx[i], 2.0);
        EXPECT_LE(d.cy[i], 2.0);
        EXPECT_LE(d.distortion[i], 0.3);
    }
    // The baseline error is signed, so without abs a baseline that is far too short would pass.
    EXPECT_LE(std::abs(d.baseline), 0.001);
    EXPECT_LE(d.rotationLR, 0.05);
    EXPECT_LE(d.rotationLC, 0.05);
    EXPECT_LE(d.translationLC, 0.5);
    // 3 directions of 7 planes. The two laser maxima cover only valid planes, so a lost plane
    // would go unnoticed without this count.
    EXPECT_EQ(d.laserPlanes, 21);
    EXPECT_LE(d.laserNormal, 0.1);
    EXPECT_LE(d.laserOffset, 0.1);
}

} // namespace calibtruth
