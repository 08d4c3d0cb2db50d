/*
 * Stands in for the calibration algorithms and for the device, so that a test can drive the run
 * model and then read back what it asked for. An operation typically runs the hook with no lock
 * held, then takes the mutex, appends its text to the call list and answers from a public field.
 * Because the hook comes first, a call that is still held there, or that ends there in an
 * exception, is not in the record. The mutex is not recursive, so code running with it held must
 * not go back through a locking method. The device side keeps its own list and mutex, so the order
 * between the two lists is not recorded.
 */
#pragma once

// A recording calibration manager and a recording device side for the run
// model's tests.
//
// FakeCalibrationMgr answers every operation from values the test sets and
// records each call (name and arguments as text) in order. Frame checks take
// their results from a script (one result per call, the last one repeated
// when the script runs out). A hook runs at the start of every operation,
// outside the fake's lock, so a test can hold a worker inside a call or make
// an operation throw. Thread-safe: the model calls it from the GUI thread,
// the delivery threads and its workers.

#include "CalibLaser.h"
#include "ICalibrationMgr.h"

#include "ICalibrationDevice.h"

#include <QString>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace calibtest {

// Operations that just return a number go through enter and record. Those that look up an answer
// or fill an out parameter lock the mutex themselves after enter, so that recording and answering
// form one step. An operation added here must take one of the two ways, because record locks the
// mutex too.
class FakeCalibrationMgr : public nl::ICalibrationMgr
{
public:
    // One scripted frame check.
    struct FrameAnswer
    {
        // Goes into the FrameCheckResult, whereas result below is what checkFrame returns. The two
        // are independent, so a call can return 0 and still report a code such as 9 for the frame.
        int code = 0;
        bool reconSuccess = true;
        std::vector<nl::FrameCheckResult::Vector3> points;
        float value = 1.0f;
        int result = 0; // the call's own result
    };

    // One recorded frame check: the kind and step asked for and the sizes of
    // the three views (0 for a view without pixels).
    struct FrameCall
    {
        // Only the left view has its height recorded; a size of 0 means that the view was null or
        // had no pixels.
        int kind = 0;
        int step = 0;
        int leftWidth = 0;
        int leftHeight = 0;
        int rightWidth = 0;
        int colourWidth = 0;
    };

    // One laser check answer: the code and the measured values.
    struct LaserAnswer
    {
        // Returned by checkLaserPlane itself; each entry of values becomes one element of its
        // result list, in the same order.
        int code = 0;
        std::vector<double> values;
    };

    FakeCalibrationMgr()
    {
        // Defaults that a test may override before the model asks for them through getCalibConfig.
        settings.WorkDir = "/nonexistent";
        settings.picNum = 1;
    }

    // ---- what the test sets (before the model uses the fake, or under
    // the fake's lock through the setters) ----

    // Settings returned by getCalibConfig.
    nl::CalibConfigValues settings;
    // Plans by calibration kind, returned by getMarkConfigs (0x30a0000 when
    // a kind has none).
    std::map<int, nl::CalibStepPlan> plans;
    // Results of the other operations.
    int initConfigResult = 0;
    int startCalibrationResult = 0;
    int setWorkInfoResult = 0;
    int boardCode = 0;
    std::vector<std::pair<int, int>> circles;
    int calibrateScannerResult = 0;
    int calibrateIRResult = 0;
    int calibrateRGBResult = 0;
    // Reaches the caller through calibrateScannerRGB and calibrateScanner, also when their result
    // is a failure code. calibrateScannerIR leaves its error argument as the caller had it.
    double calibrationError = 0.25; // written into error by the calibrations
    // Laser calibration result per direction (0 when absent).
    std::map<int, int> laserPlaneResults;
    // Laser check per (image index, direction); absent: code 0, no values.
    std::map<std::pair<int, int>, LaserAnswer> laserChecks;
    // Precision check result per image index (absent: checkResult).
    std::map<int, int> checkResults;
    // Returned by checkScanner, and by both checks by index when checkResults has no entry for the
    // image.
    int checkResult = 0;
    int checkDimensionResult = 0;
    int setMeasurementResult = 0;
    bool copyAlgorithmResult = true;
    bool loadNewStepConfigResult = false;
    std::string configPath = "/fake/NaloCalibration_0L1.ini";
    int highResolution = 0;
    // Called first in every operation with its name (outside the lock).
    std::function<void(const std::string&)> hook;

