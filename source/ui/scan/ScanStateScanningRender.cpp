// The scanning state's drawing of the engine's render records (engine
// thread) and of the markers (posted to the GUI thread).

#include "ScanStateScanning.h"

#include "NaloScanModelData.h"
#include "NaloUtil.h"
#include "ScanManager.h"
#include "ScanRenderRes.h"
#include "ScanStateSteps.h"

#include "CameraManager.h"
#include "IScan.h"
#include "Logger.h"
#include "PointCloud.h"
#include "ScanRenderData.h"
#include "UtilModel.h"

#include <QMetaObject>


int ScanStateScanning::homeDistance() const
{
    CameraManager* camera = m_manager->cameraManager();
    if (!camera) {
        // -1 stands for no distance known; recvRenderData hands it on to homeByPointCloud as it
        // is.
        return -1;
    }
    return scanstate::homeDistance(util::modelIndexFromSerial(camera->getConnectedSerial(0)));
}

// Runs on the engine thread for records of kind 3. The clouds are taken by position: 0 is the sum,
// 1 the pending cloud, 2 the current frame. A missing or null cloud skips only its own step;
// markers, count and scan box are still updated.
void ScanStateScanning::recvRenderData(const nl::ScanRenderData& data, bool showVertexColor)
{
    if (m_manager->m_clearedUp.load() || data.kind != 3) {
        return;
    }
    if (data.pointClouds.empty()) {
        m_logger->error("ScanStateScanning::recvRenderData, no point cloud data");
        return;
    }
    if (!m_renderRes) {
        m_logger->error("ScanStateScanning::recvRenderData, m_renderRes is nullptr");
        return;
    }
    const int scanMode = m_scan->getScanMode();
    const int registMode = m_scan->getMarkerRegistMode();
    CameraManager* camera = m_manager->cameraManager();
    const int method = camera ? camera->scanMode() : 0;
    // Camera modes 0 and 4 draw the sum and pending clouds in plain or vertex colours, the others
    // by point quality. No camera counts as mode 0.
    const bool plainColours = method == 0 || method == 4;
    const bool shotMode = m_shotMode.load();
    // Static because qualityOf returns a reference, which must outlive the call. With three clouds
    // but one quality list, qualityOf(1) yields this empty list and does not read past the end.
    static const std::vector<float> kNoQuality;
    auto qualityOf = [&data](std::size_t i) -> const std::vector<float>& {
        return i < data.pointQualities.size() ? data.pointQualities[i] : kNoQuality;
    };

    bool hasSum = false;
    bool hasPending = false;
    const std::shared_ptr<DIZ::PointCloud> sum = data.pointClouds[0];
    if (sum && registMode != 1) {
        auto model = std::make_shared<NaloScanModelData>(sum, nullptr);
        m_renderRes->showGeodeSum(true);
        if (plainColours) {
            m_renderRes->drawModelSum(model, showVertexColor, true, 0);
        } else {
            m_renderRes->drawModelSumWithQuality(model, qualityOf(0), true, 0);
        }
        // An empty cloud is still passed to the drawing above, but it leaves the bounding box
        // alone and does not count as a sum.
        if (const std::size_t n = scanstate::pointCount(sum)) {
            hasSum = true;
            m_renderRes->calcPointsAABB(model, false, scanstate::sumCloudStep(n));
        }
    }
    const std::shared_ptr<DIZ::PointCloud> pending = data.pointClouds.size() > 1 ? data.pointClouds[1] : nullptr;
    if (pending && registMode != 1) {
        auto model = std::make_shared<NaloScanModelData>(pending, nullptr);
        m_renderRes->showGeodePnd(true);
        if (plainColours) {
            m_renderRes->drawModelPnd(model, showVertexColor, true, 0);
        } else {
            m_renderRes->drawModelPndWithQuality(model, qualityOf(1), true, 0);
        }
        if (const std::size_t n = scanstate::pointCount(pending)) {
            hasPending = true;
            m_renderRes->calcPointsAABB(model, true, scanstate::frameCloudStep(n));
        }
    }
    const std::shared_ptr<DIZ::PointCloud> current = data.pointClouds.size() > 2 ? data.pointClouds[2] : nullptr;
    if (current) {
        auto model = std::make_shared<NaloScanModelData>(current, nullptr);
        if (registMode != 1) {
            // The colour tells the user how the frame registered. Registration mode 1 draws no
            // clouds at all, but the model is still used below to aim the view.
            m_renderRes->drawModelCur(model, false, true, scanstate::registrationColor(data.regErrorCode, shotMode));
        }
        // Only a frame that registered without error is added to the preview clouds, and none
        // while a marker framework is scanned.
        if (data.regErrorCode == 0 && !(scanMode == 2 && registMode == 1)) {
            addTempPointCloudPreview(model, showVertexColor);
        }
        if (scanstate::sensorRotated(m_manager->cameraManager())) {
            m_renderRes->transCam(data.pose);
        }
        if (data.regErrorCode == static_cast<int>(ScanRegErrorCode::NOT_MATCH)) {
            if (!shotMode) {
                std::shared_ptr<ScanRenderRes> res = m_renderRes;
                // Queued to the thread of this state, as the call comes from the engine thread.
                // The copied pointer keeps the render resources alive until it runs. In shot mode
                // the view stays where it is.
                QMetaObject::invokeMethod(this, [res]() { res->homeByScene(); }, Qt::QueuedConnection);
            }
        } else {
            if (hasSum && hasPending && shotMode) {
                emit sigCollageError();
            }
            // Outside scan mode 0, with the object flag set, the frame's markers help to aim the
            // view; otherwise the cloud alone does, at a distance that depends on the connected
            // scanner.
            if (scanMode != 0 && m_scan->objectFlag()) {
                m_renderRes->homeByPointCloudAndMarkers(1, model, data.frameMarkerPoints, 40.0f, 0.1f, true, -1);
            } else {
                m_renderRes->homeByPointCloud(1, model, 25.0f, 10, 0.1f, true, homeDistance());
            }
        }
    }
    postMarkerDisplay(data, scanMode, registMode);

    int count = 0;
    if (registMode == 1) {
        count = static_cast<int>(data.fusedMarkerPoints.size());
    } else {
        // The engine's count leaves out what a continued scan had before: 300 saved frames and 25
        // new ones give 325. Markers in registration mode 1 are counted without such an addition.
        count = data.frameCount + (m_manager->m_goOnScan.load() ? m_manager->m_savedFrameCount.load() : 0);
    }
    // Picked up by the GUI thread's timer, which stores and announces it; this thread does not
    // touch the sub-project.
    m_frameCount.store(count);
    m_manager->setScanBoxFromView(scanstate::boxCorners(m_renderRes->cubeFilterPoints()));
}

