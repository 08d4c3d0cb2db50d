/*
 * Keeps the fused result on screen while the scan stands still. stateEnter hides the current frame
 * and stateExit shows it again. In between, recvRenderData draws the clouds on the calling thread
 * and queues the marker display and the frame count for the GUI thread. The count kept there
 * limits how many capture positions drawShotPositions shows.
 */
#include "ScanStatePause.h"

#include "NaloScanModelData.h"
#include "ScanManager.h"
#include "ScanRenderRes.h"
#include "ScanStateSteps.h"

#include "IScan.h"
#include "LogRecord.h"
#include "Logger.h"
#include "PointCloud.h"
#include "ScanRenderData.h"

#include <QDebug>
#include <QMetaObject>

#include <algorithm>

ScanStatePause::ScanStatePause(std::shared_ptr<nl::IScan> scan, ScanManager* manager, QObject* parent)
    : ScanStateBase(std::move(scan), manager, parent)
{
}

ScanStatePause::~ScanStatePause()
{
    qDebug() << "~ScanStatePause end";
}

void ScanStatePause::stateEnter(int previous, ParamMap& /*params*/)
{
    m_manager->m_liveView.store(false);
    const int scanMode = m_scan->getScanMode();
    NL_INFO << "ScanStatePause::stateEnter, from " << previous;
    if (m_renderRes) {
        // In scan mode 2 the visibility of the fused markers is left as it was.
        if (scanMode != 2) {
            m_renderRes->showGeodeSumMark(true);
        }
        m_renderRes->showGeodeCur(false);
        m_renderRes->showGeodeCache(false);
        m_renderRes->clearPCGeodeCur();
        m_renderRes->clearGeodeCache();
        m_renderRes->showGeodeCurMark(false);
        m_renderRes->clearPCGeodeCurMark();
        m_renderRes->requestRedraw();
    }
    emit sigScanPauseStart();
}

// Restores what stateEnter hid, except the cleared contents, which have to be drawn anew. The
// fused markers keep their visibility, and sigScanPauseStop goes out with or without render
// resources.
void ScanStatePause::stateExit(int next)
{
    m_manager->m_liveView.store(true);
    NL_INFO << "ScanStatePause::stateExit, to " << next;
    if (!m_renderRes) {
        NL_INFO << "ScanStatePause::stateExit, m_renderRes is nullptr";
    } else {
        m_renderRes->showGeodeCur(true);
        m_renderRes->showGeodeCurMark(true);
        m_renderRes->showGeodeCache(true);
        m_renderRes->requestRedraw();
    }
    emit sigScanPauseStop();
}

