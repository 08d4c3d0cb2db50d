#pragma once

#include "CalibImageView.h"
#include "CalibrationStateHost.h"
#include "FrameCheckResult.h"
#include "ICalibrationState.h"

#include "CalibLaser.h"
#include "CameraCalibration.h"

#include <atomic>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace nl {

class Logger;

// The calibration and check engine: one set of calibration library objects,
// their work folders, the marks that say whether the engine may be used and
// the code of the loaded board. Every operation runs on the caller's thread;
// the values of the manager (CalibrationStateHost) are read at each use.
//
// No lock: the manager serialises calibrations and checks; live frame checks
// run beside them, guarded by the busy mark (one atomic exchange), and the
// library shares no mutable state between the two.
class CalibrationState : public ICalibrationState
{
public:
    explicit CalibrationState(CalibrationStateHost& manager);
    ~CalibrationState() override;
    CalibrationState(const CalibrationState&) = delete;
    CalibrationState& operator=(const CalibrationState&) = delete;

    int setWorkDir(const std::string& scannerDir, const std::string& trackerDir, const std::string& handeyeDir,
                   bool laserFlag) override;
    int startCalibration(const std::string& scannerDir, const std::string& trackerDir,
                         const std::string& handeyeDir) override;

    void setReady(bool ready) override;
    bool isReady() const override;
    void resetState() override;
    void setActive(bool active) override;
    bool isActive() const override;
    int getStateCode() const override;
    void setStateCode(int code) override;

    int isLaserSupported() const override;
    int getTargetCircleInfo(std::vector<std::pair<int, int>>& circles) override;
    int setMeasurementValues(const std::vector<std::tuple<double, double, double>>& points) override;
    bool isFrameValid(const CalibImageView& left, const CalibImageView& right) override;

    bool calibrationSacnner(int imageCount, bool crude, double& error) override;
    bool calibrationScannerIR(int imageCount, bool crude) override;
    bool calibrationScannerRGB(int imageCount, double& error) override;
    bool calibrateScannerLR(int imageCount) override;
    bool calibrateTracker(int imageCount) override;
    bool checkScanner(int imageCount) override;
    bool checkScannerByIndex(int imageIndex, const std::string& prefix) override;
    bool checkScannerByIndex(int imageIndex) override;
    bool precisionFigure(float& measured, float& limit) const override;
    bool checkTrackerHandeye(int value) override;

    int calibrateLaserPlane(const std::string& name, int imageCount, int laserDirection, int laserParam,
                            const std::string& prefix) override;
    int checkLaserPlane(int imageIndex, int laserDirection, const void* unused,
                        std::vector<wdalgo::calib_laser::LaserPlaneCheckResult>& results) override;
    bool checkDimension(const std::string& folder) override;

    int checkStepFrame(const CalibImageView& left, const CalibImageView& right, const CalibImageView& colour,
                       int kind, int step, FrameCheckResult& result) override;
    int checkTrackerFrame(const CalibImageView& left, const CalibImageView& right, const CalibImageView& colour,
                          int a, int b, FrameCheckResult& result) override;

    // The record handed to the laser algorithm's work-folder call.
    static wdalgo::calib_laser::LaserCalibParam laserCalibParam();

private:
    // Board search of the frame checks; false with the record's code set.
    // The guards both frame checks start with: not started gives code 14, a
    // check already running code 13; otherwise takes the busy mark, which
    // the caller's guard clears.
    bool takeFrameCheck(FrameCheckResult& result);
    bool searchBoard(const KX::Calibration::CameraCalibration& algorithm, const CalibImageView& left,
                     const CalibImageView& right, FrameCheckResult& result) const;
    bool checkScannerWith(bool byIndex, int count, const std::string& prefix);

    std::shared_ptr<Logger> m_logger;
    // The latest precision check's deciding figure (limit 0: none yet).
    float m_figureMeasured = 0.0f;
    float m_figureLimit = 0.0f;
    CalibrationStateHost* m_manager;
    KX::Calibration::CameraCalibration m_scannerAlgorithm;
    KX::Calibration::CameraCalibration m_trackerAlgorithm;
    KX::Calibration::KXTrackerHandeyeCalibration m_handeyeAlgorithm;
    KX::Calibration::CameraReconstruction m_reconstructionAlgorithm;
    wdalgo::calib_laser::CalibLaser m_laserAlgorithm;
    std::atomic<bool> m_frameCheckBusy{false};
    std::atomic<bool> m_ready{false};
    std::atomic<int> m_stateCode{0};
    std::atomic<bool> m_active{false};
};

// Sharpness of an image, forwarded unchanged to the calibration library
// (type: OpenCV type code, 0 grey, 16 three channels); larger is sharper.
bool checkImageDefinition(const unsigned char* pixels, int width, int height, int type, double& value);

} // namespace nl
