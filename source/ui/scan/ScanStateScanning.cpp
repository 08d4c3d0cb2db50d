/*
 * Drives an active scan from entry to exit. A new scan entered from the preview gets its
 * sub-project and is readied on a worker, and startEngine follows from onScanReadied; a continued
 * scan, or an entry from another state, reaches startEngine directly. m_readying carries the
 * pending scan from prepareNewScan to onScanReadied, and deferSwitchEnd there is matched by
 * endDeferredSwitch once the outcome is known. While the engine runs, render records store
 * m_frameCount and the timer copies it into the current sub-project.
 */
#include "ScanStateScanning.h"

#include "NaloProjectManager.h"
#include "ScanManager.h"
#include "ScanRenderRes.h"
#include "ScanStateSteps.h"

#include "CameraManager.h"
#include "IViewContainer.h"
#include "IScan.h"
#include "LogRecord.h"
#include "Logger.h"
#include "NaloProject.h"
#include "ScanSubProject.h"

#include <QDebug>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <thread>

ScanStateScanning::ScanStateScanning(std::shared_ptr<nl::IScan> scan, ScanManager* manager, QObject* parent)
    : ScanStateBase(std::move(scan), manager, parent)
    , m_frameCountTimer(new QTimer(this))
    , m_readyWatcher(new QFutureWatcher<std::int32_t>(this))
{
    connect(m_frameCountTimer, &QTimer::timeout, this, &ScanStateScanning::slotFrameCountTimer);
    m_frameCountTimer->setInterval(50);
    // The watcher reports through the event loop of the thread it lives in, so onScanReadied runs
    // there and not on the worker.
    connect(m_readyWatcher, &QFutureWatcherBase::finished, this, &ScanStateScanning::onScanReadied);
}

ScanStateScanning::~ScanStateScanning()
{
    // The engine is not left to a worker of a state that is gone; its
    // completion is not delivered any more.
    m_readyWatcher->disconnect(this);
    // Blocks for as long as readyScan still runs; a watcher that was never given a future returns
    // at once.
    m_readyWatcher->waitForFinished();
    qDebug() << "~ScanStateScanning end";
}

bool ScanStateScanning::isReadyingScan() const
{
    // The worker's end and onScanReadied are two separate events. Between them isRunning is
    // already false, but m_readying still holds the sub-project, so the answer stays true until
    // onScanReadied takes it.
    return m_readying.subProject != nullptr || m_readyWatcher->isRunning();
}

void ScanStateScanning::init(NaloFrame* frame, std::shared_ptr<ScanRenderRes> renderRes)
{
    ScanStateBase::init(frame, std::move(renderRes));
}

void ScanStateScanning::stateEnter(int previous, ParamMap& params)
{
    NL_INFO << "ScanStateScanning::stateEnter, from " << previous;
    m_lastQualityScale = 0.0;
    if (m_manager->m_cacheRemoved.load() && m_renderRes) {
        m_renderRes->clearPCGeodeCur();
        m_renderRes->clearPCGeodeCurMark();
        m_renderRes->clearPCGeodeSumMark();
        m_renderRes->clearPCGeodePnd();
        m_renderRes->clearPCGeodeSum();
        m_renderRes->clearGeodeCache();
    }
    // Reset even without render resources, so a removal is handled by one entry and does not clear
    // the view again on the next resume.
    m_manager->m_cacheRemoved.store(false);

    if (previous == ScanManager::kStatePreview) {
        // Starts from an empty framework so that markers set for an earlier scan do not take part;
        // only scan mode 2 with registration mode 2 then loads the manager's list.
        m_scan->setGlobalMarkers(nl::MarkerFramework());
        if (m_scan->getScanMode() == 2 && m_scan->getMarkerRegistMode() == 2) {
            const ScanMarkerList markers = m_manager->markerList();
            m_scan->setGlobalMarkers(markers);
            if (m_renderRes) {
                scanstate::drawSumMarks(*m_renderRes, markers);
            }
        }
        if (!m_manager->m_goOnScan.load()) {
            // The switch ends once the engine is readied (onScanReadied).
            prepareNewScan(params);
            // The result needs no check: on failure the machine is already back in the preview.
            // Falling through would start the engine before readyScan has finished.
            return;
        }
        NL_INFO << "ScanStateScanning::stateEnter, emit begin";
        emit sigScanBegin();
    }
    // Reached by a continued scan, which the preview has readied, and by an entry from another
    // state such as the pause.
    startEngine();
}

