/*
 * Keeps the plain window pointer that derived flow controllers act on.
 */
#include "CalibrationProxy.h"

CalibrationProxy::CalibrationProxy(CalibrationMainPage* mainWindow, QObject* parent)
    : QObject(parent)
    , window(mainWindow)
{
}
