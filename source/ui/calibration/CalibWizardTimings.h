#pragma once

#include "ProcessWide.h"

// The waits of the calibration window's dialogs, in milliseconds.
// Process-wide: the dialogs read the current set when they start a wait, so
// tests shorten them (and restore the defaults with
// set(CalibWizardTimings())).
struct CalibWizardTimings : util::ProcessWide<CalibWizardTimings>
{
    // The mode dialog's progress bar tick.
    int progressTickMs = 160;
    // Longest wait of the mode dialog for the scanner to leave calibration
    // mode, and of the far-camera dialog for the camera switch and the
    // re-entry; past it the dialog says so and ends.
    int modeSwitchTimeoutMs = 60000;
    int farCameraTimeoutMs = 60000;
    // The far-camera dialog's poll of the camera state.
    int farCameraPollMs = 1000;
    // How long the board page's error tip stays after the last message.
    int qrTipMs = 1500;
    // The practice wizard's countdowns (the practice-end box's 5 ... 0 and
    // the crude error's 3 ... 0) tick at this period.
    int countdownTickMs = 1000;
    // How long the capture page shows its message after a crude check error
    // before it asks how to go on.
    int crudeErrorMessageMs = 3000;
    // The step tip's next button waits this long before it can be used.
    int stepTipEnableMs = 100;
};
