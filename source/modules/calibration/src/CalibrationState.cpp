/*
 * Sets up the scanner, reconstruction, laser, tracker and hand-eye objects of the calibration
 * library, runs calibrations and precision checks on them, and judges live camera frames.
 * startCalibration comes first: it gives the objects their work folders, stores the code of the
 * loaded board and only then sets the ready mark that the frame checks test. Calibrations hand
 * recorded images to the library and compare the returned errors with limits read from the manager
 * at each call. A frame check takes the busy mark, searches the board, fills the caller's record
 * with points and angles, and then compares the pose or the sharpness.
 */
#include "CalibrationState.h"

#include "CalibMarkConfig.h"
#include "CalibResultCodes.h"
#include "CalibSettings.h"
#include "CalibrationStateRules.h"
#include "Logger.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <filesystem>
#include <system_error>

namespace nl {

namespace {

// Clears the engine's busy mark when a frame check returns.
class BusyMarkGuard
{
public:
    // Build it only after takeFrameCheck returned true: the destructor clears the mark no matter
    // who set it. It holds a reference, so the atomic must outlive the guard.
    explicit BusyMarkGuard(std::atomic<bool>& busy) : m_busy(busy) {}
    ~BusyMarkGuard() { m_busy.store(false); }
    BusyMarkGuard(const BusyMarkGuard&) = delete;
    BusyMarkGuard& operator=(const BusyMarkGuard&) = delete;

private:
    std::atomic<bool>& m_busy;
};

// Copies the components at full double precision, unlike toSinglePrecision below; searchBoard uses
// it for the two direction vectors.
FrameCheckResult::Vector3 toVector3(const KX::Calibration::Point3d& p)
{
    return {std::get<0>(p), std::get<1>(p), std::get<2>(p)};
}

// A library point with each component rounded to single precision.
FrameCheckResult::Vector3 toSinglePrecision(const KX::Calibration::Point3d& p)
{
    // The round trip through float drops the digits beyond single precision: 0.1 comes back as
    // 0.10000000149011612.
    return {static_cast<double>(static_cast<float>(std::get<0>(p))),
            static_cast<double>(static_cast<float>(std::get<1>(p))),
            static_cast<double>(static_cast<float>(std::get<2>(p)))};
}

bool fileExists(const std::string& path)
{
    // With the error_code overload a missing or unreadable path gives false instead of an
    // exception. u8path reads the string as UTF-8, so non-ASCII folder names work where the native
    // narrow encoding is a different one.
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::u8path(path), error);
}

} // namespace

// Keeps a plain pointer to the manager without owning it, so the manager must outlive the engine.
CalibrationState::CalibrationState(CalibrationStateHost& manager)
    : m_logger(Logger::get("CalibrationState"))
    , m_manager(&manager)
{
}

CalibrationState::~CalibrationState() = default;

// Gives the same fixed record at each call; nothing in it depends on the configuration or on the
// device.
wdalgo::calib_laser::LaserCalibParam CalibrationState::laserCalibParam()
{
    // The empty braces value-initialise the record, so a field that is not assigned below does not
    // hold an indeterminate value.
    wdalgo::calib_laser::LaserCalibParam param{};
    param.layoutVersion = 0;
    param.peakThreshold = 60;
    param.maxStripeWidth = 15.0f;
    param.minDepth = 180.0f;
    param.maxDepth = 430.0f;
    param.minResidual = -2.0f;
    param.maxResidual = 2.0f;
    param.minStripeLength = 40.0f;
    param.checkMinDepth = 230.0f;
    param.checkMaxDepth = 370.0f;
    param.minImageSets = 4;
    param.gaussianPeak = true;
    param.reservedFlag = false;
    param.reserved = 0.0;
    return param;
}

