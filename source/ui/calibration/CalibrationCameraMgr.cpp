// The calibration camera manager: the singleton, the entry into calibration
// mode and the exit from it.

#include "CalibrationCameraMgr.h"

#include "CalibSharedTables.h"
#include "CalibrationScannerModel.h"

#include "AppContext.h"
#include "CameraManager.h"
#include "Logger.h"
#include "NaloScanGlobal.h"
#include "PropertyValue.h"
#include "ScannerInfo.h"

#include <QDateTime>

#include <chrono>
#include <exception>
#include <mutex>
#include <thread>

namespace {

// Keeps one manager object behind a mutex-guarded slot and drives the scanner into calibration and
// back. The entry is a chain of steps, each needing the ones before it: identify the scanner,
// select its camera, initialise the model, set parameters, convert the stream, set the lights. A
// step that fails reports a result through finishInit and ends the chain. The exit restores the
// lights first, then converts the stream, and ends with a signal or a scanner restart. A
// successful entry also stores the calibration time that the day, month and year getters read.
constexpr int kUnsupportedType = 17;
constexpr int kLaserScannerType = 16;

std::mutex& instanceMutex()
{
    // A function-local static is built on first use, thread-safe by the language, so the lock
    // works whatever the start-up order of other statics.
    static std::mutex mutex;
    return mutex;
}

// Returns a reference so that callers can replace the pointer as well as read it. Hold
// instanceMutex() around each use.
CalibrationCameraMgr*& instanceSlot()
{
    static CalibrationCameraMgr* object = nullptr;
    return object;
}

} // namespace

// ---- singleton ----

CalibrationCameraMgr::CalibrationCameraMgr(CalibrationScannerModel* runModel, CameraManager* camera,
                                           QObject* parent)
    : QObject(parent)
    , logger(nl::Logger::get("CalibrationCameraMgr"))
    , model(runModel)
    , cameraOverride(camera)
{
    // The entry's result crosses threads queued.
    qRegisterMetaType<CalibCameraInitErrorType>("CalibCameraInitErrorType");
}

CalibrationCameraMgr::~CalibrationCameraMgr()
{
    {
        // Deleted as a Qt child: the singleton forgets it too.
        std::lock_guard<std::mutex> lock(instanceMutex());
        // After destroyInstance the slot is already empty or holds a newer object, so the
        // comparison keeps this destructor from clearing a slot that is not its own.
        if (instanceSlot() == this) {
            instanceSlot() = nullptr;
        }
    }
    // Detaches only while the model still points here, so a device set later stays. The model is
    // dereferenced, so it must outlive this object.
    if (model && model->calibrationDevice() == this) {
        model->setCalibrationDevice(nullptr);
    }
}

CalibrationCameraMgr* CalibrationCameraMgr::createInstance(CalibrationScannerModel* model, QObject* parent,
                                                           CameraManager* camera)
{
    // The lock is held through construction and setCalibrationDevice. The mutex is not recursive,
    // so neither may call back into instance() or createInstance().
    std::lock_guard<std::mutex> lock(instanceMutex());
    if (!instanceSlot()) {
        instanceSlot() = new CalibrationCameraMgr(model, camera, parent);
        if (model) {
            model->setCalibrationDevice(instanceSlot());
        }
    }
    return instanceSlot();
}

void CalibrationCameraMgr::destroyInstance()
{
    CalibrationCameraMgr* object = nullptr;
    {
        std::lock_guard<std::mutex> lock(instanceMutex());
        // The pointer is taken out under the lock and deleted after its release, because the
        // destructor locks the same mutex and would deadlock. A second call swaps out null, and
        // deleting null does nothing.
        std::swap(object, instanceSlot());
    }
    delete object;
}

CalibrationCameraMgr* CalibrationCameraMgr::instance()
{
    // The lock covers reading the pointer, not its later use: callers must not use the result
    // while another thread may destroy the object.
    std::lock_guard<std::mutex> lock(instanceMutex());
    return instanceSlot();
}

CameraManager* CalibrationCameraMgr::camera() const
{
    return cameraOverride ? cameraOverride : appctx::cameraManager();
}

int CalibrationCameraMgr::deviceTypeOf(const std::string& serial) const
{
    // The serial gives a device type code, and the code with the near-camera flag gives the small
    // type number that the steps compare. Without a model the flag counts as false.
    const int code = NaloScanGlobal::deviceTypeFromSerial(QString::fromStdString(serial));
    return CalibSharedTables::calibDeviceTypeFromCode(code, model && model->isNearCamera());
}

bool CalibrationCameraMgr::connectedRecordSerial(std::string& serial) const
{
    CameraManager* cam = camera();
    nl::ScannerInfo info;
    // On failure serial keeps the caller's value; openLedIr relies on this to see an empty string.
    if (!cam || !cam->getOnlineDeviceInfo(info, kScanner)) {
        return false;
    }
    serial = nl::ScannerInfo::text(info.serial);
    return true;
}

void CalibrationCameraMgr::setExitFlag()
{
    // The flag stays set until clearExitFlag, so an entry started without clearing it stops at its
    // first test point.
    exitFlag.store(true);
}

void CalibrationCameraMgr::clearExitFlag()
{
    exitFlag.store(false);
}

// ---- entry ----

void CalibrationCameraMgr::finishInit(CalibCameraInitErrorType type, int code)
{
    emit calibInitFinish(type, code);
}

