#pragma once

#include <QList>
#include <QString>

#include <array>
#include <map>

// One item of the practice wizard's check list: a picture (isImage) or a
// clip, and what it explains.
struct CalibCheckTip
{
    QString path;
    QString text;
    bool isImage = false;
};

// What the calibration pages show for one scanner family and board: per
// capture step (0 to 4) a tutorial clip, an instruction, a tip clip with its
// text and a short step name, and the check list. boardPosed: the steps
// re-pose the board instead of tilting the scanner. Paths are absolute.
struct CalibStepGuide
{
    QList<CalibCheckTip> checkTips;
    std::array<QString, 5> stepVideos;
    std::array<QString, 5> stepTexts;
    std::array<QString, 5> tipVideos;
    std::array<QString, 5> tipTexts;
    std::array<QString, 5> stepNames;
    bool boardPosed = false;
};

// Calibration device type -> board code (the run model's getStateCode) ->
// guide. Readers look entries up with operator[]: a pair without a built-in
// entry gives an empty guide.
using CalibStepGuideTable = std::map<int, std::map<int, CalibStepGuide>>;

// The process-wide table, empty until filled. GUI thread only.
CalibStepGuideTable& calibStepGuides();

// Writes the built-in entries (texts translated now) into the table; a
// second call leaves the same contents.
void fillCalibStepGuides(CalibStepGuideTable& table);

// The guide the pages show for a run: the entry of (deviceType, stateCode)
// when the table has one; otherwise, when the family has exactly one entry,
// that one (the back end may report one board under two codes, as the laser
// scanner's board reads as code 4 on the precision path and 13 once the
// new algorithm runs); otherwise the empty guide operator[] inserts.
const CalibStepGuide& calibStepGuideOf(int deviceType, int stateCode);

// The folder of the tutorial media beside the program:
// applicationDirPath() + "/config/calibration/res", absolute.
QString calibMediaFolder();

// The clip of the far-camera preparation (the companion scanner's far
// camera and its four boards); it lies in the folder of that camera's guide.
QString calibFarCameraClip();
