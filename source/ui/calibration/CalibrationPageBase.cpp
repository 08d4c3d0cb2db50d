/*
 * Stores the window and run model pointers that calibration pages work through; they are plain
 * pointers without ownership, so a page must not use them after either is gone.
 */
#include "CalibrationPageBase.h"
#include "CalibrationScannerPageBase.h"
#include "CalibrationTrackerPageBase.h"

CalibrationPageBase::CalibrationPageBase(CalibrationMainPage* mainWindow, QWidget* parent)
    : BaseWidget(parent)
    , window(mainWindow)
{
}

CalibrationPageBase::~CalibrationPageBase()
{
    window = nullptr;
}

CalibrationScannerPageBase::CalibrationScannerPageBase(CalibrationScannerModel* runModel, CalibrationMainPage* mainWindow,
                                                       QWidget* parent)
    : CalibrationPageBase(mainWindow, parent)
    , model(runModel)
{
}
