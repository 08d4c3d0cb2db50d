#pragma once

#include "CalibCheckImageDefinition.h"
#include "CalibFrameImages.h"

#include "CalibMarkConfig.h"
#include "CalibSettings.h"
#include "FrameCheckResult.h"
#include "ICalibrationMgr.h"
#include "ScanStreamObserver.h"

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QThread>

#include <array>
#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <string>
#include <vector>

namespace nl {
class Logger;

// Calibration type of a run: 0 none, 1 accuracy check (frames under
// "check"), 2 crude calibration (the pre-pose plan, frames under "image"),
// 3 calibration (frames under "image").
enum CalibType : int
{
    CalibTypeNone = 0,
    CalibTypeCheck = 1,
    CalibTypeCrude = 2,
    CalibTypeCalibration = 3,
};
} // namespace nl

class CameraManager;
class ICalibrationDevice;
class QrCodeReader;

namespace wdalgo {
namespace calibrationqr {
class CalibrationQR;
} // namespace calibrationqr
} // namespace wdalgo

// The figure a precision check was judged by: the error measured and the
// limit it had to stay below (limit 0: the check measured nothing), in
// pixels (the cameras' check) or millimetres (the laser planes' check).
struct CalibCheckFigure
{
    float measured = 0.0f;
    float limit = 0.0f;
    bool millimetres = false;
};

// The model of one calibration run of the connected scanner: the
// calibration manager, the scanner's step plans, the position of the run in
// them, the captures kept for the current pose and the thread that writes
// them. The calibration window creates it (shared pointer) and hands it to
// its pages, which call it on the GUI thread and follow its signals. It is
// also the calibration frame receiver: the camera manager calls the
// ScanStreamObserver operations on its delivery threads.
//
// Threads: the GUI thread (every page call), the model's own thread (an
// event loop; the object lives there), the camera manager's delivery
// threads (frame callbacks, board QR reading), the calibration task
// (calibExec, std::async), the check and save threads (checkExec,
// saveThread) and the check-frame saver. uninit and the destructor wait for
// every one of them.
class CalibrationScannerModel : public QThread, public ScanStreamObserver
{
    Q_OBJECT

public:
    // One capture of a pose: its images, check value and mark points.
    struct CaptureRecord
    {
        CalibFrameImages images;
        float value = 0.0f;
        std::vector<nl::FrameCheckResult::Vector3> points;
    };

    // manager: the calibration manager to use; null makes the real one
    // (nl::NLCalibrationMgr::create). Tests hand a fake.
    explicit CalibrationScannerModel(QObject* parent = nullptr,
                                     std::shared_ptr<nl::ICalibrationMgr> manager = nullptr);
    // Quits the model's thread and waits for it and for every worker.
    ~CalibrationScannerModel() override;

    // The device operations the run needs of the calibration camera manager
    // (lights, parameter backup and write-back). The camera manager sets
    // itself when it is created for this model; null (the default) skips
    // them.
    void setCalibrationDevice(ICalibrationDevice* device);
    ICalibrationDevice* calibrationDevice() const;
    // The device layer the run writes camera properties through and stops
    // the stream with; null (the default) takes appctx::cameraManager().
    void setCameraManager(CameraManager* manager);
    // The serial init takes instead of asking the camera manager for the
    // connected scanner's (tests drive the model without a scanner); empty
    // (the default) asks the camera manager.
    void setConnectedSerial(const std::string& serial);

    // ---- lifecycle ----
    bool init();
    void uninit();

    // ---- type and pose control (GUI thread) ----
    void setCheckType(int type, bool flag);
    void nextStep();
    void pauseFrames();
    void resumeFrames();
    void resumeFramesForCapture();
    void setStepOption(bool option);
    void setNearCamera(bool nearCamera);
    void setPracticeMode(bool practice);

    // ---- computations (GUI thread) ----
    void startCalibExec();
    void startWorkerThread();
    void stopStream();

    // ---- queries (GUI thread) ----
    int getStateCode();
    std::string getConfigPath();
    int getTargetCircleInfo(std::vector<std::pair<int, int>>& circles);
    const nl::CalibMarkConfig* markConfigAt(int index) const;
    const nl::CalibMarkConfig* currentMarkConfig() const;
    int currentStep() const;
    const nl::CalibMarkConfig* firstMarkConfig() const;
    std::vector<int> stepsOfType(int type) const;
    int nextStepOf(int type, int step) const;
    std::map<int, const nl::CalibMarkConfig*> getMarkConfigMap(int step) const;
    int getCalibSetting();
    bool isPracticeMode() const { return practiceMode.load(); }

