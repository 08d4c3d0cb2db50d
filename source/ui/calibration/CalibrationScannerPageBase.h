#pragma once

#include "CalibrationPageBase.h"

class CalibrationScannerModel;

// Base of the pages of a scanner calibration: the window's run model beside
// the window. The window holds the model; the page keeps a plain pointer and
// is deleted before the model is released.
class CalibrationScannerPageBase : public CalibrationPageBase
{
    Q_OBJECT

public:
    CalibrationScannerPageBase(CalibrationScannerModel* model, CalibrationMainPage* window, QWidget* parent);

protected:
    CalibrationScannerModel* model = nullptr;
};