// Takes the fused cloud from slot 0 and the pending one from slot 1. Registration mode 1 draws
// neither and shows markers only.
void ScanStatePause::recvRenderData(const nl::ScanRenderData& data, bool showVertexColor)
{
    if (m_manager->m_clearedUp.load()) {
        return;
    }
    if (data.pointClouds.empty()) {
        m_logger->error("ScanStatePause::recvRenderData, no point cloud data");
        return;
    }
    if (!m_renderRes) {
        m_logger->error("ScanStatePause::recvRenderData, m_renderRes is nullptr");
        return;
    }
    const int registMode = m_scan->getMarkerRegistMode();
    bool drawn = false;
    const std::shared_ptr<DIZ::PointCloud> sum = data.pointClouds[0];
    if (sum && registMode != 1) {
        auto model = std::make_shared<NaloScanModelData>(sum, nullptr);
        m_renderRes->showGeodeSum(true);
        m_renderRes->drawModelSum(model, showVertexColor, true, 0);
        drawn = true;
        // An empty cloud is still passed to the renderer and counts as drawn; only the bounds
        // calculation is skipped.
        const int n = sum->GetPointCount();
        if (n > 0) {
            m_renderRes->calcPointsAABB(model, false, scanstate::sumCloudStep(static_cast<std::size_t>(n)));
        }
    }
    if (data.pointClouds.size() > 1) {
        const std::shared_ptr<DIZ::PointCloud> pending = data.pointClouds[1];
        if (pending && registMode != 1) {
            auto model = std::make_shared<NaloScanModelData>(pending, nullptr);
            m_renderRes->showGeodePnd(true);
            m_renderRes->drawModelPnd(model, showVertexColor, true, 0);
            drawn = true;
            const int n = pending->GetPointCount();
            if (n > 0) {
                m_renderRes->calcPointsAABB(model, true, scanstate::frameCloudStep(static_cast<std::size_t>(n)));
            }
        }
    }

    // The queued call may run after this method has returned, so it holds its own reference to the
    // render resources and copies of the marker vectors instead of referring to data.
    std::shared_ptr<ScanRenderRes> res = m_renderRes;
    ScanManager* manager = m_manager;
    QMetaObject::invokeMethod(
        this,
        [res, manager, registMode, points = data.fusedMarkerPoints, normals = data.fusedMarkerNormals,
         hasFrameMarkers = !data.frameMarkerPoints.empty()]() {
            if (registMode == 1) {
                res->showGeodeCurMark(false);
                res->showGeodeSumMark(true);
                res->resetMarks();
                // An empty marker set clears the display but leaves the manager's list unchanged.
                if (!points.empty()) {
                    res->drawMarksSumMarkWithNormal(points, normals);
                    manager->setMarkerList(0, points, normals);
                }
                res->requestRedraw();
            } else if (registMode == 2) {
                // Mode 2 draws the list held by the manager, read when the call runs, and not the
                // fused markers of this record.
                res->showGeodeCurMark(false);
                res->showGeodeSumMark(true);
                res->resetMarks();
                scanstate::drawSumMarks(*res, manager->markerList());
                res->requestRedraw();
            } else {
                // This branch asks for no redraw itself; the call queued below does so when a
                // cloud was drawn.
                res->showGeodeCurMark(hasFrameMarkers);
                res->resetMarks();
                res->drawMarksSumMarkWithNormal(points, normals);
            }
        },
        Qt::QueuedConnection);
    if (drawn) {
        // The count is compared and changed on the GUI thread. If it goes from 12 to 11, the
        // positions are redrawn with at most 11 poses; an unchanged count skips that and only asks
        // for a redraw.
        QMetaObject::invokeMethod(
            this,
            [this, frames = data.frameCount]() {
                if (frames != m_shotCount) {
                    m_shotCount = frames;
                    if (m_showShotPositions && m_scan->getMarkerRegistMode() != 1) {
                        drawShotPositions();
                    }
                }
                if (m_renderRes) {
                    m_renderRes->requestRedraw();
                }
            },
            Qt::QueuedConnection);
    }
    m_manager->m_fragmentBusy.store(false);
    // In registration mode 1 the number reported is that of the fused markers, not of frames.
    if (registMode == 1) {
        emit sigScanFrameCount(static_cast<int>(data.fusedMarkerPoints.size()), true);
    }
    m_manager->setScanBoxFromView(scanstate::boxCorners(m_renderRes->cubeFilterPoints()));
}

// Cuts the pose list to the frames last reported and never lengthens it: 10 poses with a count of
// 7 give the first 7, and a negative count is raised to 0 and gives none. Callers must have render
// resources.
void ScanStatePause::drawShotPositions()
{
    QVector<DIZ::Matrix4x4> poses = shotPoses();
    poses.resize(std::min(poses.size(), std::max(m_shotCount, 0)));
    m_renderRes->drawPyramids(poses);
}

// The choice is stored even when apply is false, so a later change of the frame count already
// follows it. Hiding, or registration mode 1, replaces the drawn positions with an empty list.
void ScanStatePause::showShotPositions(bool show, bool apply)
{
    m_showShotPositions = show;
    if (!apply || !m_renderRes) {
        return;
    }
    if (show && m_scan->getMarkerRegistMode() != 1) {
        drawShotPositions();
    } else {
        m_renderRes->drawPyramids({});
    }
    m_renderRes->requestRedraw();
}
