#pragma once

#include <QVariantMap>

namespace scanpanel {

// Scan-manager actions (ScanManager::switchState).
enum ScanStep : int
{
    StepStart = 0,  // none -> preview
    StepToggle = 1, // preview -> scanning, scanning <-> pause
    StepEnd = 2,    // preview -> none, scanning or pause -> finish
    StepCancel = 3, // pause -> none, dropping the data scanned so far
    StepNone = -1,
};

// The step a triggered scan action (800-805) asks for in a scan state
// (0 none, 1 preview, 2 scanning, 3 pause, 4 finish); StepNone when the
// action means nothing there.
int stepForAction(int actionId, int state);

// Which scan buttons can be pressed in a state.
struct ButtonStates
{
    bool preview = false;  // 800
    bool start = false;    // 801: start, pause or resume
    bool end = false;      // 802
    bool cancel = false;   // 803
    bool resume = false;   // 804
};
ButtonStates buttonStates(int state);

// The checked state of a scan action that mirrors a scan state.
bool actionChecked(int actionId, int state);

// The eight stored members with missing ones read as 0 / false and the
// hide-surface factor rounded to a whole percent.
QVariantMap normalisedScanSettings(const QVariantMap& map);

} // namespace scanpanel
