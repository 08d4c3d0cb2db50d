#pragma once

#include <QObject>

class CalibrationMainPage;

// Decides how a calibration run starts and ends for the calibration window:
// the window hands its entry (from the start page), its leave (from the
// pages) and the title bar's close to the flow controller it made. A Qt
// child of the window. GUI thread only.
class CalibrationProxy : public QObject
{
    Q_OBJECT

public:
    CalibrationProxy(CalibrationMainPage* window, QObject* parent);

    // Once, right after the window was made.
    virtual void enterCalibration() = 0;
    // The run ends (the pages' finish, a lost device, a failure).
    virtual void exitCalibration() = 0;
    // The title bar's close, or any close the window did not start itself.
    virtual void confirmExit() = 0;

protected:
    CalibrationMainPage* window = nullptr;
};