// Sets the objects up in a fixed order and returns at the first one that fails. Objects set up
// before that point keep their new folder, so after a failure the engine can be partly switched
// over; a caller has to run the whole setup again.
int CalibrationState::setWorkDir(const std::string& scannerDir, const std::string& trackerDir,
                                 const std::string& handeyeDir, bool laserFlag)
{
    const CalibConfigValues& config = m_manager->configValues();
    const int frameWidth = config.frameWidth;
    const int frameHeight = config.frameHeight;

    const int scannerCode = m_scannerAlgorithm.setWorkDir(scannerDir, frameWidth, frameHeight, false, false);
    // The missing working parameters are reported as their own result, not as a failure. The
    // method returns at once, so on this path the reconstruction, laser, tracker and hand-eye
    // objects are not given a folder by this call.
    if (scannerCode == KX::Calibration::kCalibNoWorkingParams) {
        return kCalibResultAlternate;
    }
    if (scannerCode != 0) {
        m_logger->error("scannerAlgorithm setWorkDir error code:{},strScannerWorkDir:{},nFrameWidth:{},nFrameHeight:{}",
                        scannerCode, scannerDir, frameWidth, frameHeight);
        return kCalibResultFailed;
    }

    const int reconstructionCode = m_reconstructionAlgorithm.setWorkDir(scannerDir, frameWidth, frameHeight);
    m_reconstructionAlgorithm.setIsImage(false);
    if (reconstructionCode != 0) {
        m_logger->error("reconstructionAlgorithm setWorkDir error code:{}", reconstructionCode);
        return kCalibResultFailed;
    }

    // The laser object gets its folder and parameters only for device type 16. calibrateLaserPlane
    // and checkLaserPlane use that object without testing the device type themselves, so they rely
    // on this branch having run.
    if (m_manager->deviceType() == 16) {
        const int laserCode = static_cast<int>(
            m_laserAlgorithm.setWorkDir(scannerDir, "data", laserCalibParam(), laserFlag));
        if (laserCode != 0) {
            m_logger->error("laserAlgorithm setWorkDir error code:{},strScannerWorkDir:{},nFrameWidth:{},nFrameHeight:{}",
                            laserCode, scannerDir, frameWidth, frameHeight);
            return kCalibResultFailed;
        }
    }

    if (m_manager->hasTracker()) {
        // The tracker's frame size is fixed at 640 by 400; the configured frame size applies to
        // the scanner and reconstruction objects only.
        if (m_trackerAlgorithm.setWorkDir(trackerDir, 640, 400, false, true) != 0) {
            return kCalibResultFailed;
        }
        if (m_handeyeAlgorithm.setWorkDir(handeyeDir) != 0) {
            return kCalibResultFailed;
        }
    }
    return kCalibResultOk;
}

// Returns the result of setWorkDir when the start succeeds, so the caller can see
// kCalibResultAlternate and still have a ready engine. Any other outcome leaves the engine not
// ready.
int CalibrationState::startCalibration(const std::string& scannerDir, const std::string& trackerDir,
                                       const std::string& handeyeDir)
{
    // Dropped before the folders change, so that a new frame check is refused with kNotStarted
    // during the setup, and so that each early return below leaves the engine closed.
    m_ready.store(false);
    const int result = setWorkDir(scannerDir, trackerDir, handeyeDir, true);
    if (result != kCalibResultOk && result != kCalibResultAlternate) {
        return result;
    }

    // The board description comes from the tracker's object when there is a tracker, otherwise
    // from the scanner's. A null pointer means no board was loaded, and the start fails.
    const KX::Calibration::BaseCalibrationTargetInfo* target =
        m_manager->hasTracker() ? m_trackerAlgorithm.getTargetInfo() : m_scannerAlgorithm.getTargetInfo();
    if (target == nullptr) {
        m_logger->error("targetInfo not find");
        return kCalibResultFailed;
    }
    // Stored before the ready mark is set: a frame check that sees the engine ready then also sees
    // the code of the new board, which the roll and pose rules need.
    m_stateCode.store(calibrules::boardCodeFromTargetType(target->targetType, m_manager->boardCodeOverride()));

    m_frameCheckBusy.store(false);
    // Must stay the last store. From here on takeFrameCheck lets frames through, so the board code
    // and the busy mark have to be in place already.
    m_ready.store(true);
    return result;
}

void CalibrationState::setReady(bool ready)
{
    m_ready.store(ready);
}

bool CalibrationState::isReady() const
{
    return m_ready.load();
}

// Drops the ready mark only. The board code, the active mark and the latest precision figure keep
// their values.
void CalibrationState::resetState()
{
    setReady(false);
}

// The active mark is kept for callers: the methods of this class store and return it but do not
// make any decision on it.
void CalibrationState::setActive(bool active)
{
    m_active.store(active);
}

