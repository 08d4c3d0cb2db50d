// The calibration camera manager's device operations: the companion
// scanner's far and near camera, the light presets, the colour work
// parameters and the stream conversions between scanning and calibration.

#include "CalibrationCameraMgr.h"

#include "CalibrationCameraMgrTimings.h"
#include "CalibSharedTables.h"
#include "CalibrationScannerModel.h"

#include "CameraManager.h"
#include "LogRecord.h"
#include "Logger.h"
#include "NaloScanConfig.h"
#include "NaloScanGlobal.h"
#include "PropertyValue.h"

#include <chrono>

namespace {


// Stream groups of the device properties.
constexpr int kInfraredGroup = 0;
constexpr int kColourGroup = 1;
constexpr int kDeviceGroup = 2;

// Property types.
constexpr int kPropertyExposureBounds = 5;
constexpr int kPropertyInfraredSetting = 12;
// Used with two groups: the device group takes the light number first, while the infrared group is
// written as {0, command, level}.
constexpr int kPropertyLight = 15;
constexpr int kPropertyWorkMode = 17;
constexpr int kPropertyFarNear = 22;
constexpr int kPropertyFrameSize = 23;
constexpr int kPropertyLaserSetting = 34;
constexpr int kPropertyLaserMode = 35;

// Lights and their commands (property 15: light, command[, level]).
constexpr int kFillLight = 0;
constexpr int kRgbLed = 1;
constexpr int kLaser = 2;
constexpr int kLightCommandOn = 2;
constexpr int kLightCommandOff = 3;
constexpr int kLightCommandLevel = 4;

// Device type codes the stream conversions tell apart.

constexpr int kFarCamera = 0;
constexpr int kNearCamera = 1;
constexpr int kSwitching = 2;
constexpr int kStateUnknown = -1;  // the state could not be read

// Passed as the exposure wherever no exposure value is computed.
constexpr float kAutoExposure = -10.0f;

// Shared by openLedIr and restoreScanLights, so the types whose lights the entry changes here are
// the ones the exit restores. Types 6, 14 and 16 are outside the set; 16 has its own branch in
// openLedIr.
bool hasFillLightPresets(int deviceType)
{
    return deviceType == 5 || (deviceType >= 7 && deviceType <= 13) || deviceType == 15;
}

} // namespace

// ---- device property writes ----

std::int32_t CalibrationCameraMgr::writeProperty(int group, int type, const nl::PropertyValue& value)
{
    CameraManager* cam = camera();
    // A missing camera gives -1, which callers see as a failed write because they test for
    // anything but 0.
    return cam ? cam->setProperty(group, type, value, kScanner) : -1;
}

std::int32_t CalibrationCameraMgr::writeInts(int group, int type, std::initializer_list<std::int32_t> words)
{
    nl::PropertyValue value;
    std::size_t offset = 0;
    // Each word takes the next four bytes: {2, 4, 120} puts 2 at offset 0, 4 at offset 4 and 120
    // at offset 8. The rest of the record stays zero.
    for (std::int32_t word : words) {
        value.setInt32(offset, word);
        offset += 4;
    }
    return writeProperty(group, type, value);
}

// ---- far and near camera ----

int CalibrationCameraMgr::queryCameraState()
{
    CameraManager* cam = camera();
    nl::PropertyValue value;
    // A read that fails (the scanner gone) is no state: read as 0 it said
    // "the far camera", and the far-camera page went on with a scanner that
    // had been unplugged.
    if (!cam || cam->getProperty(kDeviceGroup, kPropertyFarNear, value, kScanner) != 0) {
        return kStateUnknown;
    }
    return value.int32Value();
}

bool CalibrationCameraMgr::switchToFarCamera()
{
    return switchCamera(kFarCamera);
}

bool CalibrationCameraMgr::switchCamera(int target)
{
    CameraManager* cam = camera();
    return cam && cam->switchFarNear(target);
}

// The state is tested before the exit flag and the limit, so a condition already met succeeds even
// after a cancel. err is written only on failure.
template <typename Done>
bool CalibrationCameraMgr::waitCameraState(Done done, int& err)
{
    const CalibrationCameraMgrTimings timings = CalibrationCameraMgrTimings::current();
    // The steady clock keeps the limit independent of changes to the system time.
    const auto start = std::chrono::steady_clock::now();
    while (!done(queryCameraState())) {
        if (exitFlag.load()) {
            err = InitUserExit;
            return false;
        }
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        // The limit is checked between polls, so the wait can overrun it by about one poll. With a
        // limit of 1000 ms and a poll of 300 ms, the checks near 0, 300, 600 and 900 ms go on and
        // the one near 1200 ms fails.
        if (waited.count() > timings.cameraStateLimitMs) {
            err = InitCameraParamError;
            return false;
        }
        pause(timings.cameraStatePollMs);
    }
    return true;
}

