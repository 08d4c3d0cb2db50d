#pragma once

class QAction;
class QObject;

// After the scan panel entered or left a work mode, the main window
// re-announces its scan item and dispatches it once more
// (ScanPanelTimings::modeFollowUpMs later): the window emits
// sigActionChanged(id of the item) and runs onEditActionTriggered(item).
// The wait has the main window as context, so it ends with the window; an
// item gone meanwhile is not dispatched.
void scheduleModeFollowUp(QObject* mainWindow, QAction* scanItem, int scanItemId);
