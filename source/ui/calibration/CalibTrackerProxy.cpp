/*
 * Builds the window's interface, selects the first tracker page and shows the window on entry;
 * leaving and confirmed leaving both go straight to the start page.
 */
#include "CalibTrackerProxy.h"

#include "CalibrationMainPage.h"

#include <utility>

CalibTrackerProxy::CalibTrackerProxy(CalibrationMainPage* mainWindow, std::shared_ptr<void> model, QObject* parent)
    : CalibrationProxy(mainWindow, parent)
    , trackerModel(std::move(model))
{
}

void CalibTrackerProxy::enterCalibration()
{
    window->initUi();
    window->switchPage(PageTrackerFirst);
    window->show();
}

void CalibTrackerProxy::exitCalibration()
{
    window->exitToStartPage();
}

void CalibTrackerProxy::confirmExit()
{
    window->exitToStartPage();
}
