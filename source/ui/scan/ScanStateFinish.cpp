/*
 * Ends a scan inside a single call of stateEnter. The GUI thread clears the live view and waits in
 * a dialog while a worker runs finishScan, which exports the markers, leaves the engine's scan and
 * pauses the stream. Afterwards the GUI thread stores the scan parameters, selects the sub-project
 * and saves its project, and stateExit sets the manager to the next state. The export must come
 * before exitScan, and m_goOnScan must stay set until the file name is chosen and the sub-project
 * is closed.
 */
#include "ScanStateFinish.h"

#include "NaloFrame.h"
#include "NaloProjectManager.h"
#include "NaloUtil.h"
#include "ScanManager.h"
#include "ScanRenderRes.h"
#include "ScanStateSteps.h"
#include "WaitingDialog.h"

#include "CameraManager.h"
#include "IScan.h"
#include "LogRecord.h"
#include "Logger.h"
#include "ScanSubProject.h"

#include <QDebug>
#include <QFileInfo>

#include <chrono>
#include <thread>

ScanStateFinish::ScanStateFinish(std::shared_ptr<nl::IScan> scan, ScanManager* manager, QObject* parent)
    : ScanStateBase(std::move(scan), manager, parent)
{
}

ScanStateFinish::~ScanStateFinish()
{
    qDebug() << "~ScanStateFinish end";
}

void ScanStateFinish::stateEnter(int previous, ParamMap& /*params*/)
{
    NL_INFO << "ScanStateFinish::stateEnter, from " << previous;
    clearLiveView();
    {
        WaitingDialog dialog(m_manager->dialogParent(), QString());
        NaloUtil::asyncProcessing<WaitingDialog>(&dialog,
                                                 [this, previous](WaitingDialog*) { return finishScan(previous); });
    }
    // Registration mode 1 selects table 2, other modes table 1; ScanStateNone::leavePreview uses
    // the same mapping.
    const int table = m_scan->getMarkerRegistMode() == 1 ? 2 : 1;
    NL_INFO << "ScanStateFinish::stateEnter, final begin";
    if (m_renderRes) {
        m_renderRes->resetMarks();
    }
    const ScanSubProjectPtr subProject = ScanManager::currentScanSubProject();
    // The project that holds the sub-project is saved, whichever project
    // the user works on now.
    NaloProjectManager* projects = scanstate::ownerOf(m_manager, subProject);
    // The parameters go into the sub-project before saveProject further down, so the save includes
    // them. Without a sub-project the collected map is dropped.
    std::map<int, std::string> properties;
    saveScanParamsToNode(properties);
    if (subProject) {
        subProject->setScanPropertyMap(properties);
    }
    NL_INFO << "ScanStateFinish::stateEnter, save begin";
    // Only a continued scan closes its sub-project here, which is why m_goOnScan is reset near the
    // end of the entry and not earlier.
    if (m_manager->m_goOnScan.load() && projects && subProject) {
        projects->closeDocument(std::static_pointer_cast<nl::ProjectNode>(subProject));
    }
    NL_INFO << "ScanStateFinish::stateEnter, save end";
    std::this_thread::sleep_for(std::chrono::microseconds(100));
    if (m_frame) {
        m_frame->chooseScanSubProject(table, subProject);
    }
    emit sigScanFrameCount(0, false);
    // Sent before the project is saved and before m_goOnScan is reset, so a directly connected
    // slot still sees the flag of the scan that just ended.
    emit sigScanFinish();
    // With no owning project the entry only logs an error; the marker list, the flag and the state
    // are still reset below.
    if (projects && projects->project()) {
        projects->saveProject();
    } else {
        m_logger->error("ScanStateFinish::stateEnter project is null");
    }
    NL_INFO << "ScanStateFinish::stateEnter, final end";
    m_manager->clearMarkerList();
    m_manager->m_goOnScan.store(false);
    stateExit(ScanManager::kStateNone);
    NL_INFO << "ScanStateFinish::stateEnter, done ";
}