bool CalibrationState::isActive() const
{
    return m_active.load();
}

int CalibrationState::getStateCode() const
{
    return m_stateCode.load();
}

// Replaces the board code found by startCalibration until the next start. Frame checks read the
// code again for each frame, so a change takes effect without a restart.
void CalibrationState::setStateCode(int code)
{
    m_stateCode.store(code);
}

int CalibrationState::isLaserSupported() const
{
    return 1;
}

int CalibrationState::getTargetCircleInfo(std::vector<std::pair<int, int>>& circles)
{
    if (!m_ready.load()) {
        return kCalibResultFailed;
    }
    // dynamic_cast gives null for a null pointer as well as for a board of another type, so one
    // test covers both cases. The caller's list is left untouched on failure.
    const auto* circleTarget =
        dynamic_cast<const KX::Calibration::CircleCalibrationTargetInfo*>(m_scannerAlgorithm.getTargetInfo());
    if (circleTarget == nullptr) {
        return kCalibResultFailed;
    }
    circles = circleTarget->circles;
    return kCalibResultOk;
}

int CalibrationState::setMeasurementValues(const std::vector<std::tuple<double, double, double>>& points)
{
    // Folds the library's codes into two results: 0 becomes kCalibResultOk, and any other code
    // becomes kCalibResultFailed without being logged.
    return m_scannerAlgorithm.setMeasurementValues(points) == 0 ? kCalibResultOk : kCalibResultFailed;
}

bool CalibrationState::isFrameValid(const CalibImageView& left, const CalibImageView& /*right*/)
{
    // Only the left image is examined. Missing pixels or an empty size are turned away here,
    // before the raw pointer reaches the library.
    if (left.pixels == nullptr || left.width <= 0 || left.height <= 0) {
        return false;
    }
    return m_scannerAlgorithm.CalibrateCheckFrameValid(left.pixels, left.width, left.height, 3);
}

// ---- camera calibrations and precision checks ----

bool CalibrationState::calibrationSacnner(int imageCount, bool crude, double& error)
{
    const CalibConfigValues& config = m_manager->configValues();
    // The crude flag has an effect on the limits only; the library calls below are the same for a
    // crude and a fine calibration.
    const calibrules::CalibrationLimits limits =
        calibrules::calibrationLimits(config.valid, config.validLC, config.invalid, crude);
    const double limitLR = limits.lr;
    const double limitLC = limits.lc;
    const bool hasRGB = m_manager->hasRGB();

    m_logger->info("Calibration CalibrationState::calibrationSacnner is crude calib: {}", crude);
    m_logger->info("begin calibrating scanner...");
    float errorLR = 0.0f;
    float errorLC = 0.0f;
    int validCountLR = 0;
    int validCountLC = 0;
    int code = 0;
    // With a colour camera the library calibrates all three cameras and fills both errors. Without
    // one, errorLC and validCountLC keep their initial 0, and that 0 is what the log, the output
    // and the LC comparison get.
    if (hasRGB) {
        code = m_scannerAlgorithm.CalibrateCameraLRC(m_manager->serialNumber(), imageCount, config.pixelSize,
                                                     errorLR, errorLC, validCountLR, validCountLC,
                                                     m_manager->progressFunction(), "data", nullptr, nullptr);
    } else {
        code = m_scannerAlgorithm.CalibrateCameraLR(m_manager->serialNumber(), imageCount, config.pixelSize, errorLR,
                                                    validCountLR, m_manager->progressFunction(), "data", nullptr);
    }
    m_logger->info("end calibrating scanner...");
    m_logger->info("Calibration CalibrationState::calibrationSacnner,return code:{},hasRGB:{},actual_bioCaliErrorLR:{},"
                   "actual_bioCaliErrorLC:{},\t\t\tactual_validImageCountLR:{},actual_validImageCountLC:{},"
                   "expect_validValueLR:{},expect_validValueLC:{}",
                   code, hasRGB, errorLR, errorLC, validCountLR, validCountLC, limitLR, limitLC);
    // On a library failure the caller's error value is not written. Past this point it is written
    // even if a limit is then missed, so a caller can show the figure of a calibration that was
    // rejected.
    if (code != 0) {
        return false;
    }
    error = errorLC;
    return calibrules::belowLimit(limitLC, errorLC) && calibrules::belowLimit(limitLR, errorLR);
}

