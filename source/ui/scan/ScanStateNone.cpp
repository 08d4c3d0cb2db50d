/*
 * Brings the machine back to rest. stateEnter clears the live view and takes the engine out of the
 * scan, then branches on the state it came from: leavePreview pauses the stream and sets the
 * selection, while cancelScan discards a new sub-project or closes a continued one. Both read
 * m_goOnScan, so it is reset only after they have returned, just before sigScanFinish.
 */
#include "ScanStateNone.h"

#include "NaloFrame.h"
#include "NaloProjectManager.h"
#include "ScanManager.h"
#include "ScanRenderRes.h"
#include "ScanStateSteps.h"

#include "CameraManager.h"
#include "IScan.h"
#include "LogRecord.h"
#include "Logger.h"
#include "ScanSubProject.h"

#include <QDebug>
#include <QDir>

ScanStateNone::ScanStateNone(std::shared_ptr<nl::IScan> scan, ScanManager* manager, QObject* parent)
    : ScanStateBase(std::move(scan), manager, parent)
{
}

ScanStateNone::~ScanStateNone()
{
    qDebug() << "~ScanStateNone end";
}

void ScanStateNone::stateEnter(int previous, ParamMap& /*params*/)
{
    NL_INFO << "ScanStateNone::stateEnter, from " << previous;
    clearLiveView();

    // Only a continued scan drops its newly scanned data here, while the engine is still in the
    // scan. A cancelled new scan loses its whole sub-project in cancelScan instead.
    if (previous == ScanManager::kStatePause && m_manager->m_goOnScan.load()) {
        NL_INFO << "ScanStateNone::stateEnter, removeCurrScannedData ";
        m_scan->removeCurrScannedData();
    }
    NL_INFO << "ScanStateNone::stateEnter, begin exitScan ";
    m_scan->exitScan();

    const int registMode = m_scan->getMarkerRegistMode();
    if (previous == ScanManager::kStatePreview) {
        leavePreview(registMode);
    } else if (previous == ScanManager::kStatePause) {
        cancelScan();
    }
    m_manager->m_goOnScan.store(false);
    emit sigScanFinish();
    NL_INFO << "ScanStateNone::stateEnter, done ";
}

void ScanStateNone::clearLiveView()
{
    if (!m_renderRes) {
        NL_INFO << "ScanStateNone::stateEnter, m_renderRes is nullptr";
        return;
    }
    m_renderRes->showGeodeCur(false);
    m_renderRes->showGeodeCurMark(false);
    m_renderRes->showGeodeSumMark(false);
    m_renderRes->clearPCGeodeSumMark();
    m_renderRes->resetMarks();
    m_renderRes->showMarks(false);
    m_renderRes->showGeodePnd(false);
    m_renderRes->showGeodeSum(false);
    m_renderRes->clearGeodeCache();
    m_renderRes->roateCamHalfOfPI();
    m_renderRes->updateBoundingBox();
    m_renderRes->requestRedraw();
}

void ScanStateNone::leavePreview(int registMode)
{
    // Marker calls the preview has queued read this flag when they run, so one that is still
    // waiting no longer draws the frame's markers.
    m_manager->m_liveView.store(false);
    NL_INFO << "ScanStateNone::stateEnter, begin pauseStream ";
    if (CameraManager* camera = m_manager->cameraManager()) {
        camera->pauseStream(false, 0);
    }
    NL_INFO << "ScanStateNone::stateEnter, end pauseStream ";

    const ScanSubProjectPtr subProject = ScanManager::currentScanSubProject();
    const int table = registMode == 1 ? 2 : 1;
    // Stays null when the preview was for a new scan, so chooseScanSubProject then gets the table
    // without a sub-project.
    std::shared_ptr<nl::ProjectNode> selected;
    if (m_manager->m_goOnScan.load()) {
        if (subProject) {
            // Readying the continued scan stored scan step 1 in the sub-project. This puts the
            // value of m_goOnScanKind in its place before the project is saved.
            subProject->setScanStep(m_manager->m_goOnScanKind.load());
        }
        if (NaloProjectManager* projects = scanstate::ownerOf(m_manager, subProject)) {
            projects->saveProject();
        }
        selected = subProject;
    }
    if (m_frame) {
        m_frame->chooseScanSubProject(table, selected);
    }
    // Applies to new and continued scans alike, as long as there is a current sub-project, scan
    // mode is 2 and registration mode is 1.
    if (m_scan->getScanMode() == 2 && registMode == 1 && subProject) {
        NL_INFO << "remove folder " << subProject->directory();
        scanstate::removeScanCache(subProject->directory());
    }
    m_manager->clearMarkerList();
}

// Undoes a paused scan. A continued one is only closed; a new one has its node removed from the
// project, the project saved and the current sub-project reset.
void ScanStateNone::cancelScan()
{
    const ScanSubProjectPtr subProject = ScanManager::currentScanSubProject();
    // The path is copied now because the sub-project is removed from the project before the folder
    // is dealt with.
    const QString folder = subProject ? QString::fromStdString(subProject->directory()) : QString();
    NaloProjectManager* projects = scanstate::ownerOf(m_manager, subProject);
    if (m_manager->m_goOnScan.load()) {
        // A continued scan keeps its sub-project; only the frames added since
        // it resumed were dropped.
        if (projects && subProject) {
            projects->closeDocument(std::static_pointer_cast<nl::ProjectNode>(subProject));
        }
        return;
    }
    if (subProject) {
        if (projects) {
            projects->removeNode(subProject);
            projects->saveProject();
        }
        // Done even when no project manager owns the sub-project, so the cancelled scan does not
        // stay current.
        ScanManager::setCurrentScanSubProject(nullptr);
    }
    emit sigScanFrameCount(0, false);
    if (!folder.isEmpty()) {
        // QDir::rmdir removes only an empty directory, so a folder that still holds files stays.
        QDir().rmdir(folder);
    }
}

void ScanStateNone::recvRenderData(const nl::ScanRenderData& /*data*/, bool /*showVertexColor*/)
{
}

// Only logs; unlike ScanStateFinish::stateExit it does not change the manager's state.
void ScanStateNone::stateExit(int next)
{
    NL_INFO << "ScanStateNone::stateExit, to " << next;
}