    // Values the calibration camera manager and the pages read (any
    // thread).
    int getCheckType() const
    {
        std::lock_guard<std::recursive_mutex> lock(captureMutex);
        return checkType;
    }
    int getCurrentIndex() const
    {
        std::lock_guard<std::recursive_mutex> lock(captureMutex);
        return currentIndex;
    }
    int getDeviceType() const
    {
        std::lock_guard<std::recursive_mutex> lock(captureMutex);
        return deviceType;
    }
    QString getSerialDir() const
    {
        std::lock_guard<std::recursive_mutex> lock(captureMutex);
        return serialDir;
    }
    bool isNearCamera() const
    {
        std::lock_guard<std::recursive_mutex> lock(captureMutex);
        return nearCamera;
    }
    bool getStepOption() const
    {
        std::lock_guard<std::recursive_mutex> lock(captureMutex);
        return stepOption != 0;
    }
    bool isNearPropertyApplied() const
    {
        std::lock_guard<std::recursive_mutex> lock(captureMutex);
        return nearPropertyApplied;
    }
    bool isNewAlgorithm() const
    {
        std::lock_guard<std::recursive_mutex> lock(captureMutex);
        return newAlgorithm;
    }
    bool isInitialised() const
    {
        std::lock_guard<std::recursive_mutex> lock(captureMutex);
        return initialised;
    }
    // The latest precision check's figure, as sigCheckEnd reports it.
    CalibCheckFigure checkFigure() const
    {
        std::lock_guard<std::recursive_mutex> lock(captureMutex);
        return lastCheckFigure;
    }
    nl::CalibConfigValues settingsSnapshot() const;
    // The per-scanner folder: the settings' work folder, "/" and serialDir.
    QString serialFolder() const;
    // Number of poses saved in the current type (the image index).
    int getImageIndex() const
    {
        std::lock_guard<std::recursive_mutex> lock(captureMutex);
        return imageIndex;
    }

    // ---- frame capture operations for the pages ----
    void restoreWorkingParams(int kind);
    int reuseCalibFramesForCheck();
    void switchLaserOn();
    void switchLaserOff();

    // ---- board QR data ----
    void stopBoardReading();
    bool isReadingBoard() const { return readingBoard.load(); }
    // Writes the points file beside "code" whenever board data is applied.
    void setDumpBoardPoints(bool dump) { dumpBoardPoints = dump; }

    // ---- ScanStreamObserver (delivery threads) ----
    void onImageSet(QImage left, QImage right, QImage colour, ImagePairMap kindMap) override;
    void onImageSetOfKind(QImage left, QImage right, QImage colour, int kind) override;
    void onFrame(std::vector<FramePtr> depthFrames, FramePtr colourFrame) override;
    void onFrame(FramePtr depthFrame, FramePtr colourFrame) override;
    void convertFrames(FramePtr irFrame, FramePtr colourFrame, QImage& left, QImage& right,
                       QImage& colour) override;
    void convertFramesKeepGrey(FramePtr irFrame, FramePtr colourFrame, QImage& left, QImage& right,
                               QImage& colour) override;

    // The manager's colour exposure callback (never called by the manager;
    // kept for managers that measure the colour brightness).
    bool adjustRGBExposure(int& brightness, int unused);

    // The calibration folder of this user: the first application
    // configuration location + "/calibration/NaloScanCalibration" (the
    // settings files and the board's "code" file lie there).
    static std::string calibBackupRoot();

signals:
    void sigReceiveFrameL(QPixmap image);
    void sigReceiveFrameR(QPixmap image);
    void sigReceiveFrameC(QPixmap image);
    void sigStepStart(nl::CalibType type, int index, const nl::CalibMarkConfig* config);
    void sigStepEnd(nl::CalibType type, int index, const nl::CalibMarkConfig* config, bool lastOfGroup);
    void sigScanEnd(nl::CalibType type);
    void sigFrameInfo(nl::FrameCheckResult result);
    void sigCheckFrame(QImage left, QImage right, QImage colour);
    void sigCalibEnd(bool success, double error);
    void sigCheckEnd(float first, float second, bool passed, bool dimensionPassed);
    void sigCheckProgress(int percent, int second);
    void sigSaveEnd(bool success);
    void sigCrudeCheckError();
    void sigRGBExposureError();
    void sigFinishReadingQR();
    void sigReadingQRInfo(QString message, bool success);
    void sigUninit();
    void sigAutoCheckClibFinished(bool newAlgorithm);

private:
    // ---- run model (CalibrationScannerModel.cpp) ----
    bool initConfig();
    bool initCalibrationMgr();
    bool setWorkInfo(int kind);
    void loadMarkConfigs();
    void prepareCapture();
    void beginStep();
    void startStep();
    void resetCapture();
    bool saveCalibrationJsonHook(bool newAlgorithm);
    bool onNewAlgorithm(bool chosen);
    CameraManager* camera() const;
    const nl::CalibStepPlan* planOfType(int type) const;
    // The frame folders of a type: its pose folder and, for the laser
    // scanner, its three laser folders (empty for type 0).
    QStringList frameFolders(int type) const;
    // Creates the frame folders of a type and removes the frame files in
    // them; false when a folder cannot be made.
    bool emptyFrameFolders(int type);
    // The program folder (UTF-8).
    static std::string applicationFolder();