bool CalibrationCameraMgr::convertQuendaFarNearState(int deviceType, int& err)
{
    // Other types have no camera to select: they succeed without any device access, and err keeps
    // its value.
    if (deviceType != 10 && deviceType != 11) {
        return true;
    }
    // An unreadable state (-1) also ends this wait, as it is not 2. It then matches neither
    // target, so the switch below is still requested.
    if (!waitCameraState([](int state) { return state != kSwitching; }, err)) {
        return false;
    }
    const int target = deviceType == CalibSharedTables::kCompanionNearType ? kNearCamera : kFarCamera;
    // The state is read again after the wait; a camera already selected needs no request and no
    // second wait.
    if (queryCameraState() == target) {
        return true;
    }
    logger->info("CalibrationCameraMgr::convertQuendaFarNearState: {}", target);
    if (!switchCamera(target)) {
        logger->error("error: CalibrationCameraMgr::convertQuendaFarNearState: {}", target);
        err = InitCameraParamError;
        return false;
    }
    // An accepted request does not mean the change is done. Both -1 and 2 differ from the target
    // here, so they keep the wait going until the target is read, the user cancels or the limit
    // passes.
    return waitCameraState([target](int state) { return state == target; }, err);
}

// ---- presets ----

void CalibrationCameraMgr::laserOn()
{
    const int ms = CalibrationCameraMgrTimings::current().lightPauseMs;
    writeInts(kDeviceGroup, kPropertyLight, {kLaser, kLightCommandOn});
    // The laser gets time to come on before its level is written, and the second pause lets the
    // level settle before the caller goes on.
    pause(ms);
    writeInts(kInfraredGroup, kPropertyLight, {0, kLightCommandLevel, 100});
    pause(ms);
}

void CalibrationCameraMgr::laserOff()
{
    writeInts(kDeviceGroup, kPropertyLight, {kLaser, kLightCommandOff});
    // The level drops to 1 as well, so a later laserOn has to write its 100 again. openLedIr uses
    // this method for type 16.
    writeInts(kInfraredGroup, kPropertyLight, {0, kLightCommandLevel, 1});
    pause(CalibrationCameraMgrTimings::current().lightPauseMs);
}

void CalibrationCameraMgr::setStreamWorkPram(int deviceType, bool hasRgb)
{
    CameraManager* cam = camera();
    if (!cam) {
        return;
    }
    // These defaults, no automatic exposure and the value -10, stay in force without a colour
    // camera, for types outside 1 to 15 and for types 3 and 6.
    float exposure = kAutoExposure;
    bool automatic = false;
    nl::PropertyValue bounds;
    cam->getProperty(kColourGroup, kPropertyExposureBounds, bounds, kScanner);
    // A failed read leaves the record zeroed, so the lower bound becomes 0 and the setting is used
    // as it is.
    const float lower = bounds.floatAt(0);

    if (hasRgb && deviceType >= 1 && deviceType <= 15) {
        if (deviceType == 1 || deviceType == 2 || deviceType == 14) {
            automatic = true;
        } else if (deviceType != 3 && deviceType != 6) {
            const int rgbExposure = model ? model->settingsSnapshot().rgbExposure : 0;
            // The setting is an offset above the device's lower bound: a setting of 20 with a
            // bound of 100 gives 120. Without a model the offset is 0 and the bound itself is
            // used.
            exposure = static_cast<float>(rgbExposure) + lower;
        }
    }
    cam->setStreamWorkParam(kColourGroup, automatic, exposure, 1.0f, 20000.0f, 5000.0f);
    logger->info("calibration setStreamWorkPram, rgbAutoExposure = {}, rgbExposureValue = {}", automatic, exposure);
}