void ScanStateScanning::startEngine()
{
    std::this_thread::sleep_for(std::chrono::microseconds(10));
    // Changed camera settings have to be in place before startScan; the flag is then dropped so
    // the next start does not apply them again.
    if (m_manager->m_cameraParamsChanged.load()) {
        m_manager->applyCameraParams();
        m_manager->m_cameraParamsChanged.store(false);
    }
    m_scan->startScan();
    NL_INFO << "ScanStateScanning::stateEnter, startScan finish ";

    if (m_renderRes) {
        // Registration mode 0 shows the current cloud and its markers without the summed ones,
        // mode 1 shows markers only, mode 2 shows all three. Other values leave the visibility as
        // it was.
        switch (m_scan->getMarkerRegistMode()) {
        case 0:
            m_renderRes->showGeodeCur(true);
            m_renderRes->showGeodeCurMark(true);
            m_renderRes->showGeodeSumMark(false);
            break;
        case 1:
            m_renderRes->showGeodeCur(false);
            m_renderRes->showGeodeCurMark(true);
            m_renderRes->showGeodeSumMark(true);
            break;
        case 2:
            m_renderRes->showGeodeCur(true);
            m_renderRes->showGeodeCurMark(true);
            m_renderRes->showGeodeSumMark(true);
            break;
        default:
            break;
        }
        m_renderRes->setCurGeoShowInfo(false, 2);
    }
    emit sigScanStart();
    NL_INFO << "ScanStateScanning::stateEnter, done ";
    // -1 means no count yet: slotFrameCountTimer ignores negative values, so a tick before the
    // next record cannot overwrite a stored count. A resumed scan holding "120" keeps it until a
    // record arrives.
    m_frameCount.store(-1);
    NL_INFO << "timer start";
    m_frameCountTimer->start();
}

NaloProjectManager* ScanStateScanning::newScanProjectManager() const
{
    // The same test as framework in newScanProject. Both must change together, or a sub-project of
    // type 5 would land in the working project.
    if (m_scan->getScanMode() == 2 && m_scan->getMarkerRegistMode() == 1) {
        return m_manager->globalMarkerProjectManager();
    }
    return m_manager->workProjectManager();
}

bool ScanStateScanning::prepareNewScan(const ParamMap& params)
{
    NaloProjectManager* projects = newScanProjectManager();
    if (!projects || !projects->project()) {
        m_logger->error("ScanStateScanning::enter, project is nullptr");
        returnToPreview(scanstate::kStatusNoProject);
        return false;
    }
    if (!newScanProject(projects)) {
        m_logger->error("newScanProject failed, exit scanning.");
        returnToPreview(scanstate::kStatusSubProjectFailed);
        return false;
    }
    NL_INFO << "ScanStateScanning::readyScan, begin";
    const std::shared_ptr<nl::NaloProject> project = projects->project();
    const ScanSubProjectPtr subProject = ScanManager::currentScanSubProject();
    // A project in /p/a gives /p/a/data; the same folder goes into the parameter map and to
    // readyScan.
    const std::string dataFolder = project->directory() + "/data";
    const std::string guid = subProject ? subProject->guid() : std::string();
    CameraManager* camera = m_manager->cameraManager();
    const std::string serial = camera ? camera->getConnectedSerial(0) : std::string();
    const std::map<std::string, std::string> map = scanstate::readyScanParams(params, dataFolder, guid, serial, true);

    m_readying = Readying{projects, project, subProject, serial};
    // Both failure returns lie above this call, so they owe no endDeferredSwitch. From here on the
    // switch stays open until onScanReadied closes it.
    m_manager->deferSwitchEnd();
    // The engine readies the scan on a worker (it loads its configuration
    // and sets up the tracking): the window stays responsive meanwhile.
    std::shared_ptr<nl::IScan> scan = m_scan;
    // The worker gets its own copies of the folder and the map and a shared hold on the engine, so
    // it touches no member of the state. Code 0 means readied.
    m_readyWatcher->setFuture(QtConcurrent::run([scan, dataFolder, map]() -> std::int32_t {
        NL_INFO << "ScanStateScanning::readyScan, call readyScan begin";
        const std::int32_t code = scan->readyScan(dataFolder, map);
        NL_INFO << "ScanStateScanning::readyScan, call readyScan end";
        return code;
    }));
    return true;
}

