// The run model's computations and their threads: the calibration (an
// asynchronous task), the accuracy check (the check thread), the write-back
// of a finished calibration (the save thread), and the colour exposure
// callback of the manager.
//
// Every worker ends in exactly one result signal: sigCalibEnd, sigCheckEnd or
// sigSaveEnd, false when anything failed, an exception included. uninit and
// the destructor wait for the calibration task and join the check and save
// threads, so no worker outlives the model.

#include "CalibrationScannerModel.h"

#include "CalibLaser.h"
#include "CameraManager.h"
#include "ICalibrationDevice.h"
#include "LogRecord.h"
#include "Logger.h"
#include "PropertyValue.h"
#include "UtilFile.h"

#include <exception>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Laser planes per direction the calibration fits; the threshold lists of
// the settings hold as many entries (ids 0 to 6).
constexpr int kLaserLineCount = 7;
constexpr int kLaserDirections = 3;
// Image sets the accuracy check tries: type 1 captures two, the others
// three.
constexpr int kCheckSetsOfCheckType = 2;
constexpr int kCheckSets = 3;
// Colour brightness the exposure callback accepts.
constexpr int kBrightnessLow = 150;
constexpr int kBrightnessHigh = 220;
constexpr int kMaxExposureAdjustments = 100;

// Replaces target by a copy of source as a whole (temporary file and
// rename); false when source cannot be read or target cannot be written,
// target then unchanged.
bool replaceByCopy(const std::string& source, const std::string& target)
{
    std::size_t size = 0;
    const std::unique_ptr<char[]> data(util::readFileBytes(source, size));
    return data && util::writeFileAtomic(target, data.get(), size);
}

std::string exceptionText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

} // namespace

// ---- starting and joining the workers (GUI thread) ----

void CalibrationScannerModel::startCalibExec()
{
    // One calibration at a time: an earlier task finishes first (both
    // would work on the same folders).
    if (calibTask.valid())
        calibTask.wait();
    try {
        calibTask = std::async(std::launch::async, [this] { calibExec(); });
    } catch (const std::system_error& e) {
        logger->error("CalibrationScannerModel::startCalibExec cannot start the calibration: {}", e.what());
        emit sigCalibEnd(false, 0.0);
    }
}

void CalibrationScannerModel::startWorkerThread()
{
    if (checkThread.joinable())
        checkThread.join();
    try {
        checkThread = std::thread([this] { checkExec(); });
    } catch (const std::system_error& e) {
        logger->error("CalibrationScannerModel::startWorkerThread cannot start the check: {}", e.what());
        emit sigCheckEnd(0.0f, 0.0f, false, false);
    }
}

void CalibrationScannerModel::stopStream()
{
    progressCallback(10, 0);
    if (getDeviceType() == nl::kCalibDeviceTypeLaser) {
        CameraManager* cameraManager = camera();
        if (!cameraManager || cameraManager->stopStream(0) != 0)
            logger->info("Calibration stop stream failed!");
    }
    progressCallback(30, 0);
    if (saveWorker.joinable())
        saveWorker.join();
    try {
        saveWorker = std::thread([this] { saveThread(); });
    } catch (const std::system_error& e) {
        logger->error("CalibrationScannerModel::stopStream cannot start the save: {}", e.what());
        emit sigSaveEnd(false);
    }
}

void CalibrationScannerModel::joinWorkers()
{
    const std::thread::id self = std::this_thread::get_id();
    for (std::thread* worker : {&checkThread, &saveWorker}) {
        if (!worker->joinable())
            continue;
        // A slot that a worker's result signal calls directly runs on the
        // worker itself; that worker ends on its own right after it.
        if (worker->get_id() == self) {
            logger->warn("CalibrationScannerModel::joinWorkers called on a worker thread");
            continue;
        }
        worker->join();
    }
}

// ---- calibration (the calibration task) ----

