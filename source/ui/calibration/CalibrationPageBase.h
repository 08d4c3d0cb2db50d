#pragma once

#include "BaseWidget.h"

class CalibrationMainPage;

// Base of every page of the calibration window. The window makes a page
// current with enterPage (the page connects what it listens to while shown
// and starts its work) and leaves it with leavePage (the page disconnects
// and closes the dialogs it opened). Pages move the run on through the
// window's switchPage and leaveCalibration.
class CalibrationPageBase : public BaseWidget
{
    Q_OBJECT

public:
    CalibrationPageBase(CalibrationMainPage* window, QWidget* parent);
    ~CalibrationPageBase() override;

    virtual void enterPage() = 0;
    virtual void leavePage() {}

    CalibrationMainPage* mainWindow() const { return window; }

protected:
    CalibrationMainPage* window = nullptr;
};
