#pragma once

#include "CalibMarkConfig.h"
#include "FrameCheckResult.h"

#include <QFont>
#include <QRect>
#include <QString>

#include <map>
#include <vector>

class CalibShowImg;
class CalibrationScannerModel;

// Plain rules of the capture page (page 7 of the calibration window), free of
// any widget so that they can be checked without a display: the guidance and
// move-hint texts of a frame check, the no-board counter, the target zones of
// the pose bars, the target rectangle of the left camera view, the questions
// asked between the phases of a run and the page's font.
//
// Texts come translated (context "CalibScannerPageCalib").
namespace calibcapture {

// --- Guidance under the camera views and the move hint over them.

// The guidance line for a frame check. stateCode: the run's board state
// code (3 five-circle board, 4 and 13 circle target, 12 centre cross);
// checkType: the run's check type (1 precision check, 2 crude check, 3
// calibration). Empty when nothing is to be said.
QString guidanceText(const nl::FrameCheckResult& result, int stateCode, int checkType);

// The short move instruction of a frame check (statuses 1 to 6 and 9); empty
// for any other status.
QString moveHintText(const nl::FrameCheckResult& result);

// The sideways move of the direction bits (1 left, 2 right, 4 forward, 8
// backward); left wins over right, forward over backward. Empty without bits.
QString translationHintText(int bits);

// --- Frames without the board.

// Counts the frames in a row without a usable board (status above 9).
// hasBoardFrame: a status up to 9 resets the count and is a frame with the
// board; a status above 9 is still counted as one while fewer than threshold
// such frames came before it (so with threshold 3 the first three frames in a
// row keep the board, the fourth loses it).
// The tolerance only holds a board that was seen: before the first frame
// with a board (and after reset) a frame without one has none.
class BoardFrameCounter
{
public:
    bool hasBoardFrame(int status, int threshold);
    void reset()
    {
        missing = 0;
        seen = false;
    }
    unsigned missingFrames() const { return missing; }

private:
    unsigned missing = 0;
    bool seen = false;
};

// Whether a view has gone without a board long enough for the page to say
// so (times in ms on the page's own clock). Restarted when the page starts
// looking, fed with every frame that found the board.
class NoBoardWatch
{
public:
    static constexpr long long kNoticeMs = 3000;