// Hides and clears the groups first, then updates the bounding box, and asks for one redraw at the
// end that covers all of it. Without render resources the entry carries on with the engine and
// project steps.
void ScanStateFinish::clearLiveView()
{
    if (!m_renderRes) {
        NL_INFO << "ScanStateFinish::stateEnter, m_renderRes is nullptr";
        return;
    }
    m_renderRes->showGeodeCur(false);
    m_renderRes->showGeodeCurMark(false);
    m_renderRes->showGeodeSumMark(false);
    m_renderRes->clearPCGeodeSumMark();
    m_renderRes->showGeodePnd(false);
    m_renderRes->showGeodeSum(false);
    m_renderRes->clearGeodeCache();
    m_renderRes->roateCamHalfOfPI();
    m_renderRes->updateBoundingBox();
    m_renderRes->resetMarks();
    m_renderRes->showMarks(false);
    m_renderRes->requestRedraw();
}

// Returns true in every case. A failed export is logged and remembered in frameworkWritten, which
// then keeps the scan cache from being removed.
bool ScanStateFinish::finishScan(int previous)
{
    const int scanMode = m_scan->getScanMode();
    const int registMode = m_scan->getMarkerRegistMode();
    const ScanSubProjectPtr subProject = ScanManager::currentScanSubProject();
    // Needs a scan that was running or paused, scan mode 1 or 2, and a sub-project. Coming from
    // pause in mode 2 qualifies; scan mode 0 does not, so nothing is exported.
    const bool markerScan = (previous == ScanManager::kStateScanning || previous == ScanManager::kStatePause) &&
                            (scanMode == 1 || scanMode == 2) && subProject;

    // The framework is taken and written while the engine still holds the
    // scan: leaving the scan drops its markers.
    bool frameworkWritten = false;
    if (markerScan) {
        // The manager's list comes first, and the engine is asked only when that list is empty. If
        // both are empty no file is written, frameworkWritten stays false and the cache is kept.
        ScanMarkerList markers = m_manager->markerList();
        if (markers.points.empty()) {
            m_scan->getMarkerFramework(markers);
        }
        if (!markers.points.empty()) {
            const std::string folder = subProject->directory();
            // Tested before the export, because the result decides the name of the file about to
            // be written.
            const bool fuseExists = QFileInfo::exists(QString::fromStdString(folder + scanstate::kFuseMarkerFile));
            const std::string path =
                folder + scanstate::markerFileName(scanMode, registMode, m_manager->m_goOnScan.load(), fuseExists);
            frameworkWritten = m_scan->exportMarkerFramework(path, markers);
            if (!frameworkWritten) {
                m_logger->error("ScanStateFinish::stateEnter, marker framework not written: {}", path);
            }
        }
    }

    NL_INFO << "ScanStateFinish::stateEnter, begin exitScan ";
    m_scan->exitScan();
    NL_INFO << "ScanStateFinish::stateEnter, begin pauseStream ";
    if (CameraManager* camera = m_manager->cameraManager()) {
        camera->pauseStream(false, 0);
    }
    NL_INFO << "ScanStateFinish::stateEnter, end pauseStream ";

    // A framework sub-project keeps neither the point-cloud cache nor the
    // raw preview, but only once its framework is safely on disk.
    if (markerScan && registMode == 1 && frameworkWritten) {
        NL_INFO << "remove folder " << subProject->directory();
        scanstate::removeScanCache(subProject->directory());
    }
    return true;
}

void ScanStateFinish::recvRenderData(const nl::ScanRenderData& /*data*/, bool /*showVertexColor*/)
{
}

// Sets the manager's state directly, so the machine returns to 0 without ScanStateNone::stateEnter
// running its clean-up.
void ScanStateFinish::stateExit(int next)
{
    NL_INFO << "ScanStateFinish::stateExit, to " << next;
    m_manager->setCurrentState(next);
}
