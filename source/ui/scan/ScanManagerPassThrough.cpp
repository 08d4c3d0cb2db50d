// State options and the operations passed on to the manager's engine.

#include "ScanManager.h"

#include "AlgoParameters.h"
#include "CameraManager.h"
#include "IScan.h"
#include "MarkerDetectionParams.h"
#include "ScanStateBase.h"

// The option goes to the scanning state even when another state is current, so it can be set
// before a scan starts.
void ScanManager::setStateOption(bool shotMode)
{
    if (const auto scanning = scanningState()) {
        scanning->setShotMode(shotMode);
    }
}

// Scanning and pause are both told the flag, but only the current one gets apply set to true. The
// base implementation then stores the flag in both and draws once. In any other state neither
// draws.
void ScanManager::setShowShotPositions(bool show)
{
    const auto scanning = m_states.value(kStateScanning);
    const auto pause = m_states.value(kStatePause);
    const int current = m_curState.load();
    if (current == kStatePause) {
        if (pause) {
            pause->showShotPositions(show, true);
        }
        if (scanning) {
            scanning->showShotPositions(show, false);
        }
        return;
    }
    if (scanning) {
        scanning->showShotPositions(show, current == kStateScanning);
    }
    if (pause) {
        pause->showShotPositions(show, false);
    }
}

// The flag is always stored, because onRenderData passes it along with each record. The immediate
// redraw happens only from preview to pause.
void ScanManager::setRenderColor(bool show)
{
    const int current = m_curState.load();
    if (current >= kStatePreview && current <= kStatePause) {
        // The none state serves as the way to the scene: initScanManager gives all states the same
        // render resource, so any of them would reach it.
        if (const auto none = m_states.value(kStateNone)) {
            none->setRenderColor(show);
        }
    }
    m_renderColor.store(show);
}

// The preview state receives the rotation even while another state is current; without a preview
// state the request is dropped and previewRotation answers false.
void ScanManager::setPreviewRotation(bool rotated)
{
    if (const auto preview = m_states.value(kStatePreview)) {
        preview->setFrameRotation(rotated);
    }
}

bool ScanManager::previewRotation() const
{
    const auto preview = m_states.value(kStatePreview);
    return preview && preview->isFrameRotated();
}

// The same scale goes to two places, the scanning state and the engine's preview laser weight, and
// either may be absent without stopping the other.
void ScanManager::setQualityScale(int scale)
{
    if (const auto scanning = scanningState()) {
        scanning->setQualityScale(scale);
    }
    if (m_scan) {
        m_scan->setPreviewLaserWeightMax(scale);
    }
}

// Answers false when there is no engine, as canRedo does.
bool ScanManager::canUndo()
{
    return m_scan && m_scan->canRollbackOneFragment();
}

bool ScanManager::canRedo()
{
    return m_scan && m_scan->canRecoverOneFragment();
}

void ScanManager::undo()
{
    if (m_scan) {
        m_scan->rollbackOneFragment();
    }
}

void ScanManager::redo()
{
    if (m_scan) {
        m_scan->recoverOneFragment();
    }
}

// Returns the engine's result, or -1 without an engine. Only a result of 0 marks the cache as
// removed; a failure leaves the mark as it was.
int ScanManager::removeCache()
{
    if (!m_scan) {
        return -1;
    }
    const int result = m_scan->removeCache();
    if (result == 0) {
        m_cacheRemoved.store(true);
    }
    return result;
}

void ScanManager::setDepthLimits(double nearLimit, double farLimit)
{
    if (m_scan) {
        m_scan->setDepthRange(nearLimit, farLimit);
    }
}

void ScanManager::setAlgoParameters(AlgoParameters parameters)
{
    if (!m_scan) {
        return;
    }
    // The engine takes the marker detection thresholds; the extraction
    // values travel with each fusion.
    MarkerDetectionParams marker;
    marker.minAb = parameters.minAb;
    marker.maxMeanFitError = parameters.maxMeanFitError;
    marker.maxMaxFitError = parameters.maxMaxFitError;
    // This field is cast to a 32-bit integer on the way; the others are assigned as they are.
    marker.minWidthHeight = static_cast<std::int32_t>(parameters.minWidthHeight);
    marker.epipolarError = parameters.epipolarError;
    marker.diameter = parameters.diameter;
    marker.abThreshold = parameters.abThreshold;
    m_scan->setMarkerDetectionParams(marker);
}

// The folder comes from entry 0 of the scanner properties. Without a camera manager or that entry
// the engine is still called, with an empty folder.
void ScanManager::applyCameraParams()
{
    if (!m_scan) {
        return;
    }
    std::string folder;
    if (m_cameraManager) {
        const auto properties = m_cameraManager->getScannerProperties();
        const auto found = properties.find(0);
        if (found != properties.end()) {
            folder = found->second;
        }
    }
    m_scan->setCameraParams(folder);
}

// Unlike applyCameraParams this hands over no folder and does not consult the camera manager.
void ScanManager::reloadCameraParams()
{
    if (m_scan) {
        m_scan->reloadCameraParams();
    }
}

void ScanManager::setMarkerDiameter(double diameter)
{
    if (m_scan) {
        m_scan->setMarkerDiameter(diameter);
    }
}

void ScanManager::setPreviewInterval(double interval)
{
    if (m_scan) {
        m_scan->setPreviewInterval(interval);
    }
}

void ScanManager::setPreviewExtractWeight(double weight)
{
    if (m_scan) {
        m_scan->setPreviewExtractWeight(weight);
    }
}

void ScanManager::setFrontDepthGridInterval(int interval)
{
    if (m_scan) {
        m_scan->setFrontDepthGridInterval(interval);
    }
}

// The base reaches the engine as its pattern density parameter.
void ScanManager::setRecommendDensityBase(int base)
{
    if (m_scan) {
        m_scan->setPatternDensityParam(base);
    }
}

void ScanManager::startEngineThread()
{
    if (m_scan) {
        m_scan->restartWorker();
    }
}

void ScanManager::stopEngineThread()
{
    if (m_scan) {
        m_scan->stopWorker();
    }
}

// The result 0 also stands for having no engine, so it does not prove that one exists. The same
// holds for engineMarkerRegistMode.
int ScanManager::engineScanMode()
{
    return m_scan ? m_scan->getScanMode() : 0;
}

int ScanManager::engineMarkerRegistMode()
{
    return m_scan ? m_scan->getMarkerRegistMode() : 0;
}

void ScanManager::setScanBoxFromView(const std::vector<std::vector<float>>& corners)
{
    if (!m_scan) {
        return;
    }
    std::vector<DIZ::Vector3> points;
    points.reserve(corners.size());
    for (const auto& corner : corners) {
        // A corner needs three numbers. Shorter ones are skipped and extra numbers ignored, with
        // the order kept: eight corners, one of them holding two numbers, give the engine seven
        // points. It can also receive an empty list.
        if (corner.size() >= 3) {
            points.emplace_back(corner[0], corner[1], corner[2]);
        }
    }
    m_scan->setScanBox(points);
}