    // ---- frame check script ----
    void scriptFrames(std::vector<FrameAnswer> answers)
    {
        // Replaces whatever is left of an earlier script, including the repeated last answer. An
        // empty list brings back the default answer: code 0, reconstructed, no points, value 1.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frames.assign(answers.begin(), answers.end());
    }
    void pushFrame(const FrameAnswer& answer)
    {
        // Appends behind the answer that is kept for repeating. If B is the last answer of a used
        // script and C is pushed, the next check still gets B and the one after it gets C. With no
        // script, C comes next.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frames.push_back(answer);
    }

    // ---- what the test reads ----
    std::vector<std::string> calls() const
    {
        // Returns a copy made under the lock, so the test can go through it while the model keeps
        // adding calls.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    // Number of recorded calls whose text starts with prefix.
    int count(const std::string& prefix) const
    {
        // The match is on the start of the text, so a name that begins another name counts both:
        // "calibrateScanner" also counts calibrateScannerRGB, calibrateScannerIR and
        // calibrateScannerLR. Adding the space and the first argument narrows it down. An empty
        // prefix counts the whole list.
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<int>(std::count_if(m_calls.begin(), m_calls.end(), [&](const std::string& call) {
            return call.compare(0, prefix.size(), prefix) == 0;
        }));
    }
    bool called(const std::string& call) const
    {
        // Needs the whole text including arguments, for example "setWorkInfo 3"; the bare name
        // does not match a call that was recorded with arguments.
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::find(m_calls.begin(), m_calls.end(), call) != m_calls.end();
    }
    std::vector<FrameCall> frameCalls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frameCalls;
    }
    BoardPoints measurementValues() const
    {
        // Holds the last points that setMeasurementValues accepted; a refused set does not replace
        // them.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_measurement;
    }
    void clearCalls()
    {
        // Clears the two call lists only. The frame script, the callbacks, the measurement values
        // and the progress flag stay, so a test can look at a later phase without setting the fake
        // up again.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.clear();
        m_frameCalls.clear();
    }
    // The callbacks the model handed over (empty until it did).
    AlgorithmCallback algorithmCallback() const
    {
        // Handed out by value, so the test invokes the callback with the mutex released. A
        // callback that leads back into the fake would otherwise block on the mutex.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_algorithmCallback;
    }
    AlgorithmCallback newAlgorithmCallback() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_newAlgorithmCallback;
    }
    ExposureCallback exposureCallback() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_exposureCallback;
    }
    // Whether the last locked operation received a progress function.
    bool progressGiven() const
    {
        // Written by calibrateScannerRGB, calibrateScannerIR, calibrateScanner and the two checks
        // by index. The remaining operations with a progress parameter do not touch it, so after
        // checkScanner it still tells about an earlier call.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_progressGiven;
    }

    // ---- nl::ICalibrationMgr ----
    int initConfig(const std::string& appDir, const std::string& calibDir, const std::string& serial,
                   nl::CalibModelInfo modelInfo, const std::string& trackerSerial) override
    {
        enter("initConfig");
        (void)modelInfo;
        // The text puts the serials before the directories, unlike the parameters: app directory
        // "/app", calibration directory "/cal", serial "S1" and tracker "T1" give "initConfig S1
        // T1 /app /cal". The model info leaves no trace in it.
        return record("initConfig " + serial + " " + trackerSerial + " " + appDir + " " + calibDir,
                      initConfigResult);
    }
    int startCalibration() override
    {
        enter("startCalibration");
        return record("startCalibration", startCalibrationResult);
    }
    int setWorkInfo(int mode) override
    {
        enter("setWorkInfo");
        return record("setWorkInfo " + std::to_string(mode), setWorkInfoResult);
    }
    void resetState() override
    {
        enter("resetState");
        record("resetState", 0);
    }
    int getBoardCode() override
    {
        enter("getBoardCode");
        return record("getBoardCode", boardCode);
    }
    int getTargetCircleInfo(std::vector<std::pair<int, int>>& out) override
    {
        enter("getTargetCircleInfo");
        // Taken only after enter has returned, since enter locks the same mutex.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back("getTargetCircleInfo");
        out = circles;
        return 0;
    }
    int getMarkConfigs(int camType, int calibKind, nl::CalibStepPlan& configs) override
    {
        enter("getMarkConfigs");
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back("getMarkConfigs " + std::to_string(camType) + " " + std::to_string(calibKind));
        // The plan is chosen by kind alone; camType is only recorded. For a kind without a plan
        // configs keeps what the caller had in it, and the call is recorded all the same.
        const auto it = plans.find(calibKind);
        if (it == plans.end())
            return 0x30a0000;
        configs = it->second;
        return 0;
    }
    int getCalibConfig(nl::CalibSettings& out) override
    {
        enter("getCalibConfig");
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back("getCalibConfig");
        out = settings;
        return 0;
    }
    int checkFrame(nl::CalibImage* left, nl::CalibImage* right, nl::CalibImage* colour, int calibKind, int step,
                   nl::FrameCheckResult& result) override
    {
        enter("checkFrame");
        std::lock_guard<std::mutex> lock(m_mutex);
        FrameCall call;
        call.kind = calibKind;
        call.step = step;
        // A view may be null or lack pixels. Checking both keeps the recorded size at 0, which
        // lets a test see which views really carried an image.
        if (left && left->pixels) {
            call.leftWidth = left->width;
            call.leftHeight = left->height;
        }
        if (right && right->pixels)
            call.rightWidth = right->width;
        if (colour && colour->pixels)
            call.colourWidth = colour->width;
        m_frameCalls.push_back(call);
        m_calls.push_back("checkFrame " + std::to_string(calibKind) + " " + std::to_string(step));
        FrameAnswer answer;
        // Without a script the default FrameAnswer is used. Otherwise the front is copied and
        // removed only while another one follows: a script of A and B answers four calls with A,
        // B, B, B.
        if (!m_frames.empty()) {
            answer = m_frames.front();
            if (m_frames.size() > 1)
                m_frames.pop_front();
        }
        // Only these four members are written; anything else in result stays as the caller passed
        // it.
        result.code = answer.code;
        result.reconSuccess = answer.reconSuccess;
        result.points = answer.points;
        result.value = answer.value;
        return answer.result;
    }
    int calibrateScannerRGB(int imageCount, ProgressFunction* progress, double& error, bool crude) override
    {
        enter("calibrateScannerRGB");
        std::lock_guard<std::mutex> lock(m_mutex);
        // Notes only whether a function was passed; it is never called here.
        m_progressGiven = progress != nullptr;
        m_calls.push_back("calibrateScannerRGB " + std::to_string(imageCount) + " " + flag(crude));
        error = calibrationError;
        return calibrateRGBResult;
    }
    int calibrateScannerIR(int imageCount, ProgressFunction* progress, double& error, bool crude) override
    {
        enter("calibrateScannerIR");
        std::lock_guard<std::mutex> lock(m_mutex);
        m_progressGiven = progress != nullptr;
        // The text has the image count and then the crude flag as a word, for example
        // "calibrateScannerIR 12 true".
        m_calls.push_back("calibrateScannerIR " + std::to_string(imageCount) + " " + flag(crude));
        (void)error;
        return calibrateIRResult;
    }
    int checkTrackerFrame(nl::CalibImage*, nl::CalibImage*, nl::CalibImage*, int, int,
                          nl::FrameCheckResult&) override
    {
        enter("checkTrackerFrame");
        // Answers with a fixed code, the same one that getMarkConfigs gives for a kind without a
        // plan. There is no field to change it, and the result argument is left unwritten.
        return record("checkTrackerFrame", 0x30a0000);
    }
    int calibrateLaserPlane(const std::string& name, int imageCount, int laserDirection, int laserCount,
                            const std::string& prefix) override
    {
        enter("calibrateLaserPlane");
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back("calibrateLaserPlane " + name + " " + std::to_string(imageCount) + " " +
                          std::to_string(laserDirection) + " " + std::to_string(laserCount) + " " + prefix);
        // The direction alone picks the result; name, counts and prefix appear only in the
        // recorded text.
        const auto it = laserPlaneResults.find(laserDirection);
        return it == laserPlaneResults.end() ? 0 : it->second;
    }
    // Neither runs the hook nor records anything, so these queries do not show up in counts.
    int isLaserSupported() override { return 1; }
    int checkLaserPlane(int imageIndex, int laserDirection, const void* spare,
                        std::vector<wdalgo::calib_laser::LaserPlaneCheckResult>* result) override
    {
        enter("checkLaserPlane");
        (void)spare;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back("checkLaserPlane " + std::to_string(imageIndex) + " " + std::to_string(laserDirection));
        LaserAnswer answer;
        const auto it = laserChecks.find({imageIndex, laserDirection});
        if (it != laserChecks.end())
            answer = it->second;
        // The list may be null, in which case only the code is returned. When it is given it is
        // cleared first, so an image and direction without an entry leave it empty instead of
        // holding values from an earlier check.
        if (result) {
            result->clear();
            for (double value : answer.values) {
                wdalgo::calib_laser::LaserPlaneCheckResult entry;
                entry.value = value;
                result->push_back(entry);
            }
        }
        return answer.code;
    }
    int calibrateScanner(int imageCount, ProgressFunction* progress, double& error, bool crude) override
    {
        enter("calibrateScanner");
        std::lock_guard<std::mutex> lock(m_mutex);
        m_progressGiven = progress != nullptr;
        m_calls.push_back("calibrateScanner " + std::to_string(imageCount) + " " + flag(crude));
        // Written before the result is looked at, so a test that sets a failing
        // calibrateScannerResult still sees the error value change.
        error = calibrationError;
        return calibrateScannerResult;
    }
    int calibrateScannerLR(int imageCount, ProgressFunction*) override
    {
        enter("calibrateScannerLR");
        return record("calibrateScannerLR " + std::to_string(imageCount), 0x30a0000);
    }
    int calibrateTracker(int, ProgressFunction*) override
    {
        enter("calibrateTracker");
        return record("calibrateTracker", 0x30a0000);
    }
    int checkScanner(int imageCount, ProgressFunction*) override
    {
        enter("checkScanner");
        return record("checkScanner " + std::to_string(imageCount), checkResult);
    }
    int checkScannerByIndexPrefix(int imageIndex, ProgressFunction* progress, float* a, float* b,
                                  const std::string& prefix) override
    {
        enter("checkScannerByIndexPrefix");
        (void)a, (void)b;
        // The lock must be held across checkOf below, which reads checkResults without locking.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_progressGiven = progress != nullptr;
        m_calls.push_back("checkScannerByIndexPrefix " + std::to_string(imageIndex) + " " + prefix);
        return checkOf(imageIndex);
    }
    int checkScannerByIndex(int imageIndex, ProgressFunction* progress, float* a, float* b) override
    {
        enter("checkScannerByIndex");
        (void)a, (void)b;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_progressGiven = progress != nullptr;
        // The name is also the start of "checkScannerByIndexPrefix", so counting
        // "checkScannerByIndex" covers both operations; with a space behind it, only this one is
        // counted.
        m_calls.push_back("checkScannerByIndex " + std::to_string(imageIndex));
        return checkOf(imageIndex);
    }
    int setMeasurementValues(const BoardPoints& points) override
    {
        enter("setMeasurementValues");
        std::lock_guard<std::mutex> lock(m_mutex);
        // Records the number of points, not the points; their values are read through
        // measurementValues.
        m_calls.push_back("setMeasurementValues " + std::to_string(points.size()));
        if (setMeasurementResult == 0)
            m_measurement = points;
        return setMeasurementResult;
    }
    int checkTrackerHandeye(int, ProgressFunction*) override
    {
        enter("checkTrackerHandeye");
        return record("checkTrackerHandeye", 0);
    }
    int checkDimension() override
    {
        enter("checkDimension");
        return record("checkDimension", checkDimensionResult);
    }
    bool copyAlgorithmConfig(int camType, const std::string& appDir, const std::string& serial,
                             bool useNew) override
    {
        enter("copyAlgorithmConfig");
        (void)appDir;
        std::lock_guard<std::mutex> lock(m_mutex);
        // The app directory is accepted but left out of the text, so a test cannot compare it
        // here.
        m_calls.push_back("copyAlgorithmConfig " + std::to_string(camType) + " " + serial + " " + flag(useNew));
        return copyAlgorithmResult;
    }
    void setAlgorithmCallback(AlgorithmCallback callback) override
    {
        // Callbacks are recorded when handed over but the hook is not run, so a hook that blocks
        // or throws has no effect on this call. A later hand-over replaces the earlier callback.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back("setAlgorithmCallback");
        m_algorithmCallback = std::move(callback);
    }
    void setExposureCallback(ExposureCallback callback) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back("setExposureCallback");
        m_exposureCallback = std::move(callback);
    }
    bool loadNewStepConfig(const std::string& appDir) override
    {
        enter("loadNewStepConfig");
        (void)appDir;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back("loadNewStepConfig");
        return loadNewStepConfigResult;
    }
    void setNewAlgorithmCallback(AlgorithmCallback callback) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back("setNewAlgorithmCallback");
        m_newAlgorithmCallback = std::move(callback);
    }
    std::string getConfigPath() override
    {
        enter("getConfigPath");
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back("getConfigPath");
        return configPath;
    }
    // Answers from the field without running the hook or adding to the record.
    int isHighResolution() override { return highResolution; }
    int setFrameRotation(int rotation) override
    {
        // Recorded without running the hook first.
        return record("setFrameRotation " + std::to_string(rotation), 0);
    }

    // Lets a test change a set value while the model runs.
    template <typename Change>
    void change(Change&& change)
    {
        // The callable runs with the mutex held, so it may assign the public fields, the hook
        // among them, but must not call calls, count, pushFrame or another method that locks.
        std::lock_guard<std::mutex> lock(m_mutex);
        change(*this);
    }