// Type and code must be read together, since codes repeat: 5 with InitUserExit means a cancel
// after the stream conversion, but a failed camera selection also reports 5.
void CalibrationCameraMgr::initCalibCamera(ScanStreamObserver* receiver)
{
    try {
        CameraManager* cam = camera();
        std::string serial;
        if (!cam || !connectedRecordSerial(serial)) {
            finishInit(InitDeviceError, 0);
            return;
        }
        const int type = deviceTypeOf(serial);
        if (type == kUnsupportedType) {
            finishInit(InitDeviceError, 1);
            return;
        }

        int err = 0;
        // err uses the numbers of the result enum, which makes the cast below valid: a cancel
        // during the wait sets 4, reported as InitUserExit with code 5.
        if (!convertQuendaFarNearState(type, err)) {
            logger->info("[calibration initCalibCamera] convert quenda far near state failed.");
            finishInit(static_cast<CalibCameraInitErrorType>(err), 5);
            return;
        }

        // The model's initialisation also backs the unit's parameters up.
        if (!model || !model->init()) {
            logger->info("[calibration initCalibCamera] model init failed.");
            finishInit(InitModelError, -1);
            return;
        }

        if (type != kLaserScannerType) {
            setStreamWorkPram(type, CalibSharedTables::hasRgbCamera(QString::fromStdString(serial)));
        }

        // A failed read leaves the zeroed value: not the accuracy mode.
        nl::PropertyValue accuracy;
        cam->getProperty(0, 4, accuracy, kScanner);
        if (accuracy.int32Value() != 1 && (type == 8 || type == 9 || type == 13)) {
            if (writeInts(2, 4, {1}) != 0) {
                logger->info("[calibration initCalibCamera] set accuracy mode failed.");
                finishInit(InitCameraParamError, 9);
                return;
            }
        }

        // The conversion's own codes 2, 3 and 4 are passed on unchanged as the step code.
        const int streamCode = convertToCalibStream(receiver);
        if (streamCode != 0) {
            logger->info("[calibration initCalibCamera] convert work stream calib failed,errCode:{}", streamCode);
            finishInit(InitCameraParamError, streamCode);
            return;
        }
        // The scanner already streams calibration frames here. Returning does not undo that;
        // converting back is the work of exitCalibCamera.
        if (exitFlag.load()) {
            logger->info("[calibration initCalibCamera] user exit.");
            finishInit(InitUserExit, 5);
            return;
        }

        nl::PropertyValue exposure;
        // The value is only logged, but a failed read still ends the entry, with code 6.
        if (cam->getProperty(1, 0, exposure, kScanner) != 0) {
            logger->info("[calibration initCalibCamera] get rgb exposure failed.");
            finishInit(InitCameraParamError, 6);
            return;
        }
        logger->info("[calibration initCalibCamera] get exposure, exposureValue = {}", exposure.floatValue());

        if (!openLedIr(type)) {
            logger->info("[calibration initCalibCamera] openLED_IR failed.");
            finishInit(InitCameraParamError, 7);
            return;
        }
        // Last test point: a cancel that arrives after this check does not stop the entry, which
        // ends as a success.
        if (exitFlag.load()) {
            logger->info("[calibration initCalibCamera] user exit.");
            finishInit(InitUserExit, 8);
            return;
        }

        const QString text = cam->readCalibrationTime();
        // Stored before the success signal so that receivers can already read the new date. Text
        // that does not fit the format gives an invalid time, which the getters turn into 0.
        CalibSharedTables::setLastCalibrationTime(QDateTime::fromString(text, QStringLiteral("yyyyMMddhhmmss")));
        finishInit(InitSuccess, -1);
    } catch (const std::exception& e) {
        // The dialog waits for a result: an unexpected failure ends the
        // entry as a failed device set-up.
        logger->error("[calibration initCalibCamera] failed: {}", e.what());
        finishInit(InitCameraParamError, -1);
    }
}

// ---- exit ----

void CalibrationCameraMgr::exitCalibCamera(bool keepDevice)
{
    CameraManager* cam = camera();
    try {
        const int type = deviceTypeOf(cam ? cam->getConnectedSerial(kScanner) : std::string());
        restoreScanLights(type);
        // Read once, before the conversion, so that the conversion and the restart decision below
        // use the same answer.
        const bool restartNeeded = model && model->getStepOption();
        convertToScanStream(keepDevice, restartNeeded);
        if (restartNeeded && !keepDevice && cam) {
            // The scanner comes back with the parameters written to it; the
            // device layer reports the restart.
            logger->info("[calibration CalibScannerConnectSet::enter] device reboot SCANNER!");
            cam->restartDevice(kScanner);
            return;
        }
    } catch (const std::exception& e) {
        logger->error("[calibration exitCalibCamera] failed: {}", e.what());
    }
    // Also reached after a caught exception or a failed conversion, whose return value is not
    // tested, so the waiting side still learns that the exit ended.
    emit calibExitFinish();
}

// ---- last calibration date ----

int CalibrationCameraMgr::lastCalibDay() const
{
    const QDateTime time = CalibSharedTables::lastCalibrationTime();
    return time.isValid() ? time.date().day() : 0;
}

int CalibrationCameraMgr::lastCalibMonth() const
{
    const QDateTime time = CalibSharedTables::lastCalibrationTime();
    return time.isValid() ? time.date().month() : 0;
}

int CalibrationCameraMgr::lastCalibYear() const
{
    const QDateTime time = CalibSharedTables::lastCalibrationTime();
    return time.isValid() ? time.date().year() : 0;
}

void CalibrationCameraMgr::pause(int ms)
{
    // Zero or negative times skip the sleep. Otherwise the calling thread blocks.
    if (ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}
