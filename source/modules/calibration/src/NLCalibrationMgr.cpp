/*
 * Runs a device's calibration on two interchangeable states, one for the old algorithm and one for
 * the new, and passes each request to whichever is in use. The calls build on each other:
 * initConfig derives the device type from the serial, loads settings and step plans and prepares
 * the work folders; startCalibration starts both states; checkFrame then picks the algorithm, from
 * the model code or from the frames. Long calculations share one mutex and one progress pointer,
 * and the calibrations among them also put the previous result files back when they do not pass.
 */
#include "NLCalibrationMgr.h"

#include "CalibLaser.h"
#include "CalibModelConfig.h"
#include "CalibResultCodes.h"
#include "NLCalibrationMgrResults.h"
#include "Logger.h"
#include "UtilDirectory.h"

#include <exception>
#include <utility>

namespace nl {

namespace {

// The model code: the three characters of the serial after its first 13.
std::string managerModelCode(const std::string& serial)
{
    // The length test guarantees three full characters. A serial of exactly 16 characters gives
    // its last three, and a shorter one gives an empty code, which matches none of the codes
    // compared below.
    return serial.size() >= 16 ? serial.substr(13, 3) : std::string();
}

// Device types whose algorithm is chosen from the first frames; every other
// type runs the old algorithm.
bool isNewAlgorithmCandidate(int camType, const std::string& code)
{
    // Type 9 is a candidate only with code 1AB, which codeSelectsNewAlgorithm also accepts, so a
    // type 9 device never has its algorithm chosen by looking at frames.
    switch (camType) {
    case 5:
    case 8:
    case 10:
    case 11:
    case 12:
    case 16:
        return true;
    case 9:
        return code == "1AB";
    default:
        return false;
    }
}

// Codes that take the new algorithm without a look at the frames.
bool codeSelectsNewAlgorithm(int camType, const std::string& code)
{
    if (code == "1AB")
        return true;
    // Type 11 is left out here, so a type 11 device with code 2M1 is decided by its frames, while
    // a type 12 device with the same code gets the new algorithm at once.
    if (camType != 11 && (code == "2M1" || code == "2M2" || code == "2M3"))
        return true;
    return code == "0L1" || code == "3L1";
}

// Lets callers pass null for a camera that delivered nothing: the states take references, and a
// null pointer becomes one shared empty image that lives until the program ends.
const CalibImage& imageOrEmpty(const CalibImage* image)
{
    static const CalibImage kEmpty;
    return image ? *image : kEmpty;
}

} // namespace

std::shared_ptr<ICalibrationMgr> NLCalibrationMgr::create()
{
    return std::make_shared<NLCalibrationMgr>(defaultStateFactory());
}

// The factory is handed a manager that is still being built. During its calls the two state
// pointers are not both set, so a state may keep the reference but must not reach current() from
// its constructor.
NLCalibrationMgr::NLCalibrationMgr(const StateFactory& factory)
    : m_logger(Logger::get("NLCalibrationMgr"))
{
    m_oldState = factory(*this);
    m_newState = factory(*this);
}

// The states are destroyed here in the body, while the manager's other members still exist,
// because they were built with a reference to this object.
NLCalibrationMgr::~NLCalibrationMgr()
{
    m_oldState.reset();
    m_newState.reset();
}

int NLCalibrationMgr::camTypeFromSerial(const std::string& serial, bool& hasRGB)
{
    // The qualification is needed: without it the name would resolve to this member function and
    // the call would recurse.
    return nl::camTypeFromSerial(serial, hasRGB);
}

// The new state is asked first, so it wins when both are active. With neither active, as after
// startCalibration and before a choice, the old state answers.
ICalibrationState& NLCalibrationMgr::current()
{
    return m_newState->isActive() ? *m_newState : *m_oldState;
}

// With work directory W, scanner serial S and tracker serial T the results are W/S, W/T and W/T_S.
// Without a tracker serial the last two become "W/" and "W/_S". The serials are those stored by
// the last successful initConfig.
void NLCalibrationMgr::workDirectories(std::string& scanner, std::string& tracker, std::string& pair) const
{
    const std::string& w = m_config.workDir();
    scanner = w + "/" + m_serial;
    tracker = w + "/" + m_trackerSerial;
    pair = tracker + "_" + m_serial;
}

bool NLCalibrationMgr::createCaptureFolders(const std::string& scannerDir, int camType)
{
    std::vector<std::string> folders{scannerDir + "/image", scannerDir + "/check"};
    // A laser device gets six more folders, imgD0 to imgD2 and chkD0 to chkD2, eight in total.
    if (camType == kCamTypeLaser) {
        for (int d = 0; d < 3; ++d)
            folders.push_back(scannerDir + "/laserPlane/imgD" + std::to_string(d));
        for (int d = 0; d < 3; ++d)
            folders.push_back(scannerDir + "/laserPlane/chkD" + std::to_string(d));
    }
    // Stops at the first folder that cannot be made; those made before it stay on disk.
    for (const std::string& folder : folders) {
        if (!util::makeDirectories(folder, true)) {
            m_logger->error("initConfig: cannot create the capture folder {}", folder);
            return false;
        }
    }
    return true;
}

// Resets both states, then works through the steps in a fixed order: the device type selects the
// settings, the settings supply the work directory, and the folders and recovery need that
// directory. Missing algorithm files only cause a warning, whereas an unsupported serial,
// unreadable settings or a missing capture folder end the call with failure.
int NLCalibrationMgr::initConfig(const std::string& appDir, const std::string& calibDir, const std::string& serial,
                                 CalibModelInfo modelInfo, const std::string& trackerSerial)
{
    m_oldState->resetState();
    m_newState->resetState();

    // Starts from the stored flag, so the flag keeps its value if the lookup does not write it.
    bool rgb = m_hasRGB.load();
    const int camType = camTypeFromSerial(serial, rgb);
    m_camType = camType;
    m_hasRGB = rgb;
    if (!trackerSerial.empty()) {
        bool trackerRgb = true;
        // A tracker serial counts only if it decodes to the tracker type; one of another type is
        // treated below as no tracker, and setupWorkDir then receives an empty serial.
        m_hasTracker = camTypeFromSerial(trackerSerial, trackerRgb) == kCamTypeTracker;
    } else {
        m_hasTracker = false;
    }
    // Stays false until the last step, so an initConfig that fails on the way leaves
    // startCalibration, setWorkInfo and lockedCalibration refusing to run.
    m_configured = false;
    if (camType == kCamTypeUnsupported) {
        m_logger->error("initConfig: unsupported or malformed serial {}", calibSerialForLog(serial));
        return kCalibResultFailed;
    }

    const bool tracker = m_hasTracker.load();
    if (!m_config.init(camType, calibDir, serial, std::move(modelInfo))) {
        m_logger->error("initConfig: the settings of serial {} could not be loaded", calibSerialForLog(serial));
        return kCalibResultFailed;
    }
    if (!m_config.setupWorkDir(camType, appDir, serial, tracker, tracker ? trackerSerial : std::string()))
        m_logger->warn("initConfig: the algorithm files of serial {} were not all copied", serial);
    const std::string scannerDir = m_config.workDir() + "/" + serial;
    if (!createCaptureFolders(scannerDir, camType))
        return kCalibResultFailed;
    // Must come before a new calibration uses this camparam folder, which is the same one that
    // lockedCalibration guards with its keeper.
    if (CalibResultKeeper::recover(scannerDir + "/camparam"))
        m_logger->warn("initConfig: an interrupted calibration left its results unsettled; the results before it "
                       "were put back in {}/camparam", scannerDir);

    std::string stepFolder = appDir + "/config/calibration/stepInfo";
    if (m_config.isHighResolution())
        stepFolder += "/HighResolution";
    {
        // The plans are reloaded under the mutex because getMarkConfigs and findMarkConfig read
        // them under the same one.
        std::lock_guard<std::mutex> lock(m_planMutex);
        m_plans.load(stepFolder, m_config.userDefaultMarkConfig());
    }

    m_calibDir = calibDir;
    m_serial = serial;
    m_trackerSerial = trackerSerial;
    m_configured = true;
    return kCalibResultOk;
}

// Starts both states, since the algorithm is not known until frames arrive. kCalibResultAlternate
// counts as success like kCalibResultOk. A failure of the old state ends the call before the new
// one is started; otherwise the new state's result is returned and the old one's is dropped.
int NLCalibrationMgr::startCalibration()
{
    if (!m_configured.load()) {
        m_logger->error("startCalibration before a successful initConfig");
        return kCalibResultFailed;
    }
    std::string scanner, tracker, pair;
    workDirectories(scanner, tracker, pair);
    // Clearing the decision and both active flags makes checkFrame choose again for this run.
    m_decided = false;
    m_oldState->setActive(false);
    m_newState->setActive(false);

    int r = m_oldState->startCalibration(scanner, tracker, pair);
    if (r != kCalibResultOk && r != kCalibResultAlternate) {
        m_logger->error("state startCalibration error");
        return r;
    }
    callAlgorithmCallback(m_algorithmCallback, true);
    r = m_newState->startCalibration(scanner, tracker, pair);
    if (r != kCalibResultOk && r != kCalibResultAlternate) {
        m_logger->error("new state startCalibration error");
        return r;
    }
    // The last notification is false, which matches current(): the old state is in use until
    // checkFrame decides otherwise.
    callAlgorithmCallback(m_algorithmCallback, false);
    return r;
}

int NLCalibrationMgr::setWorkInfo(int mode)
{
    if (!m_configured.load()) {
        m_logger->error("setWorkInfo before a successful initConfig");
        return kCalibResultFailed;
    }
    std::string scanner, tracker, pair;
    workDirectories(scanner, tracker, pair);
    ICalibrationState& state = current();
    // The state is marked not ready while its directories change and is marked ready again only on
    // success, so a failed change leaves it not ready.
    state.setReady(false);
    const int r = state.setWorkDir(scanner, tracker, pair, mode != 0);
    if (r != kCalibResultOk) {
        m_logger->error("state setWorkInfo error");
        return kCalibResultFailed;
    }
    state.setReady(true);
    return kCalibResultOk;
}

// Does not touch m_configured, m_decided or the serials itself, but clears the tracker flag, which
// only initConfig sets again.
void NLCalibrationMgr::resetState()
{
    m_oldState->resetState();
    m_newState->resetState();
    m_progress = nullptr;
    m_hasTracker = false;
}

int NLCalibrationMgr::getBoardCode()
{
    return current().getStateCode();
}

int NLCalibrationMgr::getTargetCircleInfo(std::vector<std::pair<int, int>>& circles)
{
    return current().getTargetCircleInfo(circles);
}

// The device type passed in is ignored in favour of the one found by initConfig. The plan is
// copied while the lock is held, so a later reload cannot change what the caller received. Without
// a plan for this kind, configs is left unchanged.
int NLCalibrationMgr::getMarkConfigs(int /*camType*/, int calibKind, CalibStepPlan& configs)
{
    std::lock_guard<std::mutex> lock(m_planMutex);
    const CalibStepPlan* plan = m_plans.findPlan(m_camType.load(), calibKind);
    if (!plan)
        return kCalibResultFailed;
    configs = *plan;
    return kCalibResultOk;
}

int NLCalibrationMgr::getCalibConfig(CalibSettings& settings)
{
    settings = m_config.settings();
    return kCalibResultOk;
}

// The lock ends with the lookup, so a caller should not hold the pointer across initConfig or
// loadNewStepConfig, which load the plans again.
const CalibMarkConfig* NLCalibrationMgr::findMarkConfig(int deviceType, int kind, int step) const
{
    std::lock_guard<std::mutex> lock(m_planMutex);
    return m_plans.findMarkConfig(deviceType, kind, step);
}

// An unset callback is skipped, and a standard exception from a listener is logged here, so it
// does not interrupt the calibration step that sent the notification.
void NLCalibrationMgr::callAlgorithmCallback(const AlgorithmCallback& callback, bool value)
{
    if (!callback)
        return;
    try {
        callback(value);
    } catch (const std::exception& e) {
        m_logger->error("algorithm callback failed: {}", e.what());
    }
}

// Activates one state without deactivating the other; startCalibration is what clears both. The
// general callback receives true for the new algorithm and false for the old.
void NLCalibrationMgr::selectAlgorithm(bool useNew)
{
    m_decided = true;
    if (useNew) {
        m_newState->setActive(true);
        callAlgorithmCallback(m_algorithmCallback, true);
        if (m_newAlgorithmCallback) {
            m_newBoardCode = 13;
            // The code is set before the callback runs, so a listener that asks for it finds it in
            // place. Without a new-algorithm callback the state's code is left alone.
            m_newState->setStateCode(13);
            callAlgorithmCallback(m_newAlgorithmCallback, true);
        }
    } else {
        m_oldState->setActive(true);
        callAlgorithmCallback(m_algorithmCallback, false);
    }
}

// Settles the algorithm if it is still open, adjusts the image scale and passes the frame to the
// chosen state. A standard exception in either part is logged and becomes kCalibResultFailed.
int NLCalibrationMgr::checkFrame(CalibImage* left, CalibImage* right, CalibImage* colour, int calibKind, int step,
                                 FrameCheckResult& result)
{
    const std::string code = managerModelCode(m_serial);
    const int camType = m_camType.load();
    try {
        // Other types are bound to the old state on each frame, without notifying the algorithm
        // callback.
        if (!isNewAlgorithmCandidate(camType, code)) {
            m_decided = true;
            m_oldState->setActive(true);
        } else if (!m_decided.load()) {
            if (codeSelectsNewAlgorithm(camType, code)) {
                selectAlgorithm(true);
            } else {
                const CalibImage& l = imageOrEmpty(left);
                const CalibImage& r = imageOrEmpty(right);
                // Both states judge the frame. If both accept it, the new one ends up in use
                // because current() asks it first; if neither does, m_decided stays false, the old
                // state checks this frame and the next frame is tried again.
                if (m_oldState->isFrameValid(l, r))
                    selectAlgorithm(false);
                if (m_newState->isFrameValid(l, r))
                    selectAlgorithm(true);
            }
        }
    } catch (const std::exception& e) {
        m_logger->error("checkFrame: choice of the algorithm failed: {}", e.what());
        return kCalibResultFailed;
    }

    // Only the left width is tested, and the right image follows it. The scale is written into the
    // caller's images, after the choice above, so isFrameValid still saw the scale they came with.
    if ((camType == 9 || camType == 10 || camType == 13) && left && left->width == 1600) {
        left->scale = 0.5f;
        if (right)
            right->scale = 0.5f;
    }
    try {
        return current().checkStepFrame(imageOrEmpty(left), imageOrEmpty(right), imageOrEmpty(colour), calibKind,
                                        step, result);
    } catch (const std::exception& e) {
        m_logger->error("checkFrame failed: {}", e.what());
        return kCalibResultFailed;
    }
}

int NLCalibrationMgr::checkTrackerFrame(CalibImage* left, CalibImage* right, CalibImage* colour, int a, int b,
                                        FrameCheckResult& result)
{
    try {
        return current().checkTrackerFrame(imageOrEmpty(left), imageOrEmpty(right), imageOrEmpty(colour), a, b,
                                           result);
    } catch (const std::exception& e) {
        m_logger->error("checkTrackerFrame failed: {}", e.what());
        return kCalibResultFailed;
    }
}

// Runs one calculation at a time on the current state, with the progress function published in
// m_progress for its duration. The function is borrowed, so the caller must keep it alive until
// the return. The mutex is not recursive: neither the call nor the progress function may enter
// another method that uses locked. A standard exception is logged and counts as false.
template <typename Call>
bool NLCalibrationMgr::locked(ProgressFunction* progress, Call&& call)
{
    std::lock_guard<std::mutex> lock(m_calcMutex);
    // An empty function would throw where the library reports progress.
    m_progress = (progress && *progress) ? progress : nullptr;
    // Clears the pointer on every way out, including exceptions. Being declared after the lock, it
    // is destroyed first, so the pointer is gone before another calculation can publish its own.
    struct ClearProgress
    {
        std::atomic<ProgressFunction*>& progress;
        ~ClearProgress() { progress = nullptr; }
    } clear{m_progress};
    try {
        return call(current());
    } catch (const std::exception& e) {
        m_logger->error("calculation failed: {}", e.what());
        return false;
    }
}

// Adds two conditions to locked: a successful initConfig, and a kept copy of the camparam results
// before the solve begins. A call that returns true has its new results accepted, and one that
// returns false has the previous ones restored. The keeper lives inside the lock, so two
// calibrations cannot keep and restore the same folder at once.
template <typename Call>
bool NLCalibrationMgr::lockedCalibration(ProgressFunction* progress, Call&& call)
{
    return locked(progress, [&](ICalibrationState& state) {
        if (!m_configured.load()) {
            m_logger->error("calibration before a successful initConfig");
            return false;
        }
        // The library replaces the results whenever its solve succeeds;
        // a calibration that does not pass must leave them as they were.
        CalibResultKeeper keeper(m_config.workDir() + "/" + m_serial + "/camparam");
        if (!keeper.isKept()) {
            m_logger->error("calibration not started: {}", keeper.error());
            return false;
        }
        const bool passed = call(state);
        if (passed)
            keeper.accept();
        else if (!keeper.restore())
            m_logger->error("the results of the failed calibration could not be replaced by the previous ones yet");
        return passed;
    });
}

int NLCalibrationMgr::calibrateScannerRGB(int imageCount, ProgressFunction* progress, double& error, bool /*crude*/)
{
    const bool ok = lockedCalibration(progress,
                                      [&](ICalibrationState& s) { return s.calibrationScannerRGB(imageCount, error); });
    return ok ? kCalibResultOk : kCalibResultFailed;
}

// The error output is not written, so the caller's variable keeps its value; only crude reaches
// the state.
int NLCalibrationMgr::calibrateScannerIR(int imageCount, ProgressFunction* progress, double& /*error*/, bool crude)
{
    const bool ok = lockedCalibration(progress,
                                      [&](ICalibrationState& s) { return s.calibrationScannerIR(imageCount, crude); });
    return ok ? kCalibResultOk : kCalibResultFailed;
}

int NLCalibrationMgr::calibrateScanner(int imageCount, ProgressFunction* progress, double& error, bool crude)
{
    const bool ok = lockedCalibration(
        progress, [&](ICalibrationState& s) { return s.calibrationSacnner(imageCount, crude, error); });
    return ok ? kCalibResultOk : kCalibResultFailed;
}

// Uses locked rather than lockedCalibration, so the camparam results are neither kept before the
// run nor restored after it.
int NLCalibrationMgr::calibrateScannerLR(int imageCount, ProgressFunction* progress)
{
    const bool ok = locked(progress, [&](ICalibrationState& s) { return s.calibrateScannerLR(imageCount); });
    return ok ? kCalibResultOk : kCalibResultFailed;
}

int NLCalibrationMgr::calibrateTracker(int a, ProgressFunction* progress)
{
    locked(progress, [&](ICalibrationState& s) { return s.calibrateTracker(a); });
    return kCalibResultFailed;
}

int NLCalibrationMgr::checkScanner(int imageCount, ProgressFunction* progress)
{
    const bool ok = locked(progress, [&](ICalibrationState& s) { return s.checkScanner(imageCount); });
    return ok ? kCalibResultOk : kCalibResultFailed;
}

namespace {

// a and b get the check's deciding figure (measured, limit) when it measured one.
void giveFigure(const ICalibrationState& s, float* a, float* b)
{
    float measured = 0.0f;
    float limit = 0.0f;
    // Both pointers are needed: with one of them null, or without a measured figure, neither
    // output is written.
    if (a && b && s.precisionFigure(measured, limit)) {
        *a = measured;
        *b = limit;
    }
}

} // namespace

int NLCalibrationMgr::checkScannerByIndexPrefix(int imageIndex, ProgressFunction* progress, float* a, float* b,
                                                const std::string& prefix)
{
    // The figure is read inside the locked call, before another calculation can replace it, and
    // also when the check did not pass. If the check throws, a and b stay unchanged.
    const bool ok = locked(progress, [&](ICalibrationState& s) {
        const bool passed = s.checkScannerByIndex(imageIndex, prefix);
        giveFigure(s, a, b);
        return passed;
    });
    return ok ? kCalibResultOk : kCalibResultFailed;
}

int NLCalibrationMgr::checkScannerByIndex(int imageIndex, ProgressFunction* progress, float* a, float* b)
{
    const bool ok = locked(progress, [&](ICalibrationState& s) {
        const bool passed = s.checkScannerByIndex(imageIndex);
        giveFigure(s, a, b);
        return passed;
    });
    return ok ? kCalibResultOk : kCalibResultFailed;
}

int NLCalibrationMgr::checkTrackerHandeye(int a, ProgressFunction* progress)
{
    locked(progress, [&](ICalibrationState& s) { return s.checkTrackerHandeye(a); });
    return kCalibResultOk;
}

// Checks the images in the check folder made by createCaptureFolders. A check that does not pass
// reports kCalibResultAlternate, not kCalibResultFailed.
int NLCalibrationMgr::checkDimension()
{
    const std::string folder = m_config.workDir() + "/" + m_serial + "/check/";
    const bool ok = locked(nullptr, [&](ICalibrationState& s) { return s.checkDimension(folder); });
    return ok ? kCalibResultOk : kCalibResultAlternate;
}

int NLCalibrationMgr::calibrateLaserPlane(const std::string& name, int imageCount, int laserDirection, int laserCount,
                                          const std::string& prefix)
{
    try {
        return current().calibrateLaserPlane(name, imageCount, laserDirection, laserCount, prefix);
    } catch (const std::exception& e) {
        m_logger->error("calibrateLaserPlane failed: {}", e.what());
        return kCalibResultFailed;
    }
}

int NLCalibrationMgr::isLaserSupported()
{
    return current().isLaserSupported();
}

int NLCalibrationMgr::checkLaserPlane(int imageIndex, int laserDirection, const void* spare,
                                      std::vector<wdalgo::calib_laser::LaserPlaneCheckResult>* result)
{
    // Stands in when the caller passes no result list, because the state needs a vector to refer
    // to; its content is then discarded.
    std::vector<wdalgo::calib_laser::LaserPlaneCheckResult> scratch;
    try {
        return current().checkLaserPlane(imageIndex, laserDirection, spare, result ? *result : scratch);
    } catch (const std::exception& e) {
        m_logger->error("checkLaserPlane failed: {}", e.what());
        return kCalibResultFailed;
    }
}

int NLCalibrationMgr::setMeasurementValues(const BoardPoints& points)
{
    // Both engines get the board's points: the run hands them over before
    // its first frame, and that frame may still choose the other algorithm,
    // which would otherwise calibrate on the nominal board.
    ICalibrationState& chosen = current();
    ICalibrationState& other = &chosen == m_oldState.get() ? *m_newState : *m_oldState;
    // A refusal here is only logged; the caller's answer comes from the state in use.
    if (other.setMeasurementValues(points) != kCalibResultOk) {
        m_logger->warn("setMeasurementValues refused by the engine not in use");
    }
    return chosen.setMeasurementValues(points);
}

bool NLCalibrationMgr::copyAlgorithmConfig(int camType, const std::string& appDir, const std::string& serial,
                                           bool useNew)
{
    return m_config.copyAlgorithmFiles(camType, appDir, serial, useNew);
}

void NLCalibrationMgr::setAlgorithmCallback(AlgorithmCallback callback)
{
    m_algorithmCallback = std::move(callback);
}

void NLCalibrationMgr::setExposureCallback(ExposureCallback callback)
{
    m_exposureCallback = std::move(callback);
}

void NLCalibrationMgr::setNewAlgorithmCallback(AlgorithmCallback callback)
{
    m_newAlgorithmCallback = std::move(callback);
}

// Picks the folder by the resolution setting, so initConfig must have loaded the settings first.
// It loads into the same m_plans that initConfig fills, under the same mutex, but always passes
// false where initConfig passes the user's mark setting.
bool NLCalibrationMgr::loadNewStepConfig(const std::string& appDir)
{
    std::string folder = appDir + "/config/calibration/stepInfo/newConfig";
    if (m_config.isHighResolution())
        folder += "/HighResolution";
    std::lock_guard<std::mutex> lock(m_planMutex);
    m_plans.load(folder, false);
    return false;
}

std::string NLCalibrationMgr::getConfigPath()
{
    return m_config.configPath();
}

int NLCalibrationMgr::isHighResolution()
{
    return m_config.isHighResolution() ? 1 : 0;
}

int NLCalibrationMgr::setFrameRotation(int rotation)
{
    m_frameRotation = rotation;
    return kCalibResultOk;
}

} // namespace nl
