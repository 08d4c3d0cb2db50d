/*
 * Connects the gauge's two record queries to the application's camera manager.
 */
#include "DistanceThresholdSource.h"

#include "CameraManager.h"
#include "AppContext.h"

DistanceThresholdSource cameraManagerThresholdSource()
{
    DistanceThresholdSource source;
    source.lookup = [](int pattern, int accuracy, int mode, int object, ScanParamThreshold& out) {
        // Fetched inside the lambda, so the source can be built before a manager exists; until
        // then the query returns false.
        CameraManager* manager = appctx::cameraManager();
        return manager && manager->getScanModeParam(pattern, accuracy, mode, object, out);
    };
    source.current = [](ScanParamThreshold& out) {
        CameraManager* manager = appctx::cameraManager();
        return manager && manager->currentScanParam(out);
    };
    return source;
}
