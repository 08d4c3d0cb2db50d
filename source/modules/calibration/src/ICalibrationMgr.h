#pragma once

// The calibration manager as the calibration run sees it: one object per run,
// the one entry into the calibration back end (settings of the scanner model,
// work folders, step plans, the two calibration engines).
//
// Int results: 0 success, 0x30a0000 failure, 0x30a0001 from startCalibration
// (started without readable working parameters) and from checkDimension (the
// dimension check failed); see CalibResultCodes.h. The laser operations
// return the laser library's own code.
//
// "Locked" operations hold the manager's calculation lock for their whole
// run and hand the caller's progress function to the engine for that time;
// the frame checks, the laser operations and the queries take no lock.

#include "CalibImageView.h"
#include "CalibMarkConfig.h"
#include "CalibSettings.h"
#include "FrameCheckResult.h"

#include <functional>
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

// One camera image handed to checkFrame and checkTrackerFrame.
using CalibImage = CalibImageView;

class ICalibrationMgr
{
public:
    using ProgressFunction = std::function<void(int, int)>;
    using AlgorithmCallback = std::function<bool(bool)>;
    using ExposureCallback = std::function<bool(int, int)>;
    using BoardPoints = std::vector<std::tuple<double, double, double>>;

    virtual ~ICalibrationMgr() = default;

    // Identifies the scanner from serial ("/Near" or "/Far" appended for the
    // companion unit's cameras), loads and rewrites the model's settings file
    // in calibDir, prepares the work folders and loads the step plans of
    // appDir. 0, or 0x30a0000 for an unsupported or malformed serial (nothing
    // is created then) or work folders that cannot be made.
    virtual int initConfig(const std::string& appDir, const std::string& calibDir, const std::string& serial,
                           CalibModelInfo modelInfo, const std::string& trackerSerial) = 0;
    // Starts the old and then the new engine; 0 or 0x30a0001 on success.
    virtual int startCalibration() = 0;
    // Gives the current engine its work folders again (mode: handed to the
    // laser setup); 0 or 0x30a0000.
    virtual int setWorkInfo(int mode) = 0;
    // Ends a run: both engines not started, no progress function, no tracker.
    virtual void resetState() = 0;
    // The current engine's board code: 0; 1-8 and 10-12 as the library
    // reports the board; 13 for the board of the new algorithm.
    virtual int getBoardCode() = 0;
    virtual int getTargetCircleInfo(std::vector<std::pair<int, int>>& circles) = 0;
    // The step plan of the manager's own device type (camType is not read)
    // and calibKind; 0x30a0000 when there is none.
    virtual int getMarkConfigs(int camType, int calibKind, CalibStepPlan& configs) = 0;
    // A copy of the model's settings; always 0.
    virtual int getCalibConfig(CalibSettings& settings) = 0;
    // The per-frame check of the capture (unlocked), preceded while
    // undecided by the choice of the algorithm. May set the scale of left and
    // right to 0.5. 0 when the frame passed, 0x30a0000 when not.
    virtual int checkFrame(CalibImage* left, CalibImage* right, CalibImage* colour, int calibKind, int step,
                           FrameCheckResult& result) = 0;
    // Locked. error: the colour calibration's error when it ran.
    virtual int calibrateScannerRGB(int imageCount, ProgressFunction* progress, double& error, bool crude) = 0;
    // Locked; error is not written.
    virtual int calibrateScannerIR(int imageCount, ProgressFunction* progress, double& error, bool crude) = 0;
    // The frame check on the tracker camera calibration (unlocked).
    virtual int checkTrackerFrame(CalibImage* left, CalibImage* right, CalibImage* colour, int a, int b,
                                  FrameCheckResult& result) = 0;
    // Unlocked; the laser library's code.
    virtual int calibrateLaserPlane(const std::string& name, int imageCount, int laserDirection, int laserCount,
                                    const std::string& prefix) = 0;
    virtual int isLaserSupported() = 0;
    // Unlocked; the laser library's code. spare is not read.
    virtual int checkLaserPlane(int imageIndex, int laserDirection, const void* spare,
                                std::vector<wdalgo::calib_laser::LaserPlaneCheckResult>* result) = 0;
    // Locked; the whole scanner calibration (crude: the crude limit).
    virtual int calibrateScanner(int imageCount, ProgressFunction* progress, double& error, bool crude) = 0;
    // Locked; the tracker camera calibration of the "Image" files.
    virtual int calibrateScannerLR(int imageCount, ProgressFunction* progress) = 0;
    // Locked; always 0x30a0000.
    virtual int calibrateTracker(int a, ProgressFunction* progress) = 0;
    // Locked; the precision check over all check images.
    virtual int checkScanner(int imageCount, ProgressFunction* progress) = 0;
    // Locked; the precision check of one check image set with the prefix.
    // a and b get the check's deciding figure: the error measured and its
    // limit (pixels), when it measured one; otherwise they are left as they are.
    virtual int checkScannerByIndexPrefix(int imageIndex, ProgressFunction* progress, float* a, float* b,
                                          const std::string& prefix) = 0;
    // As checkScannerByIndexPrefix with the prefix "data".
    virtual int checkScannerByIndex(int imageIndex, ProgressFunction* progress, float* a, float* b) = 0;
    // The board's measured points; 0, or 0x30a0000 when refused.
    virtual int setMeasurementValues(const BoardPoints& points) = 0;
    // Locked; always 0.
    virtual int checkTrackerHandeye(int a, ProgressFunction* progress) = 0;
    // Locked; the dimension check of the check folder: 0, or 0x30a0001 when
    // it fails.
    virtual int checkDimension() = 0;
    // Copies the model's algorithm files (old, or new with useNew) into the
    // serial's configuration folder; false at the first copy that fails.
    virtual bool copyAlgorithmConfig(int camType, const std::string& appDir, const std::string& serial,
                                     bool useNew) = 0;
    virtual void setAlgorithmCallback(AlgorithmCallback callback) = 0;
    // Kept, never called.
    virtual void setExposureCallback(ExposureCallback callback) = 0;
    // Reloads the step plans from the new algorithm's step folder; always
    // false.
    virtual bool loadNewStepConfig(const std::string& appDir) = 0;
    virtual void setNewAlgorithmCallback(AlgorithmCallback callback) = 0;
    // The full path of the model's settings file.
    virtual std::string getConfigPath() = 0;
    // 1 for a high-resolution model, else 0.
    virtual int isHighResolution() = 0;
    // The rotation in degrees the capture applied to the frames it passes;
    // always 0.
    virtual int setFrameRotation(int rotation) = 0;
};

} // namespace nl