private:
    static std::string flag(bool value) { return value ? "true" : "false"; }

    // Copies the hook under the lock and calls the copy after releasing it. The hook may therefore
    // block for long, read calls or replace itself while other threads go on using the fake. What
    // it throws passes through to the operation's caller before anything is recorded, so a test
    // waiting for a held worker needs a signal from the hook, not from the record.
    void enter(const std::string& name)
    {
        std::function<void(const std::string&)> call;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            call = hook;
        }
        if (call)
            call(name);
    }
    // Locks the mutex itself, so it must not be called by an operation that already holds it.
    int record(const std::string& call, int result)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(call);
        return result;
    }
    // Expects the caller to hold the mutex. With checkResult 0 and an entry of 5 for image 2,
    // image 2 gives 5 and image 3 gives 0.
    int checkOf(int imageIndex) const
    {
        const auto it = checkResults.find(imageIndex);
        return it == checkResults.end() ? checkResult : it->second;
    }

    // Mutable so that the const readers can lock it.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::vector<FrameCall> m_frameCalls;
    // The front is the next answer; once the script has been filled, checkFrame keeps at least one
    // entry in it.
    std::deque<FrameAnswer> m_frames;
    BoardPoints m_measurement;
    AlgorithmCallback m_algorithmCallback;
    AlgorithmCallback m_newAlgorithmCallback;
    ExposureCallback m_exposureCallback;
    bool m_progressGiven = false;
};