// Calibrates the left and right cameras only, even on a device with a colour camera, and compares
// with the lr limit, which depends on the crude flag. The measured error goes to the log, not to
// the caller.
bool CalibrationState::calibrationScannerIR(int imageCount, bool crude)
{
    const CalibConfigValues& config = m_manager->configValues();
    const double limit = calibrules::calibrationLimits(config.valid, config.validLC, config.invalid, crude).lr;
    float errorLR = 0.0f;
    int validCountLR = 0;
    const int code = m_scannerAlgorithm.CalibrateCameraLR(m_manager->serialNumber(), imageCount, config.pixelSize,
                                                          errorLR, validCountLR, m_manager->progressFunction(),
                                                          "data", nullptr);
    m_logger->info("Calibration CalibrationState::calibrationScannerIR,return code:{},hasRGB:{},actual_bioCaliErrorLR:{},"
                   "\t\t\tactual_validImageCountLR:{},actual_validImageCountLC:{},expect_validValueLR:{}",
                   code, m_manager->hasRGB(), errorLR, validCountLR, 0, limit);
    return code == 0 && calibrules::belowLimit(limit, errorLR);
}

// Takes its limit straight from validLC, without calibrationLimits, and reads the images stored
// under the "syncData" prefix instead of "data". The error output is written only when the library
// returns 0.
bool CalibrationState::calibrationScannerRGB(int imageCount, double& error)
{
    const CalibConfigValues& config = m_manager->configValues();
    const double limit = config.validLC;
    float errorLC = 0.0f;
    int validCountLC = 0;
    const int code = m_scannerAlgorithm.CalibrateCameraLCFixedLeft(m_manager->serialNumber(), imageCount,
                                                                   config.pixelSize, errorLC, validCountLC,
                                                                   m_manager->progressFunction(), "syncData", nullptr);
    m_logger->info("Calibration CalibrationState::calibrationScannerRGB,return code:{},actual_bioCaliErrorLR:{},"
                   "actual_bioCaliErrorLC:{},            actual_validImageCountLR:{},actual_validImageCountLC:{}"
                   "expect_validValueLC:{}",
                   code, 0, errorLC, 0, validCountLC, limit);
    if (code != 0) {
        return false;
    }
    error = errorLC;
    return calibrules::belowLimit(limit, errorLC);
}

// Works on the tracker's object in spite of its name, with images under the "Image" prefix. Both
// errors are held against the one limit config.valid; without a colour camera errorLC stays 0.
bool CalibrationState::calibrateScannerLR(int imageCount)
{
    const CalibConfigValues& config = m_manager->configValues();
    const double limit = config.valid;
    float errorLR = 0.0f;
    float errorLC = 0.0f;
    int validCountLR = 0;
    int validCountLC = 0;
    int code = 0;
    if (m_manager->hasRGB()) {
        code = m_trackerAlgorithm.CalibrateCameraLRC(m_manager->serialNumber(), imageCount, config.pixelSize, errorLR,
                                                     errorLC, validCountLR, validCountLC,
                                                     m_manager->progressFunction(), "Image", nullptr, nullptr);
    } else {
        code = m_trackerAlgorithm.CalibrateCameraLR(m_manager->serialNumber(), imageCount, config.pixelSize, errorLR,
                                                    validCountLR, m_manager->progressFunction(), "Image", nullptr);
    }
    return code == 0 && calibrules::belowLimit(limit, errorLC) && calibrules::belowLimit(limit, errorLR);
}

bool CalibrationState::calibrateTracker(int /*imageCount*/)
{
    return false;
}

bool CalibrationState::checkScanner(int imageCount)
{
    return checkScannerWith(false, imageCount, "data");
}

bool CalibrationState::checkScannerByIndex(int imageIndex, const std::string& prefix)
{
    return checkScannerWith(true, imageIndex, prefix);
}

bool CalibrationState::checkScannerByIndex(int imageIndex)
{
    return checkScannerWith(true, imageIndex, "data");
}