void ScanStateScanning::onScanReadied()
{
    // Taken into a local that keeps the project and sub-project alive to the end of the function.
    // The move leaves the raw projects pointer in place, hence the explicit reset.
    const Readying readying = std::move(m_readying);
    m_readying = Readying();
    if (!readying.subProject) {
        return;
    }
    // A future that ended without a result, as a cancelled one may, counts as -1 and is handled as
    // a refusal; result() needs a stored value.
    const std::int32_t code = m_readyWatcher->future().resultCount() > 0 ? m_readyWatcher->result() : -1;
    if (m_manager->currentState() != ScanManager::kStateScanning || m_manager->m_clearedUp.load()) {
        // The state was left while the engine readied the scan (the scanner
        // went, the scan panel was left): the scan does not start and
        // nothing of it stays.
        m_logger->error("ScanStateScanning::onScanReadied, the scan was abandoned while readied");
        // Only an engine that was readied has something to stop.
        if (code == 0) {
            m_scan->stopScan();
        }
        if (m_manager->m_clearedUp.load()) {
            // What the clean-up does for a scan panel left in the preview.
            m_scan->exitScan();
        }
        dropNewScan(readying.projects, readying.subProject);
        // After a clean-up the machine can still stand in scanning. It goes back without the
        // status and signals of returnToPreview; a state entered meanwhile is left alone.
        if (m_manager->currentState() == ScanManager::kStateScanning) {
            m_manager->setCurrentState(ScanManager::kStatePreview);
        }
        m_manager->endDeferredSwitch();
        return;
    }
    if (code != 0) {
        m_logger->error("ready scan failed {:#x}", code);
        // The node goes before the preview is announced, so receivers of the status no longer find
        // the refused scan.
        dropNewScan(readying.projects, readying.subProject);
        returnToPreview(scanstate::kStatusReadyScanFailed);
        m_manager->endDeferredSwitch();
        return;
    }
    // Stored only after the engine accepted the scan, and before sigScanBegin. The begin signal
    // then precedes the engine start, as on the direct path in stateEnter.
    storeReadiedScan(readying.serial, readying.subProject, *readying.project);
    NL_INFO << "ScanStateScanning::stateEnter, emit begin";
    emit sigScanBegin();
    startEngine();
    m_manager->endDeferredSwitch();
}

void ScanStateScanning::dropNewScan(NaloProjectManager* projects, const ScanSubProjectPtr& subProject)
{
    // Nothing of the refused scan stays: the node goes, and the save
    // deletes its folder.
    if (ScanManager::currentScanSubProject() == subProject) {
        // Cleared before the node is removed, and only if it is still the current one: another
        // sub-project selected meanwhile stays current.
        ScanManager::setCurrentScanSubProject(nullptr);
    }
    if (projects) {
        projects->removeNode(subProject);
        projects->saveProject();
    }
}

