#pragma once

#include "CalibBarRules.h"
#include "CalibStepGuides.h"

#include "CalibMarkConfig.h"
#include "FrameCheckResult.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <map>
#include <optional>

// Plain rules of the practice wizard, free of any widget so that they can be
// checked without a display: the demonstration steps and their button
// texts, the practice targets, the counting of good frames, the guidance
// under the pose bars and the two countdowns.
//
// Texts come translated (context "CalibWizard").
namespace calibwizard {

// --- Demonstration steps.

// One step of the demonstration: a clip or a still picture with one
// sentence, and the text of the button that leads on.
struct WizardStep
{
    QString text;
    QString mediaPath;
    bool isImage = false;
    QString buttonText;
};

// "Next (i/N)": the button of step i (1-based) of count steps.
QString stepButtonText(int index, int count);

// The last step's button: "start practice" in practice mode, else "start
// calibration".
QString lastStepButtonText(bool practice);

// The steps of a check list, keyed 0 to N - 1, each with its button text;
// the last one leads to the practice (practice mode) or ends the wizard.
std::map<int, WizardStep> wizardSteps(const QList<CalibCheckTip>& tips, bool practice);

// The board code the wizard looks its step guide up with: 13 for the laser
// scanner (calibration device type 16) and for the film variant of device
// type 8 (model code "1AA" at position 13 of the serial); the run's state
// code otherwise.
int guideKey(int deviceType, const QString& serial, int stateCode);

// --- Practice targets.

// The target zones of the three bars for the practised pose and the height
// bar's scale. The bars show the negated measured angles, so a tilt target
// a lies around -a; the half width of an angle zone is the integer half of
// angleMin + angleMax, that of the height zone the distance tolerance; the
// height scale spans 60 mm either side of the pose's height.
struct PracticeZones
{
    calibbars::ValidPos tilt;
    calibbars::ValidPos pitch;
    calibbars::ValidPos height;
    int heightScaleMin = 0;
    int heightScaleMax = 0;
};
PracticeZones practiceZones(const nl::CalibMarkConfig& mark, int angleMin, int angleMax, int distance);

// --- Counting good frames.

// Good frames in a row during the practice: a valid frame check of status 0
// counts; a valid one of any other status starts the count again while it
// is below the goal; an invalid one (no reconstruction) changes nothing;
// after a crude check error nothing is counted. Once the goal is reached the
// count only grows, so the practice ends once.
class PracticeCounter
{
public:
    static constexpr int kGoal = 4;

    // One frame check; true exactly when this frame reached the goal.
    bool take(bool valid, int status, bool crudeError);
    int count() const { return m_count; }
    bool passed() const { return m_count >= kGoal; }
    void reset() { m_count = 0; }

private:
    int m_count = 0;
};

// --- Guidance.

// The guidance under the bars for a frame check's status: the move hint of
// the capture page for 1 to 6 and 9, the board and hold texts for 7 and 8,
// nothing for 0, and the two-line "aim at the board" text otherwise.
QString practiceGuidance(const nl::FrameCheckResult& result);

// --- Countdowns.

// A countdown from `from`: ticks 1 to from show from - tick (so from - 1
// down to 0), the tick after them ends it. One tick: the value to show, or
// nothing when the countdown has ended.
std::optional<int> countdownTick(int from, int tick);

// The practice-end box counts from 5 (it starts the calibration by itself
// six ticks after it opened), the crude check error from 3.
constexpr int kStartCountdown = 5;
constexpr int kParamCountdown = 3;

// "Start calibration (n)" of the practice-end box.
QString startCountdownText(int remaining);
// "Getting parameters (n)" after a crude check error.
QString paramCountdownText(int remaining);

// --- Placement.

// Top-left corner of a dialog of the given size centred on a parent's
// rectangle (global coordinates), 18 pixels higher.
QPoint centredAbove(const QRect& parentGlobal, const QSize& dialog);

// The next button's width: its size hint, at least 204.
int nextButtonWidth(int sizeHintWidth);

} // namespace calibwizard