// Shared body of the three public scanner checks. The count argument is a number of images when
// byIndex is false and the index of one image when it is true.
bool CalibrationState::checkScannerWith(bool byIndex, int count, const std::string& prefix)
{
    const CalibConfigValues& config = m_manager->configValues();
    const bool hasRGB = m_manager->hasRGB();
    float alignErrorLR = 0.0f;
    float maxErrorLR = 0.0f;
    float alignErrorLC = 0.0f;
    float maxErrorLC = 0.0f;
    const int code = byIndex ? m_scannerAlgorithm.CalibrationCheckByIndex(count, alignErrorLR, maxErrorLR,
                                                                           alignErrorLC, maxErrorLC, prefix, hasRGB,
                                                                           0.05f, 0.05f)
                             : m_scannerAlgorithm.CalibrationCheck(count, alignErrorLR, maxErrorLR, alignErrorLC,
                                                                    maxErrorLC, prefix, hasRGB);
    // Cleared before the return code is looked at, so a failed check cannot leave the figure of an
    // earlier one behind: precisionFigure treats a limit of 0 as no figure.
    m_figureLimit = 0.0f;
    if (code != 0) {
        m_logger->info("[calibration] CalibrationState::checkScanner failed, return code: {}", code);
        return false;
    }
    // The figure stored here is for display through precisionFigure. The verdict comes from a
    // separate rule call at the end, made with the same limits and errors, so the two rules have
    // to be changed together.
    const calibrules::PrecisionFigure figure =
        calibrules::precisionCheckFigure(config.valid, config.validLC, hasRGB, alignErrorLR, alignErrorLC);
    m_figureMeasured = figure.measured;
    m_figureLimit = static_cast<float>(figure.limit);
    m_logger->info("[calibration] CalibrationState::checkScanner CalibrationCheck return code: {},LRAlignError:{}, "
                   "LRValid:{}, LCAlignError:{}, LCValid:{}",
                   0, alignErrorLR, config.valid, alignErrorLC, config.validLC);
    return calibrules::precisionCheckPasses(config.valid, config.validLC, hasRGB, alignErrorLR, alignErrorLC);
}

bool CalibrationState::precisionFigure(float& measured, float& limit) const
{
    // A limit of 0 marks that there is no figure, and the outputs then stay as the caller left
    // them. A stale m_figureMeasured may still be present, so the limit alone decides.
    if (m_figureLimit <= 0.0f) {
        return false;
    }
    measured = m_figureMeasured;
    limit = m_figureLimit;
    return true;
}

bool CalibrationState::checkTrackerHandeye(int /*value*/)
{
    return true;
}

// ---- laser planes and dimension ----

int CalibrationState::calibrateLaserPlane(const std::string& name, int imageCount, int laserDirection,
                                          int laserParam, const std::string& prefix)
{
    m_logger->info("begin calibrating LaserPlane...,laserDirection :{}", laserDirection);
    wdalgo::calib_laser::LaserPlaneCaliResult caliResult;
    // Returns the library's own code as an integer, not one of the kCalibResult values. The
    // per-image and per-line details in caliResult serve only the log.
    const int code = static_cast<int>(
        m_laserAlgorithm.calibrateLaserPlane(name, imageCount, laserDirection, laserParam, prefix, caliResult));
    for (std::size_t i = 0; i < caliResult.imageSucceeded.size(); ++i) {
        if (!caliResult.imageSucceeded[i]) {
            m_logger->info("Calibrating LaserPlane Image failed ,laserDirection :{},index {}", laserDirection, i);
        }
    }
    for (std::size_t j = 0; j < caliResult.fitPoints.size(); ++j) {
        const auto& counts = caliResult.fitPoints[j];
        // The log line reads four entries, so a laser line with a shorter list is left out instead
        // of being read past its end.
        if (counts.size() >= 4) {
            m_logger->info("laserDirection {} laserID:{} FitPoints Count {} {} {} {}", laserDirection, j, counts[0],
                           counts[1], counts[2], counts[3]);
        }
    }
    m_logger->info("end calibrating LaserPlane...,laserDirection :{}", laserDirection);
    return code;
}

int CalibrationState::checkLaserPlane(int imageIndex, int laserDirection, const void* /*unused*/,
                                      std::vector<wdalgo::calib_laser::LaserPlaneCheckResult>& results)
{
    m_logger->info("begin checking LaserPlane...,laserDirection :{}", laserDirection);
    // Reads images under the fixed "chk" prefix, while the calibration above takes its prefix from
    // the caller. As there, the library's code is returned unchanged.
    const int code = static_cast<int>(
        m_laserAlgorithm.calibrateLaserPlaneCheckByIndex(imageIndex, laserDirection, results, false, "chk"));
    m_logger->info("end checking LaserPlane...,laserDirection :{}", laserDirection);
    return code;
}