    // ---- frame groups (CalibrationScannerModelGroups.cpp) ----
    bool storeFrameGroup(const QImage& left, const QImage& right, const QImage& colour, float value,
                         const std::vector<nl::FrameCheckResult::Vector3>& points);
    bool storeLaserFrameGroup(const QImage& colour, const ImagePairMap& kindMap, float value,
                              const std::vector<nl::FrameCheckResult::Vector3>& points);
    // Caller holds captureMutex.
    void queueMainGroup(const QString& folder);

    // ---- frame capture (CalibrationScannerModelFrames.cpp) ----
    void processFrames(const QImage& left, const QImage& right, const QImage& colour);
    void processFrameSet(const ImagePairMap& kindMap, const QImage& colour);
    // The test and storage of one delivery (processFrames and
    // processFrameSet): kindMap is null for a pair delivery.
    void checkAndStore(const QImage& left, const QImage& right, const QImage& colour,
                       const ImagePairMap* kindMap);
    bool marksMoved(const std::vector<nl::FrameCheckResult::Vector3>& points) const;
    bool passFrameGate(bool reconSuccess, bool count);
    bool isLastStepOfGroup() const;
    void copyLaserCheckFrames(int source, int target, int direction);

    // ---- execution (CalibrationScannerModelExec.cpp) ----
    void calibExec();
    void checkExec();
    void saveThread();
    bool laserValuesPass(int code, const std::vector<double>& values, const std::vector<double>& thresholds);
    // The value that fails its threshold by the most (value over threshold),
    // or the largest share of its threshold when all pass.
    static CalibCheckFigure laserFigure(const std::vector<double>& values, const std::vector<double>& thresholds);

    // ---- board QR data (CalibrationScannerModelBoard.cpp) ----
    void readBoardCode(const QImage& colour);
    bool applyBoardData(const QString& data);
    bool loadStoredBoardData();

    // Joins the check and save threads (uninit, destructor).
    void joinWorkers();

    std::shared_ptr<nl::Logger> logger;
    std::shared_ptr<nl::ICalibrationMgr> calibMgr;
    nl::CalibConfigValues settings;
    std::map<int, nl::CalibStepPlan> markConfigs;
    // Plans replaced by a reload, kept unchanged (see loadMarkConfigs).
    std::vector<std::map<int, nl::CalibStepPlan>> replacedMarkConfigs;
    std::atomic<bool> framesPaused{true};
    int checkType = 0;
    int deviceType = 17;
    QString serialDir;
    std::set<int> stepIndexes;
    int currentIndex = -1;
    std::vector<CaptureRecord> frameGroups;
    std::vector<CaptureRecord> laserGroups;
    int imageIndex = 0;
    int laserCaptureCount = 0;
    // Saved file number of each step index of the current type (the frame
    // reuse for the check finds a step's files by it).
    std::map<int, int> savedNumberOfStep;
    CalibCheckImageDefinition checkFrameSaver;
    std::function<void(int, int)> progressCallback;
    bool initialised = false;
    std::atomic<bool> practiceMode{false};
    int gateErrorCount = 0;
    bool nearCamera = true;
    unsigned char stepOption = 0;
    bool nearPropertyApplied = false;
    bool newAlgorithm = false;
    std::future<void> calibTask;
    std::thread checkThread;
    std::thread saveWorker;
    std::atomic<int> rgbAdjustCount{0};
    // Frame callbacks: one delivery at a time (later ones are dropped).
    std::atomic<bool> frameBusy{false};
    // The GUI thread and the delivery threads change the capture state
    // (type, pose, groups, counters) under this lock.
    mutable std::recursive_mutex captureMutex;
    CalibCheckFigure lastCheckFigure;

    // Board QR data.
    std::unique_ptr<QrCodeReader> boardReader;
    std::unique_ptr<wdalgo::calibrationqr::CalibrationQR> boardDecoder;
    std::atomic<bool> readingBoard{true};
    std::atomic<bool> dumpBoardPoints{false};
    bool boardDataKnown = false;

    ICalibrationDevice* device = nullptr;
    CameraManager* cameraManagerOverride = nullptr;
    std::string serialOverride;
};

Q_DECLARE_METATYPE(nl::CalibType)
Q_DECLARE_METATYPE(const nl::CalibMarkConfig*)