bool CalibrationCameraMgr::openLedIr(int deviceType)
{
    const int ms = CalibrationCameraMgrTimings::current().lightPauseMs;
    std::int32_t result = 0;
    if (hasFillLightPresets(deviceType)) {
        result = writeInts(kDeviceGroup, kPropertyLight, {kFillLight, 0});
        writeInts(kDeviceGroup, kPropertyLight, {kLaser, kLightCommandOff});
        pause(ms);
    } else if (deviceType == 16) {
        writeInts(kDeviceGroup, kPropertyLight, {kFillLight, 1});
        laserOff();
        std::string serial;
        connectedRecordSerial(serial);
        // The length test comes first because compare throws when its start lies beyond the end. A
        // 16-character serial ending in "3L1" gets level 10; an unreadable record leaves the
        // serial empty and gives 120.
        const bool lowLevel = !serial.empty()
            && (NaloScanConfig::isListedSerial(QString::fromStdString(serial))
                || (serial.size() >= 16 && serial.compare(13, 3, "3L1") == 0));
        writeInts(kDeviceGroup, kPropertyLight, {kLaser, kLightCommandLevel, lowLevel ? 10 : 120});
        writeProperty(kInfraredGroup, kPropertyInfraredSetting, nl::PropertyValue::fromFloat(16000.0f));
        pause(ms);
        nl::PropertyValue mode;
        // This property is written as a single byte, not a 32-bit word. convertToScanStream writes
        // 0 to the same byte when calibration ends.
        mode.setByte(0, 1);
        writeProperty(kInfraredGroup, kPropertyLaserMode, mode);
        // {0, 50} and a zero byte after them (the record is zeroed).
        writeInts(kInfraredGroup, kPropertyLaserSetting, {0, 50});
        pause(ms);
    }

    if (hasRgbLed()) {
        result = writeInts(kDeviceGroup, kPropertyLight, {kRgbLed, 0});
        NL_INFO << "CalibrationCameraMgr set rgb led: " << 0 << " " << (result == 0 ? "success" : "failed");
    }
    return result == 0;
}

bool CalibrationCameraMgr::hasRgbLed()
{
    std::string serial;
    if (!connectedRecordSerial(serial)) {
        return false;
    }
    // Looks the type up from the device record itself, so callers need not pass it. Type 13 always
    // has the light, while the companion types have it only in the later batch.
    const int type = deviceTypeOf(serial);
    if (type == 13) {
        return true;
    }
    if (type == CalibSharedTables::kCompanionNearType || type == CalibSharedTables::kCompanionFarType) {
        const QString text = QString::fromStdString(serial);
        return NaloScanGlobal::isLaterBatchDevice(text, NaloScanGlobal::deviceSubTypeFromSerial(text));
    }
    return false;
}

void CalibrationCameraMgr::restoreScanLights(int deviceType)
{
    const int ms = CalibrationCameraMgrTimings::current().lightPauseMs;
    if (hasFillLightPresets(deviceType)) {
        // The stream is paused before the lights change. The stream conversion follows as a
        // separate call in exitCalibCamera.
        if (CameraManager* cam = camera()) {
            cam->pauseStream(true, kScanner);
        }
        writeInts(kDeviceGroup, kPropertyLight, {kFillLight, 1});
        pause(ms);
        writeInts(kDeviceGroup, kPropertyLight, {kLaser, kLightCommandOn});
        pause(ms);
        // Level 48 is written after the laser is on and has had its pause, and only when the model
        // reports the near property as applied.
        if (model && model->isNearPropertyApplied()) {
            writeInts(kInfraredGroup, kPropertyLight, {0, kLightCommandLevel, 48});
        }
    }
    // With the scanner gone there is no device record, so this is false and the write and its
    // pause are skipped.
    if (hasRgbLed()) {
        writeInts(kDeviceGroup, kPropertyLight, {kRgbLed, kLightCommandOff});
        pause(ms);
    }
}

// ---- stream conversions ----

int CalibrationCameraMgr::convertToCalibStream(ScanStreamObserver* receiver)
{
    CameraManager* cam = camera();
    std::string serial;
    if (!cam || !connectedRecordSerial(serial)) {
        return 2;
    }
    const int code = NaloScanGlobal::deviceTypeFromSerial(QString::fromStdString(serial));
    // One snapshot supplies both width and height, so they belong to the same settings. Without a
    // model the default values are used.
    const nl::CalibConfigValues settings = model ? model->settingsSnapshot() : nl::CalibConfigValues();

    // Two routes: these scanners start a new stream with the frame size in the call, while the
    // others pause the running stream, change its properties and resume it. The raw code is
    // compared, so the near-camera flag plays no part.
    if (code == CalibSharedTables::kCompanionCode || code == kLaserScannerCode) {
        if (code == CalibSharedTables::kCompanionCode) {
            if (cam->stopStream(kScanner) != 0) {
                return 2;
            }
            logger->info("Calibration quenda stop stream finished.");
        }
        // Set before the stream starts so that the first frames already have a receiver. With a
        // camera present, each route of convertToScanStream takes it away again.
        cam->setCalibFrameReceiver(receiver);
        if (cam->startStream(CalibrationStream, false, true, true, kAutoExposure, kScanner, settings.frameWidth,
                             settings.frameHeight)
            != 0) {
            return 4;
        }
        logger->info("Calibration quenda startStream  finished.");
    } else {
        if (cam->pauseStream(true, kScanner) != 0) {
            return 2;
        }
        logger->info("[calibration] pauseStream finished.");
        nl::PropertyValue mode;
        cam->getProperty(kInfraredGroup, kPropertyWorkMode, mode, kScanner);
        // Mode 1 is written only when the scanner is not in it yet. A failed read counts as 0 and
        // so leads to the write; if that fails too, the result is 3.
        if (mode.int32Value() != 1 && writeInts(kInfraredGroup, kPropertyWorkMode, {1}) != 0) {
            return 3;
        }
        // resumeStream takes no size, so the frame size has to be written as a property while the
        // stream is paused.
        writeInts(kInfraredGroup, kPropertyFrameSize, {settings.frameWidth, settings.frameHeight});
        cam->setCalibFrameReceiver(receiver);
        if (cam->resumeStream(CalibrationStream, kScanner) != 0) {
            return 4;
        }
        logger->info("[calibration] resumeStream finished.");
    }
    NL_INFO << "[calibration] convert to calibration stream";
    return 0;
}