bool CalibrationState::checkDimension(const std::string& folder)
{
    m_logger->info("Calibration CalibrationState::checkDimension start");
    // The check needs a rule board, since the expected distance is the spacing of that board. Any
    // other board, or none, fails the check before a file is opened.
    const auto* rule =
        dynamic_cast<const KX::Calibration::RuleCalibrationTargetInfo*>(m_reconstructionAlgorithm.getTargetInfo());
    if (rule == nullptr) {
        return false;
    }

    std::vector<KX::Calibration::Point3d> points;
    std::vector<int> ids;
    std::vector<double> extra;
    bool found = false;
    // Tries up to three captures, numbered 0 to 2, and stops at the first that yields two or more
    // points. A missing file or a poor capture only moves on to the next number.
    for (int i = 0; i < 3 && !found; ++i) {
        // The names are joined without a separator, so folder must end with one: "cal/" gives
        // "cal/dataL0.bin", but "cal" would give "caldataL0.bin".
        const std::string left = folder + "dataL" + std::to_string(i) + ".bin";
        const std::string right = folder + "dataR" + std::to_string(i) + ".bin";
        if (!fileExists(left) || !fileExists(right)) {
            m_logger->info("Calibration CalibrationState::checkDimension image not exist");
            continue;
        }
        // Each capture is measured on its own: nothing of a failed attempt
        // stays in the lists.
        points.clear();
        ids.clear();
        extra.clear();
        const int count = m_reconstructionAlgorithm.ReconstructionPoints(left, right, points, ids, &extra);
        if (count >= 2) {
            found = true;
        } else {
            m_logger->info("Calibration CalibrationState::checkDimension failed, point count < 2");
        }
    }
    if (!found) {
        m_logger->info("Calibration CalibrationState::checkDimension ReconstructionPoints failed");
        return false;
    }

    const int rowCnt = rule->rowCnt;
    const int colCnt = rule->colCnt;
    const float expected = rule->spacing;
    // The loop tested the count returned by the library; this tests the list itself, because the
    // indexing below relies on its real size.
    if (points.size() < 2) {
        return false;
    }
    // The rule returns the index k of the first point of a pair, and its partner is k + 1, so both
    // must be valid in points and in ids. A negative value means no usable pair.
    const int k = calibrules::findDimensionPair(ids, points.size(), rowCnt, colCnt);
    if (k < 0) {
        return false;
    }
    const auto& p = points[static_cast<std::size_t>(k)];
    const auto& q = points[static_cast<std::size_t>(k) + 1];
    const double px = std::get<0>(p);
    const double py = std::get<1>(p);
    const double qx = std::get<0>(q);
    const double qy = std::get<1>(q);
    // Distance in the x-y plane only; z is left out. Points (0, 0) and (3, 4) give 5, whatever
    // their depths.
    const double dis1 = std::sqrt((py - qy) * (py - qy) + (px - qx) * (px - qx));
    const double tolerance = m_manager->configValues().validDimension;
    m_logger->info("Calibration CalibrationState::checkDimension,startIndex:{},endIndex:{},id1:{},id2:{},rowCnt:{},"
                   "colCnt:{},x1:{},y1:{},x2:{},y2:{},dis1:{},dis2:{},dimension:{}",
                   k, k + 1, ids[static_cast<std::size_t>(k)], ids[static_cast<std::size_t>(k) + 1], rowCnt, colCnt,
                   px, py, qx, qy, dis1, expected, tolerance);
    // The tolerance is absolute and inclusive: with a spacing of 100 and a tolerance of 0.25, a
    // distance of 100.25 passes and 100.26 fails.
    return std::fabs(dis1 - static_cast<double>(expected)) <= tolerance;
}

// ---- live frame checks ----

