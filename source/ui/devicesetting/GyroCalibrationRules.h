#pragma once

#include <QRect>
#include <QSize>

// The steps of the gyro calibration and the geometry of its animation,
// apart from the dialog. Steps: 0 ready for the vertical phase, 1 vertical
// phase running (plane 2), 2 ready for the horizontal phase, 3 horizontal
// phase running (plane 0), 4 finished.
namespace gyrorules {

constexpr int kPollIntervalMs = 1000;
constexpr int kHorizontalHintMs = 2000;

// The animations the motion label plays.
enum class Animation {
    VerticalA,    // waiting to start the vertical phase
    VerticalB,    // during the vertical phase
    HorizontalA,  // waiting to start the horizontal phase
    HorizontalB,  // during the horizontal phase
    None,         // finish page
};

// What a step shows and does.
struct StepView
{
    bool startShown = false;    // start button (else calibrating and loading labels)
    bool finishPage = false;
    Animation animation = Animation::None;
    const char* description = nullptr;  // source text; null on the finish page
    int startPlane = -1;        // plane asked to calibrate on entering the step, -1 none
    bool writesDate = false;    // the calibration date is written on entering the step
};
StepView stepView(int step);

// The step after the start button (the same step when it does nothing).
int afterStart(int step);
// The plane a poll asks in the step, -1 when the step does not poll.
int pollPlane(int step);
// The step after a poll with that state (1: the plane is calibrated).
int afterPoll(int step, int state);
// Whether a disconnection ends the dialog in that step.
bool disconnectEnds(int step);

// The animation files (beside the program under "res/gif/") of a model
// index.
struct AnimationFiles
{
    const char* horizontal;
    const char* vertical;
};
AnimationFiles animationFiles(int modelIndex);

// The motion label's geometry in an animation frame of size frame for an
// animation of size movie: as large as fits, centred, keeping the
// animation's aspect. An animation without a size fills the frame.
QRect fitAnimation(const QSize& frame, const QSize& movie);

// The window's first size on a screen with that available size.
QSize initialSize(const QSize& available);

} // namespace gyrorules
