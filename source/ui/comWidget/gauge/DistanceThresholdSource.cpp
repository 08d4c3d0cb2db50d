#include "DistanceThresholdSource.h"

#include "CameraManager.h"
#include "NlApplication.h"

#include <QCoreApplication>

namespace {

CameraManager* cameraManager()
{
    auto* app = qobject_cast<NlApplication*>(QCoreApplication::instance());
    return app ? app->cameraManager() : nullptr;
}

} // namespace

DistanceThresholdSource cameraManagerThresholdSource()
{
    DistanceThresholdSource source;
    source.lookup = [](int pattern, int accuracy, int mode, int object, ScanParamThreshold& out) {
        CameraManager* manager = cameraManager();
        return manager && manager->getScanModeParam(pattern, accuracy, mode, object, out);
    };
    source.current = [](ScanParamThreshold& out) {
        CameraManager* manager = cameraManager();
        return manager && manager->currentScanParam(out);
    };
    return source;
}