bool ScanStateScanning::newScanProject(NaloProjectManager* projects)
{
    const bool framework = m_scan->getScanMode() == 2 && m_scan->getMarkerRegistMode() == 1;
    const QString name = projects->nextScanSubProjectName(framework ? QStringLiteral("frame") : QString(), QString());
    const ScanSubProjectPtr subProject = projects->createScanSubProject(name);
    // Set before the null check: when creation fails, the previous scan's sub-project is no longer
    // current, so no frame count can be written into it.
    ScanManager::setCurrentScanSubProject(subProject);
    if (!subProject) {
        m_logger->error("ScanStateScanning::newScanProject, createScanSubProject error");
        return false;
    }
    if (framework) {
        subProject->setType(5);
        subProject->setProperty(scanstate::kPropCreationKind, "7");
        subProject->save();
    }
    return true;
}

void ScanStateScanning::returnToPreview(int status)
{
    m_logger->error("ScanStateScanning::stateEnter, scan not started, back to preview ({:#x})", status);
    // The state changes before the signals go out, so a directly connected receiver that asks the
    // manager already sees the preview.
    m_manager->setCurrentState(ScanManager::kStatePreview);
    if (m_renderRes) {
        m_renderRes->showGeodeCur(m_scan->getMarkerRegistMode() != 1);
        m_renderRes->showGeodeCurMark(true);
        m_renderRes->showGeodeSumMark(true);
        m_renderRes->requestRedraw();
    }
    emit m_manager->sigScanStatusMessage(1, status);
    emit m_manager->sigPreviewStart();
}

void ScanStateScanning::stateExit(int next)
{
    const int scanMode = m_scan->getScanMode();
    NL_INFO << "ScanStateScanning::stateExit, to " << next;
    m_scan->stopScan();
    NL_INFO << "ScanStateScanning::stateExit, stopScan end ";
    std::this_thread::sleep_for(std::chrono::microseconds(10));
    if (m_renderRes) {
        m_renderRes->clearPCGeodeCurMark();
        // In scan mode 2 the summed markers stay in view after the scan stops.
        if (scanMode != 2) {
            m_renderRes->clearPCGeodeSumMark();
        }
    }
    emit sigScanStop();
    NL_INFO << "timer stop";
    m_frameCountTimer->stop();
    // One last call after the timer has stopped, since up to 50 ms of records may be unsaved: if
    // the last tick wrote 118 and the count is now 120, this stores 120.
    slotFrameCountTimer();
}

void ScanStateScanning::slotFrameCountTimer()
{
    const int count = m_frameCount.load();
    const ScanSubProjectPtr subProject = ScanManager::currentScanSubProject();
    if (count < 0 || !subProject) {
        return;
    }
    // m_frameCount holds fused markers in registration mode 1 and frames otherwise, so the
    // property has to follow the mode that recvRenderData used.
    const int property =
        m_scan->getMarkerRegistMode() == 1 ? scanstate::kPropMarkerCount : scanstate::kPropFrameCount;
    subProject->setProperty(property, std::to_string(count));
    emit sigScanFrameCount(count, true);
}

void ScanStateScanning::setShotMode(bool on)
{
    // Kept here as well as in the engine, because recvRenderData reads it for each record on the
    // engine thread; hence the atomic.
    m_shotMode.store(on);
    m_scan->setShotMode(on);
}

void ScanStateScanning::setShotNum(int count)
{
    emit sigSingleShot();
    m_scan->setShotNum(count);
}

int ScanStateScanning::getCurShotNum()
{
    return m_scan ? m_scan->getCurShotNum() : 0;
}

void ScanStateScanning::clearShotFrames()
{
    if (m_scan) {
        m_scan->dropPendingFrames();
    }
}

void ScanStateScanning::setShotReady(bool ready)
{
    if (m_scan) {
        m_scan->setAuxOption(ready);
    }
}

void ScanStateScanning::setQualityScale(int scale)
{
    IViewContainer* view = sceneContainer();
    // Without render resources or a view the value is dropped, not kept for later.
    if (m_renderRes && view) {
        view->setQualityMaximum(scale);
    }
}