int CalibrationCameraMgr::convertToScanStream(bool keepDevice, bool restartNeeded)
{
    CameraManager* cam = camera();
    if (!cam) {
        return -1;
    }
    const CalibrationCameraMgrTimings timings = CalibrationCameraMgrTimings::current();
    int fullWidth = 0;
    int fullHeight = 0;
    cam->getFullFrameSize(&fullWidth, &fullHeight);
    // Without a device record (the scanner went) the last branch runs: it
    // ends the hand-over and writes what a gone device ignores.
    std::string serial;
    const int code = connectedRecordSerial(serial) ? NaloScanGlobal::deviceTypeFromSerial(QString::fromStdString(serial))
                                                   : 0;

    if (code == CalibSharedTables::kCompanionCode) {
        // Cleared before the stop and restart, so none of the returns below can leave the receiver
        // set.
        cam->setCalibFrameReceiver(nullptr);
        // A kept device, or one about to be restarted with new parameters, does not get its stream
        // stopped and started here.
        if (!keepDevice && !restartNeeded) {
            pause(timings.streamStopPauseMs);
            const int stopped = cam->stopStream(kScanner);
            // Device failures are returned with the device's own code, unlike the 2 to 4 of
            // convertToCalibStream.
            if (stopped != 0) {
                return stopped;
            }
            logger->info("Calibration quenda stop stream finished.");
            pause(timings.streamRestartPauseMs);
            const int started =
                cam->startStream(ScanningStream, false, true, true, kAutoExposure, kScanner, fullWidth, fullHeight);
            if (started != 0) {
                return started;
            }
        }
    } else if (code == kLaserScannerCode) {
        nl::PropertyValue mode;
        // Takes back the byte openLedIr set to 1. The light writes that follow are needed because
        // type 16 is not among the presets of restoreScanLights.
        mode.setByte(0, 0);
        writeProperty(kInfraredGroup, kPropertyLaserMode, mode);
        pause(timings.lightPauseMs);
        writeInts(kDeviceGroup, kPropertyLight, {kFillLight, 1});
        writeInts(kDeviceGroup, kPropertyLight, {kLaser, kLightCommandOn});
        pause(timings.lightPauseMs);
        const int stopped = cam->stopStream(kScanner);
        if (stopped != 0) {
            // The hand-over ends also when the stop failed: the receiver
            // (the run model) does not outlive the calibration window.
            cam->setCalibFrameReceiver(nullptr);
            return stopped;
        }
        pause(timings.lightPauseMs);
        // On success the receiver stays set until the stream has stopped and the pause has passed.
        // This branch does not start a scanning stream.
        cam->setCalibFrameReceiver(nullptr);
        logger->info("Calibration DEVICE_TYPE_TOVANI stop stream finished.");
    } else {
        cam->setCalibFrameReceiver(nullptr);
        // These three codes get the full frame size back, replacing the calibration size written
        // on entry. For other codes in this branch the size is not written.
        if (code == 0xc0000 || code == 0xd0000 || code == 0xf0000) {
            writeInts(kInfraredGroup, kPropertyFrameSize, {fullWidth, fullHeight});
        }
        // Undoes the mode 1 set on entry. The pause gives the scanner time to change mode before
        // the infrared stream returns to automatic exposure.
        writeInts(kInfraredGroup, kPropertyWorkMode, {0});
        pause(timings.scanModePauseMs);
        cam->setStreamWorkParam(kInfraredGroup, true, kAutoExposure, 1.0f, 7000.0f, 5000.0f);
    }
    NL_INFO << "[calibration] convert to scan stream";
    return 0;
}