    void restart(long long nowMs) { m_since = nowMs; }
    void boardSeen(long long nowMs) { m_since = nowMs; }
    void stop() { m_since = -1; }
    bool running() const { return m_since >= 0; }
    bool noticeDue(long long nowMs) const { return m_since >= 0 && nowMs - m_since >= kNoticeMs; }

private:
    long long m_since = -1;
};

// What the calibration pages say while no board is in view (the board page:
// no QR code read).
QString noBoardText();
QString noQrCodeText();

// The counter shared by every capture page of the process (GUI thread only).
BoardFrameCounter& sharedBoardFrameCounter();

// --- Angle targets of the tilt and pitch bars.

struct AngleBounds
{
    int lrLow = 0;
    int lrHigh = 0;
    int fbLow = 0;
    int fbHigh = 0;
};

// The acceptable measured angles for the configuration's left-right and
// front-back target angle a with the tolerances angleMin (away from zero) and
// angleMax (towards zero): a < 0: [a - angleMin, a + angleMax]; a > 0:
// [a - angleMax, a + angleMin]; a = 0: the truncated half sum either side.
AngleBounds angleTargetBounds(const nl::CalibMarkConfig& config, int angleMin, int angleMax);

// The target angles the bars measure against: the configuration's when the
// step guide says the target angles apply (and there is a configuration),
// else 0 and 0.
struct AngleTargets
{
    int lr = 0;
    int fb = 0;
};
AngleTargets angleTargets(const nl::CalibMarkConfig* config, bool targetsApply);

// One zone of a pose bar: the bar's value from start to end.
struct BarZone
{
    int key = 0;
    int start = 0;
    int end = 0;
    bool visible = false;
};

// The tilt (first) and pitch (second) bars' target zones of a configuration:
// where (target - measured) lies when the measured angle is acceptable; an
// axis without a target angle (-360) gets an invisible zone. Key 0.
struct AngleZones
{
    BarZone tilt;
    BarZone pitch;
};
AngleZones angleZones(const nl::CalibMarkConfig& config, bool targetsApply, int angleMin, int angleMax);

// --- Height targets of the height bar.

// The zones and scale of a group's heights: one invisible zone per
// configuration with a positive height, keyed by its index, from height -
// distance to height + distance; the scale spans the heights widened to at
// least 100 mm (or by a quarter of the span above and then a quarter of the
// widened span below), plus twice the distance on each side, truncated.
struct HeightTargets
{
    std::vector<BarZone> zones;
    int scaleMin = 0;
    int scaleMax = 0;
};
HeightTargets heightTargets(const std::map<int, const nl::CalibMarkConfig*>& group, int distance);

// --- The target rectangle of the left camera view.

// The rectangle (pixels of the left camera picture) the left view frames for
// a configuration, by calibration device type: 4, 8 and 11 a square of five
// mark widths centred on the mark position; 13 the mark of a picture turned
// by a quarter turn (frameWidth: the run's frame width); any other the mark
// itself. The capture page and the practice wizard both use it.
QRect targetRect(int deviceType, const nl::CalibMarkConfig& config, int frameWidth);

// The board state code of the five-circle board.
constexpr int kFiveCircleBoard = 3;

// Sets the left view's board display for the run's board: for the
// five-circle board its grid of circles at the positions the run reports,
// for any other board none. The capture page and the practice wizard both
// use it.
void showBoardLayout(CalibShowImg& view, CalibrationScannerModel& model, int stateCode);

// --- Questions between the phases of a run.

enum class Question
{
    CrudeCheckError,    // Q1: the model gave up on the frames of the check
    ExposureError,      // Q2: automatic colour exposure failed
    CrudeCalibFailed,   // Q3: crude check computation failed
    CalibFailed,        // Q4: calibration computation failed or left no check frames
    CheckPassed,        // Q5: precision check passed
    CheckFailed,        // Q6: precision check failed, the dimension check passed
    CalibCheckPassed,   // Q7: the new parameters passed their check
    CalibCheckFailed,   // Q8: the new parameters failed their check
    SaveFailed,         // writing the result to the scanner failed
};

// What the page does for a button of a question.
enum class Action
{
    None,
    CrudeCheck,       // setCheckType(2)
    PrecisionCheck,   // setCheckType(1)
    BeginCalibration, // the calibration poses (check type 3)
    Recalibrate,      // laser back on, setCheckType(3)
    ExitCalibration,  // the window leaves the calibration
    ResultPage,       // the result page without saving
    SaveResult,       // write the result to the scanner
    FarCamera,        // switch the companion scanner to its far camera
};

// The last calibration date known for the scanner (year 0: none).
struct CalibDate
{
    int year = 0;
    int month = 0;
    int day = 0;
};

// A question with its buttons (an empty text: no such button) and the action
// of each button.
struct QuestionCard
{
    QString title;
    QString text;
    QString leftText;   // result 1
    QString rightText;  // result 2
    QString exportText; // result 3
    bool leftIsDefault = false;
    Action leftAction = Action::None;
    Action rightAction = Action::None;
    Action exportAction = Action::None;
};

// The figure a failed precision check was judged by (limit 0: none measured).
struct CheckFigure
{
    float measured = 0.0f;
    float limit = 0.0f;
    bool millimetres = false; // the laser planes' check; otherwise pixels
};

// The question for a calibration device type (10 and 11: the near and far
// camera of the companion scanner); the last calibration date only matters
// for the passed precision check, the figure for the failed one: its text
// ends with the error measured against its limit.
QuestionCard question(Question which, int deviceType, const CalibDate& lastCalib = CalibDate(),
                      const CheckFigure& figure = CheckFigure());

// The action of a question's result (1 left, 2 right, 3 export); None for any
// other result.
Action actionOf(const QuestionCard& card, int result);

// --- Fonts.

// The calibration pages' font: style 0 "Source Han Sans CN" demi-bold, 1 and
// 3 normal, 2 bold; 4 "HarmonyOS Sans" demi-bold, 5 and 6 normal; any other
// style an empty family of normal weight. pixelSize: the font's pixel size.
QFont calibFont(int style, int pixelSize);

} // namespace calibcapture