void CalibrationScannerModel::calibExec()
{
    try {
        // The calibration reads the frame files: every queued one first.
        checkFrameSaver.stopAndFlush();

        int type = 0;
        int unitType = 0;
        int count = 0;
        QString unitName;
        {
            std::lock_guard<std::recursive_mutex> lock(captureMutex);
            type = checkType;
            unitType = deviceType;
            count = imageIndex;
            unitName = serialDir;
        }
        const bool crude = type == nl::CalibTypeCrude;
        double error = 0.0;

        if (unitType != nl::kCalibDeviceTypeLaser) {
            const int code = calibMgr->calibrateScanner(count, &progressCallback, error, crude);
            emit sigCalibEnd(code == 0, error);
            return;
        }

        progressCallback(10, 0);
        nl::ICalibrationMgr::ProgressFunction noProgress;
        int code = calibMgr->calibrateScannerIR(count, &noProgress, error, crude);
        progressCallback(30, 0);
        if (code == 0 && type == nl::CalibTypeCalibration) {
            // The colour and laser calibrations work on the new infrared
            // parameters.
            restoreWorkingParams(0);
            code = calibMgr->calibrateScannerRGB(count, &noProgress, error, false);
            progressCallback(50, 0);
            if (code == 0) {
                static const int progressAfter[kLaserDirections] = {60, 75, 90};
                const std::string name = unitName.toStdString();
                int reached = 0;
                bool ok = true;
                for (int direction = 0; direction < kLaserDirections; ++direction) {
                    code = calibMgr->calibrateLaserPlane(name, count, direction, kLaserLineCount, "data");
                    progressCallback(progressAfter[direction], 0);
                    reached = direction + 1;
                    if (code != 0) {
                        ok = false;
                        break;
                    }
                }
                logger->info("calibExec calibrateLaserPlane imageIndex:{}  isSucced:{} code:{}", reached, ok, code);
                if (!ok) {
                    code = -1;
                } else {
                    // The laser planes go with the working parameters.
                    const QString unit = serialFolder();
                    const std::string source = (unit + QStringLiteral("/camparam/tovanExtra.bin")).toStdString();
                    const std::string target = (unit + QStringLiteral("/currentparam/tovanExtra.bin")).toStdString();
                    if (!replaceByCopy(source, target)) {
                        logger->info("calibExec CopyFile2File failed ,des {} src {}", target, source);
                        code = -1;
                    }
                    progressCallback(95, 0);
                }
            }
        }
        emit sigCalibEnd(code == 0, error);
    } catch (...) {
        logger->error("calibExec failed: {}", exceptionText(std::current_exception()));
        emit sigCalibEnd(false, 0.0);
    }
}

// ---- accuracy check (the check thread) ----

bool CalibrationScannerModel::laserValuesPass(int code, const std::vector<double>& values,
                                              const std::vector<double>& thresholds)
{
    if (code != 0)
        return false;
    for (std::size_t i = 0; i < values.size(); ++i)
        logger->info("CalibrationScannerModel::checkExec  imageIndex:{}  value:{}", i, values[i]);
    // Nothing measured is no pass.
    if (values.empty() || values.size() != thresholds.size())
        return false;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] > thresholds[i])
            return false;
    }
    return true;
}

CalibCheckFigure CalibrationScannerModel::laserFigure(const std::vector<double>& values,
                                                     const std::vector<double>& thresholds)
{
    CalibCheckFigure figure;
    figure.millimetres = true;
    double worst = -1.0;
    for (std::size_t i = 0; i < values.size() && i < thresholds.size(); ++i) {
        if (thresholds[i] <= 0.0)
            continue;
        const double share = values[i] / thresholds[i];
        if (share > worst) {
            worst = share;
            figure.measured = static_cast<float>(values[i]);
            figure.limit = static_cast<float>(thresholds[i]);
        }
    }
    return figure;
}

