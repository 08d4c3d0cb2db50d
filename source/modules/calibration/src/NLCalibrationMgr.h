#pragma once

// The calibration manager: identifies the scanner from its serial, builds the
// model's configuration and work folders, keeps the step plans, and runs every
// calculation and check through one of two calibration engines (old and new
// algorithm). Which engine serves a run is chosen while the first frames of
// the run arrive (checkFrame).
//
// Threads: the set-up runs on the caller's thread; checkFrame and
// setFrameRotation on the camera receive thread; the calculations and checks
// on worker threads, serialised by one calculation lock. The frame checks take
// no lock: an engine refuses a frame check while another one runs.
//
// A calibration that does not pass leaves the result folder
// (W/serial/camparam) as it was before (CalibResultKeeper).

#include "CalibConfig.h"
#include "CalibMarkConfig.h"
#include "CalibrationStateHost.h"
#include "ICalibrationMgr.h"
#include "ICalibrationState.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace nl {

class Logger;

class NLCalibrationMgr : public ICalibrationMgr, public CalibrationStateHost
{
public:
    // Makes one engine for the manager that owns it.
    using StateFactory = std::function<std::unique_ptr<ICalibrationState>(CalibrationStateHost& host)>;

    // The manager with the program's calibration engines.
    static std::shared_ptr<ICalibrationMgr> create();
    // The engines the program uses (CalibrationState).
    static StateFactory defaultStateFactory();

    // The manager with engines from factory: old engine first, then new.
    explicit NLCalibrationMgr(const StateFactory& factory);
    ~NLCalibrationMgr() override;
    NLCalibrationMgr(const NLCalibrationMgr&) = delete;
    NLCalibrationMgr& operator=(const NLCalibrationMgr&) = delete;

    // camType of a serial (17: unsupported or malformed); writes hasRGB.
    static int camTypeFromSerial(const std::string& serial, bool& hasRGB);

    // ICalibrationMgr
    int initConfig(const std::string& appDir, const std::string& calibDir, const std::string& serial,
                   CalibModelInfo modelInfo, const std::string& trackerSerial) override;
    int startCalibration() override;
    int setWorkInfo(int mode) override;
    void resetState() override;
    int getBoardCode() override;
    int getTargetCircleInfo(std::vector<std::pair<int, int>>& circles) override;
    int getMarkConfigs(int camType, int calibKind, CalibStepPlan& configs) override;
    int getCalibConfig(CalibSettings& settings) override;
    int checkFrame(CalibImage* left, CalibImage* right, CalibImage* colour, int calibKind, int step,
                   FrameCheckResult& result) override;
    int calibrateScannerRGB(int imageCount, ProgressFunction* progress, double& error, bool crude) override;
    int calibrateScannerIR(int imageCount, ProgressFunction* progress, double& error, bool crude) override;
    int checkTrackerFrame(CalibImage* left, CalibImage* right, CalibImage* colour, int a, int b,
                          FrameCheckResult& result) override;
    int calibrateLaserPlane(const std::string& name, int imageCount, int laserDirection, int laserCount,
                            const std::string& prefix) override;
    int isLaserSupported() override;
    int checkLaserPlane(int imageIndex, int laserDirection, const void* spare,
                        std::vector<wdalgo::calib_laser::LaserPlaneCheckResult>* result) override;
    int calibrateScanner(int imageCount, ProgressFunction* progress, double& error, bool crude) override;
    int calibrateScannerLR(int imageCount, ProgressFunction* progress) override;
    int calibrateTracker(int a, ProgressFunction* progress) override;
    int checkScanner(int imageCount, ProgressFunction* progress) override;
    int checkScannerByIndexPrefix(int imageIndex, ProgressFunction* progress, float* a, float* b,
                                  const std::string& prefix) override;
    int checkScannerByIndex(int imageIndex, ProgressFunction* progress, float* a, float* b) override;
    int setMeasurementValues(const BoardPoints& points) override;
    int checkTrackerHandeye(int a, ProgressFunction* progress) override;
    int checkDimension() override;
    bool copyAlgorithmConfig(int camType, const std::string& appDir, const std::string& serial,
                             bool useNew) override;
    void setAlgorithmCallback(AlgorithmCallback callback) override;
    void setExposureCallback(ExposureCallback callback) override;
    bool loadNewStepConfig(const std::string& appDir) override;
    void setNewAlgorithmCallback(AlgorithmCallback callback) override;
    std::string getConfigPath() override;
    int isHighResolution() override;
    int setFrameRotation(int rotation) override;

    // CalibrationStateHost: what the engines read.
    int deviceType() const override { return m_camType.load(); }
    std::string serialNumber() const override { return m_serial; }
    bool hasRGB() const override { return m_hasRGB.load(); }
    bool hasTracker() const override { return m_hasTracker.load(); }
    std::function<void(int, int)>* progressFunction() const override { return m_progress.load(); }
    int boardCodeOverride() const override { return m_newBoardCode.load(); }
    int imageRotation() const override { return m_frameRotation.load(); }
    const CalibConfigValues& configValues() const override { return m_config.settings(); }
    const CalibMarkConfig* findMarkConfig(int deviceType, int kind, int step) const override;

    // Chooses the algorithm: marks the chosen engine active and calls the
    // callbacks (see checkFrame).
    void selectAlgorithm(bool useNew);

    // For tests and logs.
    bool isAlgorithmDecided() const { return m_decided.load(); }
    const std::string& trackerSerial() const { return m_trackerSerial; }
    const std::string& calibrationFolder() const { return m_calibDir; }
    const CalibConfig& config() const { return m_config; }

private:
    ICalibrationState& current();
    // W/serial, W/tracker serial, W/tracker serial + "_" + serial.
    void workDirectories(std::string& scanner, std::string& tracker, std::string& pair) const;
    // The folders the capture writes its frames into; false (logged) when
    // one cannot be created.
    bool createCaptureFolders(const std::string& scannerDir, int camType);
    // Calls callback when it holds a target; its result is not used, an
    // exception is logged.
    void callAlgorithmCallback(const AlgorithmCallback& callback, bool value);
    // Runs call under the calculation lock with the progress function set.
    template <typename Call>
    bool locked(ProgressFunction* progress, Call&& call);
    // locked() for a calibration that writes results: the result folder is
    // put back as it was when the calibration does not pass.
    template <typename Call>
    bool lockedCalibration(ProgressFunction* progress, Call&& call);

    std::shared_ptr<Logger> m_logger;
    std::string m_serial;
    std::string m_trackerSerial;
    std::string m_calibDir;
    std::atomic<int> m_camType{17};
    std::atomic<bool> m_hasRGB{true};
    std::atomic<bool> m_hasTracker{false};
    std::unique_ptr<ICalibrationState> m_oldState;
    std::unique_ptr<ICalibrationState> m_newState;
    CalibConfig m_config;
    // Step plans; m_planMutex serialises their reloads against readers.
    CalibMarkConfigLoader m_plans;
    mutable std::mutex m_planMutex;
    std::mutex m_calcMutex;
    std::atomic<ProgressFunction*> m_progress{nullptr};
    AlgorithmCallback m_algorithmCallback;
    AlgorithmCallback m_newAlgorithmCallback;
    ExposureCallback m_exposureCallback;
    std::atomic<bool> m_decided{false};
    // initConfig succeeded: the serial and the work directory name folders.
    std::atomic<bool> m_configured{false};
    std::atomic<int> m_newBoardCode{0};
    std::atomic<int> m_frameRotation{0};
};

} // namespace nl
