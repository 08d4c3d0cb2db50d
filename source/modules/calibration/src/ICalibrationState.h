#pragma once

#include "CalibImageView.h"
#include "FrameCheckResult.h"

#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace wdalgo {
namespace calib_laser {
struct LaserPlaneCheckResult;
} // namespace calib_laser
} // namespace wdalgo

namespace nl {

// One calibration and check engine as the calibration manager drives it.
// The manager owns two (old and new calibration algorithm); tests of the
// manager put a scripted fake in their place.
//
// Int results: 0 success, 0x30a0000 failure, 0x30a0001 from the work-folder
// setup when the folder holds no readable working parameters (the engine is
// still started). The laser operations return the laser library's own code.
class ICalibrationState
{
public:
    virtual ~ICalibrationState() = default;

    // Work folders and start.
    virtual int setWorkDir(const std::string& scannerDir, const std::string& trackerDir,
                           const std::string& handeyeDir, bool laserFlag) = 0;
    virtual int startCalibration(const std::string& scannerDir, const std::string& trackerDir,
                                 const std::string& handeyeDir) = 0;

    // Marks and board code.
    virtual void setReady(bool ready) = 0;
    virtual bool isReady() const = 0;
    virtual void resetState() = 0;
    virtual void setActive(bool active) = 0;
    virtual bool isActive() const = 0;
    virtual int getStateCode() const = 0;
    virtual void setStateCode(int code) = 0;

    virtual int isLaserSupported() const = 0;
    virtual int getTargetCircleInfo(std::vector<std::pair<int, int>>& circles) = 0;
    virtual int setMeasurementValues(const std::vector<std::tuple<double, double, double>>& points) = 0;
    virtual bool isFrameValid(const CalibImageView& left, const CalibImageView& right) = 0;

    // Camera calibrations and precision checks (true: passed).
    virtual bool calibrationSacnner(int imageCount, bool crude, double& error) = 0;
    virtual bool calibrationScannerIR(int imageCount, bool crude) = 0;
    virtual bool calibrationScannerRGB(int imageCount, double& error) = 0;
    virtual bool calibrateScannerLR(int imageCount) = 0;
    virtual bool calibrateTracker(int imageCount) = 0;
    virtual bool checkScanner(int imageCount) = 0;
    virtual bool checkScannerByIndex(int imageIndex, const std::string& prefix) = 0;
    virtual bool checkScannerByIndex(int imageIndex) = 0; // prefix "data"
    // The deciding figure of the latest precision check (checkScanner*):
    // the error measured (pixels) and the limit it had to stay below; false
    // before a check measured anything.
    virtual bool precisionFigure(float& measured, float& limit) const
    {
        (void)measured;
        (void)limit;
        return false;
    }
    virtual bool checkTrackerHandeye(int value) = 0;

    // Laser planes (the laser library's code) and the dimension check.
    virtual int calibrateLaserPlane(const std::string& name, int imageCount, int laserDirection, int laserParam,
                                    const std::string& prefix) = 0;
    virtual int checkLaserPlane(int imageIndex, int laserDirection, const void* unused,
                                std::vector<wdalgo::calib_laser::LaserPlaneCheckResult>& results) = 0;
    virtual bool checkDimension(const std::string& folder) = 0;

    // Live frame checks: 0 or 0x30a0000; the record says why.
    virtual int checkStepFrame(const CalibImageView& left, const CalibImageView& right, const CalibImageView& colour,
                               int kind, int step, FrameCheckResult& result) = 0;
    virtual int checkTrackerFrame(const CalibImageView& left, const CalibImageView& right,
                                  const CalibImageView& colour, int a, int b, FrameCheckResult& result) = 0;
};

} // namespace nl
