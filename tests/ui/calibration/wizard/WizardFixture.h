#pragma once

// The practice wizard on a run model of the laser scanner ("0L1", device
// type 16, board code 13) whose calibration manager is the recording fake:
// the test chooses the plans and the settings, and plays the frame checks by
// emitting the model's signals. A visible owner carries the calibration
// window's style sheet. Modal loops are driven by a Script whose steps run
// inside them.

#include "FakeCalibrationMgr.h"

#include "CalibWizard.h"
#include "CalibWizardTimings.h"
#include "CalibrationScannerModel.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

// Texts in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace wizardtest {

// The laser scanner's serial (model code "0L1" at position 13).
inline const std::string kLaserSerial = "NS1234567890A0L11";

// Steps run one after the other from a timer, also inside modal loops. A
// step that would open a modal loop itself blocks the timer: it posts what
// opens the loop instead (post). A waiting step is tried again at each
// tick.
class Script : public QObject
{
public:
    Script();

    // A step that runs once.
    Script& then(std::function<void()> step);
    // A step that waits until its condition holds.
    Script& waitFor(std::function<bool()> condition);
    bool finished() const { return m_steps.empty(); }
    // Steps not yet done (the one waiting included).
    int stepsLeft() const { return static_cast<int>(m_steps.size()); }

private:
    void tick();

    QTimer m_timer;
    std::deque<std::function<bool()>> m_steps;
};

// Runs call from the event loop (queued): a frame check that opens a modal
// box keeps the script's timer free.
void post(QObject* context, std::function<void()> call);

// A frame check: valid (reconstructed) with the status, at the pose.
nl::FrameCheckResult frameCheck(int status, bool valid = true, float angleLR = 0.0f, float angleFB = 0.0f,
                                float height = 150.0f);

// The first pose of the accuracy check the tests practise: left-right 30,
// front-back 0, height 150, mark at (300, 200) 40 x 30.
nl::CalibMarkConfig practisedPose();

class WizardTest : public ::testing::Test
{
protected:
    static constexpr int kCountdownTickMs = 600000;

    void SetUp() override;
    void TearDown() override;

    // The model's initialisation with the fake's plans and settings.
    void initModel();
    // The wizard, made once, with the owner as parent.
    CalibWizard& wizard();
    // start(practice) while the script drives it; a wizard still open after
    // a generous limit is closed and the test fails.
    int runWizard(bool practice, const Script& script);
    // One tick of a running countdown timer of owner, found by its name
    // ("calibWizardParamTimer" of the wizard, "calibWizardStartCountdown"
    // of the practice-end box).
    static void tick(QObject* owner, const char* timerName);
    // The model emits a frame check from the event loop.
    void postFrame(const nl::FrameCheckResult& result);
    // One delivery of the laser scanner (left, right, colour and the four
    // kinds); the model checks it unless its frames are paused.
    void deliverFrameSet();
    // Number of frame checks the model asked of the manager.
    int frameChecks() const { return m_mgr->count("checkFrame"); }
    // The settings file path the fake names.
    QString settingsFile() const;
    // With NALOSCAN_SHOT_DIR set, a picture calibwizard-<name>.png there.
    static void shoot(QWidget* widget, const QString& name);

    nltest::TempDir m_work;
    std::shared_ptr<calibtest::FakeCalibrationMgr> m_mgr;
    calibtest::FakeCalibrationDevice m_device;
    std::unique_ptr<CalibrationScannerModel> m_model;
    std::unique_ptr<QWidget> m_owner;
    CalibWizard* m_wizard = nullptr;

private:
    CalibWizardTimings m_savedTimings;
    QString m_savedSheet;
};

} // namespace wizardtest