// The device side of the run (lights, parameter backup and write-back),
// recording its calls; writeBack results are taken in order, the last one
// repeated.
class FakeCalibrationDevice : public ICalibrationDevice
{
public:
    // The lights keep no state of their own; whether they were switched in the right order is read
    // from the sequence in calls.
    void laserOn() override { add("laserOn"); }
    void laserOff() override { add("laserOff"); }
    void backupDeviceParams() override { add("backupDeviceParams"); }
    bool writeBackDeviceParams(const QString& root, const QString& unitFolder) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back("writeBackDeviceParams " + root.toStdString() + " " + unitFolder.toStdString());
        bool result = true;
        // Empty means success. With the results false and true, the first write-back fails and all
        // later ones succeed, because the last entry is never removed.
        if (!writeBackResults.empty()) {
            result = writeBackResults.front();
            if (writeBackResults.size() > 1)
                writeBackResults.erase(writeBackResults.begin());
        }
        return result;
    }

    std::vector<std::string> calls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    int count(const std::string& prefix) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Matches the start of the text, so "laserO" would count both switching on and switching
        // off.
        return static_cast<int>(std::count_if(m_calls.begin(), m_calls.end(), [&](const std::string& call) {
            return call.compare(0, prefix.size(), prefix) == 0;
        }));
    }

    // Results of the write-backs in call order (empty: true).
    std::vector<bool> writeBackResults;

private:
    void add(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(call);
    }

    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

} // namespace calibtest