void ScanStateScanning::addTempPointCloudPreview(const std::shared_ptr<NaloScanModelData>& model,
                                                 bool showVertexColor)
{
    if (!m_renderRes) {
        m_logger->error("ScanStateScanning::addTempPointCloudPreview, recvRenderData m_renderRes is nullptr");
        return;
    }
    m_renderRes->addTempPointCloudPreview(model);
    m_renderRes->showGeodeCacheLast(true);
    m_renderRes->drawModelCacheLast(model, showVertexColor, true, 0);
}

void ScanStateScanning::postMarkerDisplay(const nl::ScanRenderData& data, int scanMode, int registMode)
{
    // The GUI thread draws the markers with the frame's pose: the clouds
    // and their point qualities stay behind. Only the newest record still
    // waiting there is drawn (its marker lists hold all of the older ones).
    nl::ScanRenderData record;
    record.pose = data.pose;
    record.fusedMarkerPoints = data.fusedMarkerPoints;
    record.fusedMarkerNormals = data.fusedMarkerNormals;
    record.filterMarkerPoints = data.filterMarkerPoints;
    record.filterMarkerNormals = data.filterMarkerNormals;
    record.frameMarkerPoints = data.frameMarkerPoints;
    record.frameMarkerNormals = data.frameMarkerNormals;
    // The scan and registration modes are captured with the record, so they match its data even if
    // drawn later. Live view and shot mode are read when the call runs and so follow the user's
    // latest choice.
    postNewestMarkerCall(
        [this, record = std::move(record), scanMode, registMode]() {
            // Read again at drawing time, since the resources may be gone by then; the local copy
            // holds them until the drawing is done.
            const std::shared_ptr<ScanRenderRes> res = m_renderRes;
            if (!res) {
                return;
            }
            if (scanMode == 1 || scanMode == 2) {
                std::vector<DIZ::Vector3> points;
                std::vector<DIZ::Vector3> normals;
                points.reserve(record.frameMarkerPoints.size());
                for (const DIZ::Vector3& p : record.frameMarkerPoints) {
                    // Frame markers come in the frame's own coordinates and need its pose to line
                    // up with the fused ones. Normals go through rotateNormalByPose, as a
                    // direction must not take on the shift: a pose that only moves by (10, 0, 0)
                    // turns point (1, 2, 3) into (11, 2, 3) but leaves a normal (0, 0, 1) alone.
                    points.push_back(record.pose.TransformPoint(p));
                }
                for (const DIZ::Vector3& n : record.frameMarkerNormals) {
                    normals.push_back(ScanRenderRes::rotateNormalByPose(n, record.pose));
                }
                const bool live = m_manager->m_liveView.load();
                if (registMode == 0 || registMode == 1) {
                    res->showGeodeCurMark(true);
                    res->showGeodeSumMark(true);
                    res->showGeodeTmpMark(true);
                    // A record without fused markers must not wipe the list the manager already
                    // holds.
                    if (!record.fusedMarkerPoints.empty()) {
                        m_manager->setMarkerList(0, record.fusedMarkerPoints, record.fusedMarkerNormals);
                    }
                    res->resetMarks();
                    // A record may be drawn after the switch to the pause, where the fused and
                    // filtered markers are shown even with the live view off. The frame's own
                    // markers need the live view.
                    if (live || m_manager->isPauseState()) {
                        res->drawMarksSumMarkWithNormal(record.fusedMarkerPoints, record.fusedMarkerNormals);
                        res->drawMarksTmpMarkWithNormal(record.filterMarkerPoints, record.filterMarkerNormals);
                    }
                    if (live) {
                        res->drawMarksCurMarkWithNormal(points, normals);
                    }
                } else if (registMode == 2) {
                    res->showGeodeCurMark(true);
                    res->showGeodeSumMark(true);
                    res->resetMarks();
                    if (live) {
                        // In registration mode 2 the summed markers come from the manager's list,
                        // not from the record's fused markers.
                        const ScanMarkerList markers = m_manager->markerList();
                        scanstate::drawSumMarks(*res, markers);
                        // The frame's markers are drawn with normals only if that list is of kind
                        // 0; for other kinds just the points are passed.
                        if (markers.kind == 0) {
                            res->drawMarksCurMarkWithNormal(points, normals);
                        } else {
                            res->drawMarksCurMarkWithoutNormal(points);
                        }
                    }
                }
            } else {
                res->showGeodeCurMark(false);
                res->showGeodeSumMark(false);
                res->showGeodeTmpMark(false);
            }
            // Stands outside the scan mode branches, so shot positions are drawn even where the
            // markers were just hidden.
            if (m_shotMode.load() && m_showShotPositions && registMode != 1) {
                res->drawPyramids(shotPoses());
            }
            res->requestRedraw();
        });
}
