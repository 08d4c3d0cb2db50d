#pragma once

#include "ICalibrationDevice.h"

#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class CalibrationScannerModel;
class CameraManager;
class ScanStreamObserver;

namespace nl {
class Logger;
struct PropertyValue;
} // namespace nl

// Result of a calibration entry (calibInitFinish), with the step code
// beside it.
enum CalibCameraInitErrorType : int
{
    InitSuccess = 0,
    InitDeviceError = 1,
    InitModelError = 2,
    InitCameraParamError = 3,
    InitUserExit = 4,
};

// The one object of the process that switches the connected scanner between
// scanning and calibration streaming: entering calibration it selects the
// companion scanner's camera, initialises the run model (which backs up the
// unit's parameter files through this object), sets the accuracy mode,
// converts the stream to calibration frames for the run model, sets the
// colour stream's work parameters and the lights; leaving it restores the
// lights, converts the stream back and restarts the scanner when new
// parameters were written to it. It also offers the laser presets, the far
// and near camera of the companion scanner, the unit's last calibration date
// and the backup and write-back of the unit's parameter files.
//
// Threads: entry and exit run on worker threads (never the GUI thread) and
// emit their signals there; the pages connect them queued. The manager holds
// no lock: the pages never run two entries or exits at once. The exit flag
// is the only state another thread changes while an entry runs.
class CalibrationCameraMgr : public QObject, public ICalibrationDevice
{
    Q_OBJECT

public:
    // Creates the object when none exists (a later call keeps the first
    // object and its model) and makes it the model's calibration device.
    // camera: the device layer to use; null takes appctx::cameraManager().
    static CalibrationCameraMgr* createInstance(CalibrationScannerModel* model, QObject* parent = nullptr,
                                                CameraManager* camera = nullptr);
    // Deletes the object when it exists; the model loses its calibration
    // device.
    static void destroyInstance();
    static CalibrationCameraMgr* instance();

    CalibrationCameraMgr(const CalibrationCameraMgr&) = delete;
    CalibrationCameraMgr& operator=(const CalibrationCameraMgr&) = delete;

    // ---- entry and exit (worker threads) ----

    // Enters calibration mode with receiver as the calibration frame
    // receiver; ends with calibInitFinish. The exit flag is not cleared
    // here: the caller clears it before it starts the entry's thread, so a
    // cancel pressed meanwhile is kept.
    void initCalibCamera(ScanStreamObserver* receiver);
    // Leaves calibration mode; ends with calibExitFinish, or with a restart
    // of the scanner when new parameters were written to it and keepDevice
    // is false.
    void exitCalibCamera(bool keepDevice);
    // Asks a running entry to stop at its next test point.
    void setExitFlag();
    void clearExitFlag();
    bool isExitFlagSet() const { return exitFlag.load(); }

    // ---- far and near camera of the companion scanner ----

    // 0 far, 1 near, 2 switching; -1 when the state cannot be read (no scanner).
    int queryCameraState();
    bool switchToFarCamera();
    // target 0 far, 1 near; true when the device took the request.
    bool switchCamera(int target);
    // For the companion scanner's cameras (device types 10 and 11): waits
    // out a running change, then selects the camera of the device type and
    // waits for it. False with err 3 (switch refused or a wait over the
    // limit) or 4 (exit flag).
    bool convertQuendaFarNearState(int deviceType, int& err);

    // ---- presets and device operations ----

    void laserOn() override;
    void laserOff() override;
    // Day, month and year of the unit's last calibration as read at the
    // last successful entry; 0 when it is unknown.
    int lastCalibDay() const;
    int lastCalibMonth() const;
    int lastCalibYear() const;
    void setStreamWorkPram(int deviceType, bool hasRgb);
    bool openLedIr(int deviceType);
    bool hasRgbLed();
    // 0, or 2 (stop/pause failed), 3 (work mode not written), 4 (stream not
    // started/resumed).
    int convertToCalibStream(ScanStreamObserver* receiver);
    void restoreScanLights(int deviceType);
    int convertToScanStream(bool keepDevice, bool restartNeeded);

    // ---- parameter backup and write-back ----

    // Copies the unit's parameter files into <work>/<unit>/currentparam and,
    // the first time, into <work>/<unit>/camparam. A file the unit does not
    // deliver whole is skipped (logged), never stored empty.
    void backupDeviceParams() override;
    // The same for the unit folder below root (the run model's work folder
    // and unit folder are what the form above passes).
    void backupDeviceParams(const QString& root, const QString& unitFolder);
    // Uploads <root>/<unitFolder>/camparam to the unit; true only when every
    // file reads back from the unit equal to what was uploaded.
    bool writeBackDeviceParams(const QString& root, const QString& unitFolder) override;
    // Copies the files and sub-folders of from into to (to exists); an
    // existing target file stays as it is.
    static void copyDirectory(const QString& from, const QString& to);

    // The largest parameter file the unit's file read delivers whole.
    static constexpr int kDeviceFileLimit = 102400;

signals:
    void calibInitFinish(CalibCameraInitErrorType type, int code);
    void calibExitFinish();

private:
    // The device index of the scanner, and the device type code of the
    // laser scanner.
    static constexpr int kScanner = 0;
    static constexpr int kLaserScannerCode = 0x200000;

    CalibrationCameraMgr(CalibrationScannerModel* model, CameraManager* camera, QObject* parent);
    ~CalibrationCameraMgr() override;

    CameraManager* camera() const;
    // The device type of the serial with the model's near-camera flag.
    int deviceTypeOf(const std::string& serial) const;
    // The connected scanner's serial from its device record; false without one.
    bool connectedRecordSerial(std::string& serial) const;
    void finishInit(CalibCameraInitErrorType type, int code);
    // Polls the camera state until done(state); err 4 on the exit flag, 3
    // past the limit.
    template <typename Done>
    bool waitCameraState(Done done, int& err);

    // Device property writes on the scanner.
    std::int32_t writeProperty(int group, int type, const nl::PropertyValue& value);
    std::int32_t writeInts(int group, int type, std::initializer_list<std::int32_t> words);
    static void pause(int ms);

    // Parameter files of a unit folder: the nine- or six-name list, with the
    // laser scanner's extra file.
    static std::vector<std::string> paramFilesOf(const QString& unitFolder);
    // <root>/<unitFolder> when unitFolder is a valid calibration serial;
    // empty otherwise.
    std::string unitPath(const std::string& root, const QString& unitFolder) const;

    std::shared_ptr<nl::Logger> logger;
    std::atomic<bool> exitFlag{false};
    CalibrationScannerModel* model = nullptr;
    CameraManager* cameraOverride = nullptr;
};

Q_DECLARE_METATYPE(CalibCameraInitErrorType)