bool CalibrationState::searchBoard(const KX::Calibration::CameraCalibration& algorithm, const CalibImageView& left,
                                   const CalibImageView& right, FrameCheckResult& result) const
{
    // Both images need pixels and a positive size. On this and the other early exits only the code
    // is set; the record's vectors and points keep what they held before, so a caller must not use
    // them after a false return.
    if (left.pixels == nullptr || right.pixels == nullptr || left.width <= 0 || left.height <= 0 ||
        right.width <= 0 || right.height <= 0) {
        result.code = FrameCheckResult::kNoPixels;
        return false;
    }

    std::vector<KX::Calibration::CheckFrameResult> found;
    int code = 0;
    // Only a scale of exactly 1.0 sends the images at full size. Any other value halves them,
    // whatever the number is.
    if (left.scale == 1.0f) {
        // The library reads both images with the left one's size.
        if (right.width != left.width || right.height != left.height) {
            result.code = FrameCheckResult::kNoBoard;
            return false;
        }
        code = algorithm.CalibrateCheckFrame(left.pixels, right.pixels, left.width, left.height, found);
    } else {
        // Integer division: a left image of 1281 by 1025 is searched at 640 by 512. A side of 1
        // pixel would become 0, which cv::resize does not accept, so it is reported as no board.
        const cv::Size half(left.width / 2, left.height / 2);
        if (half.width <= 0 || half.height <= 0) {
            result.code = FrameCheckResult::kNoBoard;
            return false;
        }
        // The Mat headers wrap the caller's memory without copying it, so the const_cast is needed
        // only for the constructor; resize just reads from them. With no step given, rows must be
        // tightly packed, width times 3 bytes each.
        const cv::Mat leftImage(left.height, left.width, CV_8UC3, const_cast<std::uint8_t*>(left.pixels));
        const cv::Mat rightImage(right.height, right.width, CV_8UC3, const_cast<std::uint8_t*>(right.pixels));
        cv::Mat leftHalf;
        cv::Mat rightHalf;
        cv::resize(leftImage, leftHalf, half, 0.0, 0.0, cv::INTER_LINEAR);
        // The right image is scaled to half of the left one's size, not its own. Both buffers then
        // match the single size passed to the library, even if the inputs differed.
        cv::resize(rightImage, rightHalf, half, 0.0, 0.0, cv::INTER_LINEAR);
        code = algorithm.CalibrateCheckFrame(leftHalf.data, rightHalf.data, half.width, half.height, found);
    }

    if (!found.empty()) {
        m_logger->info("CalibrateCheckFrame: end ; target:{},m_bReconSuccess:{},distance:{}", found.front().target,
                       found.front().reconSuccess, found.front().distance);
    }
    // A library error and an empty result list get the same code, so the caller cannot tell them
    // apart.
    if (code != 0 || found.empty()) {
        result.code = FrameCheckResult::kNoBoard;
        return false;
    }

    // Only the first result is used; any further ones are ignored.
    const KX::Calibration::CheckFrameResult& first = found.front();
    result.tiltVector = toVector3(first.tiltVector);
    result.secondVector = toVector3(first.secondVector);
    result.reconSuccess = first.reconSuccess;
    result.distance = first.distance;
    // The record belongs to the caller and may still hold the points of an earlier frame, so the
    // lists are emptied before the new points are added.
    result.points.clear();
    result.points.reserve(first.points.size());
    for (const auto& p : first.points) {
        result.points.push_back(toSinglePrecision(p));
    }
    result.secondPoints.clear();
    result.secondPoints.reserve(first.secondPoints.size());
    for (const auto& p : first.secondPoints) {
        result.secondPoints.push_back(toSinglePrecision(p));
    }

    calibrules::computeTiltAngles(result);
    // Gets the full size of the left image even when the search ran on halved images. The rules
    // here work on the record, so they have to follow the copying above.
    calibrules::applySearchGeometry(m_manager->deviceType(), left.width, left.height, result);
    calibrules::applyRollFromPoints(getStateCode(), result);
    return true;
}

// Sets the code to kPassed first, so later steps only need to write a code when something goes
// wrong. A true return means that the caller now holds the busy mark and must release it.
bool CalibrationState::takeFrameCheck(FrameCheckResult& result)
{
    result.code = FrameCheckResult::kPassed;
    if (!m_ready.load()) {
        result.code = FrameCheckResult::kNotStarted;
        return false;
    }
    // exchange sets the mark and returns its old value in one step, so of two threads arriving
    // together only one sees false and goes on. A separate load and store would let both in.
    if (m_frameCheckBusy.exchange(true)) {
        result.code = FrameCheckResult::kBusy;
        return false;
    }
    return true;
}

