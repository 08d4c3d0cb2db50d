#pragma once

#include "CalibRunSupport.h"

#include "FrameCheckResult.h"

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CalibrationScannerModel;
class QObject;

namespace nl {
struct CalibMarkConfig;
}

namespace sim {
class CalibRenderer;
}

// The capture page of the calibration window and the user in front of it,
// played by the test: the page's reactions to the run model (which check
// type to run, when to go to the next step, which computation to start,
// which question to ask) and the user's part (holding the scanner at each
// step's pose, answering the questions). The answers are those of a user
// who wants the scanner calibrated: "开始标定" after a failed accuracy check
// (or after the model gave up on its frames), "保存结果" after a passed check
// of new parameters, "完成2" after a passed accuracy check. A question that
// only a failure asks (colour exposure, failed crude calibration, failed
// calibration, failed check of new parameters) ends the play.
//
// Lives on the GUI thread; the model's signals reach it queued, as they
// reach the page (those the GUI thread's own calls emit, directly).
class CapturePagePlayer
{
public:
    enum class Outcome
    {
        Running,
        Saved,    // new parameters written, the result page is next
        Finished, // the accuracy check passed, the user left
        Refused,  // a failure's question, see failure()
    };
    struct CheckEnd
    {
        int type = 0;
        bool passed = false;
        bool dimensionPassed = false;
    };

    // optics: the renderer of the scanner's undrifted optics, which places
    // the board at a step's pose (the left camera did not drift).
    CapturePagePlayer(CalibrationScannerModel& model, const sim::CalibRenderer& optics, std::string serial);
    ~CapturePagePlayer();
    CapturePagePlayer(const CapturePagePlayer&) = delete;
    CapturePagePlayer& operator=(const CapturePagePlayer&) = delete;

    // Called when a type's frames have been used (type 1 at its check end,
    // types 2 and 3 at their calibration end) before the page goes on, with
    // the number of poses saved.
    void setCaptureReview(std::function<void(int type, int sets)> review);
    // The user answers "保存结果" only once ready() holds (tested by run()
    // every 200 ms); without it, at once.
    void setSaveWhen(std::function<bool()> ready);

    // The window shows the page: the run starts with the accuracy check, or
    // with the crude check when the model reports the new algorithm.
    void enterPage();
    // The page is left: the model stops the run; no signal reaches the page.
    void leavePage();

    // Runs the event loop until the play has an outcome. False when a step
    // got no capture for stepLimitMs or a computation no result for
    // computeLimitMs; failure() then says where.
    bool run(int stepLimitMs, int computeLimitMs);

    Outcome outcome() const { return m_outcome; }
    const std::string& failure() const { return m_failure; }
    const std::vector<std::string>& questions() const { return m_questions; }
    const std::vector<int>& typesStarted() const { return m_typesStarted; }
    const std::vector<CheckEnd>& checkEnds() const { return m_checkEnds; }
    // The results of the calibrations by type (crude 2, poses 3).
    const std::map<int, bool>& calibEnds() const { return m_calibEnds; }
    bool saveSucceeded() const { return m_saveSucceeded; }
    // When the page started writing the results (the stream stops then).
    std::chrono::steady_clock::time_point saveStarted() const { return m_saveStarted; }
    const calibrun::PhaseTimes& phases() const { return m_phases; }
    // Frames the model tested, and the time the captures took (seconds).
    int framesTested() const { return m_framesTested; }
    double captureSeconds() const { return m_captureSeconds; }

private:
    using Clock = std::chrono::steady_clock;

    void connectModel();
    void onStepStart(int type, int index, const nl::CalibMarkConfig* config);
    void onStepEnd(int type, int index);
    void onScanEnd(int type);
    void onCalibEnd(bool success);
    void onCheckEnd(bool passed, bool dimensionPassed);
    void onSaveEnd(bool success);
    void save();
    void onCrudeCheckError();
    void holdAt(const nl::CalibMarkConfig& config);
    void beginCalibration();
    void ask(const std::string& question, const std::string& answer);
    void refuse(const std::string& question, const std::string& why);
    void progress();
    void openPhase(const std::string& name, bool computing);
    void closePhase();
    std::string lastFrameChecks() const;

    CalibrationScannerModel& m_model;
    const sim::CalibRenderer& m_optics;
    std::string m_serial;
    std::unique_ptr<QObject> m_context;
    std::function<void(int, int)> m_review;
    std::function<bool()> m_saveReady;
    bool m_savePending = false;

    Outcome m_outcome = Outcome::Running;
    std::string m_failure;
    std::vector<std::string> m_questions;
    std::vector<int> m_typesStarted;
    std::vector<CheckEnd> m_checkEnds;
    std::map<int, bool> m_calibEnds;
    bool m_saveSucceeded = false;
    Clock::time_point m_saveStarted = Clock::time_point::max();

    // Where the run is.
    int m_stepType = 0;
    int m_stepIndex = -1;
    std::string m_stepName;
    std::map<int, int> m_posesCaptured; // by type
    bool m_computing = false;
    bool m_crudeErrorPending = false;
    Clock::time_point m_lastProgress = Clock::now();
    std::deque<int> m_recentCodes;
    int m_framesTested = 0;
    double m_captureSeconds = 0.0;

    calibrun::PhaseTimes m_phases;
    std::string m_phaseName;
    bool m_phaseIsCapture = false;
    Clock::time_point m_phaseStart = Clock::now();
};