void CalibrationScannerModel::checkExec()
{
    try {
        // The check reads the frame files: every queued one first.
        checkFrameSaver.stopAndFlush();

        int type = 0;
        int unitType = 0;
        {
            std::lock_guard<std::recursive_mutex> lock(captureMutex);
            type = checkType;
            unitType = deviceType;
        }
        float first = 0.0f;
        float second = 0.0f;
        bool passed = false;
        CalibCheckFigure laser;

        if (unitType == nl::kCalibDeviceTypeLaser) {
            progressCallback(20, 0);
            const int count = type == nl::CalibTypeCheck ? kCheckSetsOfCheckType : kCheckSets;
            for (int i = 0; i < count && !passed; ++i) {
                const int code = calibMgr->checkScannerByIndexPrefix(i, &progressCallback, &first, &second, "syncData");
                passed = code == 0;
                logger->info("checkExec checkScannerByIndex imageIndex:{}  isSucced:{}", i, passed);
            }

            nl::CalibSettings current;
            calibMgr->getCalibConfig(current);
            if (passed) {
                progressCallback(50, 0);
                for (int direction = 0; direction < kLaserDirections && passed; ++direction) {
                    if (direction == 1)
                        progressCallback(65, 0);
                    else if (direction == 2)
                        progressCallback(80, 0);
                    // Directions 0 and 1 cross the board's lines, 2 runs
                    // along them.
                    const std::vector<double>& thresholds =
                        direction < 2 ? current.crossDirectionThresholds : current.parallelDirectionThresholds;
                    bool directionOk = false;
                    for (int j = 0; j < count && !directionOk; ++j) {
                        std::vector<wdalgo::calib_laser::LaserPlaneCheckResult> results;
                        const int code = calibMgr->checkLaserPlane(j, direction, nullptr, &results);
                        std::vector<double> values;
                        values.reserve(results.size());
                        for (const auto& result : results)
                            values.push_back(result.value);
                        directionOk = laserValuesPass(code, values, thresholds);
                        if (!directionOk && code == 0)
                            laser = laserFigure(values, thresholds);
                        logger->info("checkExec checkLaserPlane isSucced:{} laserDirection:{} imageIndex:{} code:{}",
                                     directionOk, direction, j, code);
                    }
                    passed = directionOk;
                }
                if (passed)
                    progressCallback(100, 0);
            }
        } else {
            for (int i = 0; i < kCheckSets && !passed; ++i) {
                const int code = calibMgr->checkScannerByIndex(i, &progressCallback, &first, &second);
                passed = code == 0;
                logger->info("checkExec checkScannerByIndex imageIndex:{}  isSucced:{}", i, passed);
            }
        }

        const bool dimensionOk = calibMgr->checkDimension() == 0;
        if (!dimensionOk)
            passed = false;
        // The figure of the part that failed: the laser planes' when the
        // cameras passed and a plane did not.
        CalibCheckFigure figure{first, second, false};
        if (!passed && laser.limit > 0.0f && second > 0.0f && first < second)
            figure = laser;
        {
            std::lock_guard<std::recursive_mutex> lock(captureMutex);
            lastCheckFigure = figure;
        }
        emit sigCheckEnd(figure.measured, figure.limit, passed, dimensionOk);
    } catch (...) {
        logger->error("checkExec failed: {}", exceptionText(std::current_exception()));
        {
            std::lock_guard<std::recursive_mutex> lock(captureMutex);
            lastCheckFigure = CalibCheckFigure();
        }
        emit sigCheckEnd(0.0f, 0.0f, false, false);
    }
}

// ---- write-back (the save thread) ----

void CalibrationScannerModel::saveThread()
{
    NL_INFO << "thread begin";
    try {
        const QString root = QString::fromUtf8(settingsSnapshot().WorkDir.c_str());
        QString unitName;
        {
            std::lock_guard<std::recursive_mutex> lock(captureMutex);
            unitName = serialDir;
        }
        ICalibrationDevice* target = calibrationDevice();
        if (!target)
            logger->error("Calibration save: no device to write to");
        bool ok = target && target->writeBackDeviceParams(root, unitName);
        progressCallback(50, 0);
        if (!ok) {
            ok = target && target->writeBackDeviceParams(root, unitName);
            progressCallback(70, 0);
        }
        logger->info("Calibration save CalibValue:{}", ok);
        emit sigSaveEnd(ok);
    } catch (...) {
        logger->error("Calibration save failed: {}", exceptionText(std::current_exception()));
        emit sigSaveEnd(false);
    }
    NL_INFO << "thread end";
}

// ---- colour exposure (the manager's callback) ----

bool CalibrationScannerModel::adjustRGBExposure(int& brightness, int unused)
{
    (void)unused;
    if (rgbAdjustCount > kMaxExposureAdjustments) {
        logger->info("CalibrationScannerModel::adjustRGBExposure failed,RGB exposure adjust 100  count.");
        pauseFrames();
        emit sigRGBExposureError();
        return false;
    }
    if (brightness >= kBrightnessLow && brightness <= kBrightnessHigh) {
        logger->info("CalibrationScannerModel::adjustRGBExposure succeed, check res {}", brightness);
        return true;
    }
    CameraManager* cameraManager = camera();
    if (!cameraManager) {
        logger->error("CalibrationScannerModel::adjustRGBExposure: no camera");
        return false;
    }
    nl::PropertyValue value;
    cameraManager->getProperty(1, 0, value, 0);
    constexpr float step = 1.0f;
    float exposure = value.floatValue();
    if (brightness >= kBrightnessLow) {
        exposure -= step;
        logger->info("CalibrationScannerModel::adjustRGBExposure, rgb exposure - {}, exposure {}", step, exposure);
    } else {
        exposure += step;
        logger->info("CalibrationScannerModel::adjustRGBExposure, rgb exposure + {}, exposure {}", step, exposure);
    }
    const int result = cameraManager->setProperty(1, 0, nl::PropertyValue::fromFloat(exposure), 0);
    logger->info("CalibrationScannerModel::adjustRGBExposure ,re;{}.", result);
    ++rgbAdjustCount;
    return false;
}