int CalibrationState::checkStepFrame(const CalibImageView& left, const CalibImageView& right,
                                     const CalibImageView& /*colour*/, int kind, int step, FrameCheckResult& result)
{
    if (!takeFrameCheck(result)) {
        return kCalibResultFailed;
    }
    // Created only after the mark was taken. If it stood above the test, a refused call would
    // clear the mark of the check still running. It frees the mark on each return below.
    const BusyMarkGuard busyGuard(m_frameCheckBusy);

    if (!searchBoard(m_scannerAlgorithm, left, right, result)) {
        return kCalibResultFailed;
    }
    // Marks that a board was found; it is set before the pose is compared and so stays 1 even when
    // the pose is rejected.
    result.value = 1.0f;

    const int deviceType = m_manager->deviceType();
    const CalibMarkConfig* record = m_manager->findMarkConfig(deviceType, kind, step);
    // With no target stored for this device type, kind and step there is nothing to compare, so
    // finding the board is enough to pass.
    if (record == nullptr) {
        result.code = FrameCheckResult::kPassed;
        return kCalibResultOk;
    }

    // The swap has to come before comparePose, which works on the angles in the record.
    if (deviceType == 13) {
        calibrules::swapAnglesForType13(result);
    }

    calibrules::PoseTarget target;
    target.height = record->height;
    target.angleLR = record->angleLR;
    target.angleFB = record->angleFB;
    target.markLeft = {record->markLeft[0], record->markLeft[1], record->markLeft[2], record->markLeft[3]};
    const CalibConfigValues& config = m_manager->configValues();
    calibrules::PoseThresholds thresholds;
    thresholds.angleMin = config.angleMin;
    thresholds.angleMax = config.angleMax;
    thresholds.distance = config.distance;
    thresholds.position = config.position;
    calibrules::PoseContext context;
    context.deviceType = deviceType;
    context.boardCode = getStateCode();
    context.imageRotation = m_manager->imageRotation();
    context.kind = kind;
    context.width = left.width;
    context.height = left.height;
    const bool passed = calibrules::comparePose(target, thresholds, context, result);

    // The points are turned only after the comparison, so comparePose sees them as the search left
    // them. The roll is then worked out again, because the value from searchBoard belongs to the
    // unturned points.
    if (deviceType == 13) {
        calibrules::turnPointsForType13(left.width, result);
        calibrules::applyRollFromPoints(context.boardCode, result);
    }
    return passed ? kCalibResultOk : kCalibResultFailed;
}

// Has no target pose: the frame passes when the tracker's object finds the board and the left
// image is sharp enough. The colour image and the two integers are ignored.
int CalibrationState::checkTrackerFrame(const CalibImageView& left, const CalibImageView& right,
                                        const CalibImageView& /*colour*/, int /*a*/, int /*b*/,
                                        FrameCheckResult& result)
{
    if (!takeFrameCheck(result)) {
        return kCalibResultFailed;
    }
    const BusyMarkGuard busyGuard(m_frameCheckBusy);

    if (!searchBoard(m_trackerAlgorithm, left, right, result)) {
        return kCalibResultFailed;
    }
    if (left.pixels == nullptr) {
        result.code = FrameCheckResult::kNoPixels;
        return kCalibResultFailed;
    }
    double definition = 0.0;
    if (!KX::Calibration::CalibrateCheckImageDefinition(left.pixels, left.width, left.height, 16, definition)) {
        result.code = FrameCheckResult::kDefinitionFailed;
        return kCalibResultFailed;
    }
    // A blurred image shares the code kNoBoard with a failed search. The limit itself passes: with
    // a limit of 20, a sharpness of 20 is accepted and 19.9 is not.
    if (definition < m_manager->configValues().rgbDefinition) {
        result.code = FrameCheckResult::kNoBoard;
        return kCalibResultFailed;
    }
    // Written only on success, so after a rejected frame the record does not carry the measured
    // sharpness.
    result.value = static_cast<float>(definition);
    return kCalibResultOk;
}

bool checkImageDefinition(const unsigned char* pixels, int width, int height, int type, double& value)
{
    return KX::Calibration::CalibrateCheckImageDefinition(pixels, width, height, type, value);
}

} // namespace nl
