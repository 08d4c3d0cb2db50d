/*
 * Shows the live camera view before a scan, and readies the engine again when an existing scan is
 * continued. stateEnter initialises the engine, resumes the stream and empties the scene; for a
 * continued scan it then runs readyContinueScan on a worker behind a dialog. Each accepted record
 * passes through recvRenderData, which draws clouds at once and hands markers to the GUI thread.
 * m_goOnScan decides the drawing: a new scan shows one current cloud, a continued one the scanned
 * cloud plus the current one. The atomic members are shared between the entry and the record path.
 */
#include "ScanStatePreview.h"

#include "CommonLoopProcessDialog.h"
#include "NaloProjectManager.h"
#include "NaloScanModelData.h"
#include "NaloUtil.h"
#include "ScanManager.h"
#include "ScanRenderRes.h"
#include "ScanStateSteps.h"

#include "CameraManager.h"
#include "IScan.h"
#include "LogRecord.h"
#include "Logger.h"
#include "NaloProject.h"
#include "PointCloud.h"
#include "ScanRenderData.h"
#include "ScanSubProject.h"

#include <QDebug>
#include <QMetaObject>

#include <chrono>
#include <thread>


// The callback is kept as a member because initScan passes it to the engine on each entry.
ScanStatePreview::ScanStatePreview(std::shared_ptr<nl::IScan> scan, ScanManager* manager,
                                   NotifyCallback notifyCallback, QObject* parent)
    : ScanStateBase(std::move(scan), manager, parent)
    , m_notifyCallback(std::move(notifyCallback))
{
}

ScanStatePreview::~ScanStatePreview()
{
    qDebug() << "~ScanStatePreview end";
}

void ScanStatePreview::init(NaloFrame* frame, std::shared_ptr<ScanRenderRes> renderRes)
{
    ScanStateBase::init(frame, std::move(renderRes));
}

void ScanStatePreview::stateEnter(int previous, ParamMap& params)
{
    m_manager->m_liveView.store(true);
    NL_INFO << "ScanStatePreview::stateEnter, from " << previous;
    initScan(params);
    std::this_thread::sleep_for(std::chrono::microseconds(10));
    CameraManager* camera = m_manager->cameraManager();
    if (camera && camera->isConnected(0)) {
        // Resumes a started stream; the device refuses a stream that was
        // never started, and the panel starts it.
        camera->resumeStream(ScanningStream, 0);
    }
    // recvRenderData drops records while this flag is set, so clouds appear only from here on,
    // after the engine has been initialised.
    m_manager->m_clearedUp.store(false);

    releaseSceneContainer();
    clearSceneContainer();
    updateSceneContainer();
    const bool continued = m_manager->m_goOnScan.load();
    if (m_renderRes) {
        m_renderRes->setCurGeoShowInfo(!continued, 2);
        if (!continued) {
            // Scanning draws the current frame without the depth test: its
            // first paint should not be the one that readies that drawing.
            m_renderRes->prepareCurGeoDepthTest(false);
        }
        m_renderRes->home();
        m_renderRes->clearPCGeodeCur();
        m_renderRes->clearPCGeodeCurMark();
        m_renderRes->clearPCGeodeSumMark();
        m_renderRes->clearPCGeodePnd();
        m_renderRes->clearPCGeodeSum();
        m_renderRes->showGeodeCur(false);
        m_renderRes->showGeodeCurMark(false);
        m_renderRes->showGeodeSumMark(false);
        m_renderRes->showGeodePnd(false);
        m_renderRes->showGeodeSum(false);
        m_renderRes->clearGeodeCache();
    }
    emit sigPreviewStart();
    // Rearms the two one-time actions of drawClouds, so each entry can log a missing cache once
    // and emit sigCamStab once.
    m_logCacheMissing.store(true);
    m_camStabSent.store(0);

    const ScanSubProjectPtr subProject = ScanManager::currentScanSubProject();
    // A new scan starts at 0; a continued one starts from the frame count stored in its
    // sub-project.
    const int frameCount = continued ? scanstate::intProperty(subProject, scanstate::kPropFrameCount) : 0;
    const int registMode = m_scan->getMarkerRegistMode();
    // Stored before the signal, so recvRenderData signals again only if the registration mode
    // later gives a different kind.
    m_tipType.store(registMode == 1 ? 1 : 0);
    emit m_manager->sigFramesTipType(m_tipType.load());
    if (continued) {
        // Modes 1 and 2 pass on the markers the manager holds; other modes pass an empty
        // framework. This happens before readyContinueScan readies the engine.
        m_scan->setGlobalMarkers(registMode == 1 || registMode == 2 ? m_manager->markerList() : nl::MarkerFramework());
    }
    emit sigScanFrameCount(frameCount, true);
    NL_INFO << "ScanStatePreview::stateEnter, done ";

    if (continued) {
        QString title = tr("继续扫描");
        QString text = tr("进入预览状态") + "...";
        // A cancelled continuation changes only the dialog's texts; the engine is readied again in
        // both cases.
        if (m_manager->m_goOnScanCancel.load()) {
            title = tr("取消续扫");
            text = tr("返回预览状态") + "...";
        }
        CommonLoopProcessDialog dialog(title, text, m_manager->dialogParent());
        // The worker gets its own copy, so it does not depend on the caller's map.
        const ParamMap copy = params;
        NaloUtil::asyncProcessing<CommonLoopProcessDialog>(&dialog, [this, copy](CommonLoopProcessDialog*) {
            readyContinueScan(copy);
            return true;
        });
        NL_INFO << "ScanStatePreview::readyScan, done ";
    }
    // Shown again after a continued scan has been readied. In registration mode 1 the current
    // cloud stays hidden and only markers appear.
    if (m_renderRes) {
        m_renderRes->showGeodeCur(registMode != 1);
        m_renderRes->showGeodeCurMark(true);
        m_renderRes->showGeodeSumMark(true);
    }
}

// Collects the caller's parameters and the scanner's properties into one map for the engine. False
// means that a required property is missing and the engine was not called; an engine error is
// logged and still gives true.
bool ScanStatePreview::initScan(const ParamMap& params)
{
    NL_INFO << "ScanStatePreview::initScan";
    CameraManager* camera = m_manager->cameraManager();
    const std::map<int, std::string> properties = camera ? camera->getScannerProperties() : std::map<int, std::string>();
    std::map<int, std::string> values;
    // All four keys are required. Without a camera the property map is empty and the first key
    // already ends the method, so camera can be used below without another null check.
    for (int key : {0, 1, 3, 4}) {
        const auto it = properties.find(key);
        if (it == properties.end()) {
            m_logger->error("Camera path param error!{}", key);
            m_logger->error("Get camera para error!");
            return false;
        }
        values[key] = it->second;
    }
    const std::string serial = camera->getConnectedSerial(0);
    std::map<std::string, std::string> map;
    for (auto it = params.constBegin(); it != params.constEnd(); ++it) {
        map.emplace(it.key().toStdString(), it.value().toStdString());
    }
    std::int32_t width = 0;
    std::int32_t height = 0;
    camera->getStreamSize(1, width, height, 0);
    // emplace does not replace an existing key, and the caller's parameters went in first, so they
    // win. If params holds rgb_width as 640 and the stream reports 1280, the engine gets 640.
    map.emplace("param_path", values[0]);
    map.emplace("depth_scale", values[1]);
    map.emplace("scanner_name", serial);
    map.emplace("support_gyro", values[3]);
    map.emplace("gyro_version", values[4]);
    map.emplace("rgb_width", std::to_string(width));
    map.emplace("rgb_height", std::to_string(height));
    if (m_scan->initScan(map, m_notifyCallback) != 0) {
        m_logger->error("initScan failed");
    }
    return true;
}

// Runs on the worker while stateEnter waits in the dialog. A project is required; a missing
// sub-project or camera only leaves the guid or the serial empty.
void ScanStatePreview::readyContinueScan(const ParamMap& params)
{
    NL_INFO << "ScanStateScanning::readyScan, begin";
    NaloProjectManager* projects = m_manager->currentProjectManager();
    const std::shared_ptr<nl::NaloProject> project = projects ? projects->project() : nullptr;
    if (!project) {
        m_logger->error("ScanStateScanning::enter, project is nullptr");
        return;
    }
    const ScanSubProjectPtr subProject = ScanManager::currentScanSubProject();
    const std::string dataFolder = project->directory() + "/data";
    const std::string guid = subProject ? subProject->guid() : std::string();
    CameraManager* camera = m_manager->cameraManager();
    const std::string serial = camera ? camera->getConnectedSerial(0) : std::string();
    std::this_thread::sleep_for(std::chrono::microseconds(10));

    const std::map<std::string, std::string> map = scanstate::readyScanParams(params, dataFolder, guid, serial, false);
    NL_INFO << "ScanStateScanning::readyScan, call readyScan begin";
    if (m_scan->readyScan(dataFolder, map) != 0) {
        m_logger->error("ready scan failed");
    }
    NL_INFO << "ScanStateScanning::readyScan, call readyScan end";
    storeReadiedScan(serial, subProject, *project);
}

// Clears only the two marker groups. The clouds and m_liveView are left as they are for the next
// state.
void ScanStatePreview::stateExit(int next)
{
    if (m_renderRes) {
        m_renderRes->clearPCGeodeCurMark();
        m_renderRes->clearPCGeodeSumMark();
    }
    NL_INFO << "ScanStatePreview::stateExit, to " << next;
    emit sigPreviewStop();
}

void ScanStatePreview::setFrameRotation(bool rotated)
{
    m_scan->setRotateState(rotated ? 1 : 0);
}

bool ScanStatePreview::isFrameRotated()
{
    return m_scan->isRotated();
}

void ScanStatePreview::recvRenderData(const nl::ScanRenderData& data, bool showVertexColor)
{
    // The frames tip lives on the GUI thread: the signal reaches it queued,
    // only when the kind changed.
    const int tipType = m_scan->getMarkerRegistMode() == 1 ? 1 : 0;
    // exchange returns the previous kind: going from 0 to 1 signals once, and further records with
    // 1 stay silent. It stands before the early returns, so the tip follows the mode even while
    // records are dropped.
    if (m_tipType.exchange(tipType) != tipType) {
        emit m_manager->sigFramesTipType(tipType);
    }
    if (m_manager->m_clearedUp.load() || m_manager->m_paramsDirty.load()) {
        return;
    }
    if (!m_renderRes) {
        m_logger->error("ScanStatePreview::recvRenderData, m_renderRes is nullptr");
        return;
    }
    if (data.pointClouds.empty()) {
        m_logger->error("ScanStatePreview::recvRenderData, No point cloud data");
        return;
    }
    m_renderRes->clearRenderBox();
    const int registMode = m_scan->getMarkerRegistMode();
    m_renderRes->showGeodeCur(registMode != 1);
    bool hasPoints = false;
    const bool drawn = drawClouds(data, showVertexColor, registMode, hasPoints);
    // Called whether or not a cloud was drawn, because registration mode 1 draws no cloud and
    // continued scans skip some records.
    postMarkers(data, registMode);
    if (drawn) {
        // The camera is turned only when a drawn cloud holds points; an empty cloud leads to a
        // redraw alone.
        if (hasPoints && scanstate::sensorRotated(m_manager->cameraManager())) {
            m_renderRes->transCam();
        }
        m_renderRes->requestRedraw();
    }
    m_manager->setScanBoxFromView(scanstate::boxCorners(m_renderRes->cubeFilterPoints()));
}

// Returns whether a cloud was given to the renderer, while hasPoints tells whether one of them
// held points. An empty cloud can therefore give true with hasPoints false. The caller must have
// ruled out an empty cloud list, since slot 0 is read without a check.
bool ScanStatePreview::drawClouds(const nl::ScanRenderData& data, bool showVertexColor, int registMode,
                                  bool& hasPoints)
{
    bool drawn = false;
    const bool objectHoming = m_scan->getScanMode() != 0 && m_scan->objectFlag();
    // Picks how the view homes for this record. With object homing the frame's markers count too
    // and the blend is fixed at 0.1, so distanceStep and blend matter only in the other branch.
    auto homeOn = [&](const std::shared_ptr<NaloScanModelData>& model, int distanceStep, float blend) {
        if (objectHoming) {
            m_renderRes->homeByPointCloudAndMarkers(2, model, data.frameMarkerPoints, 20.0f, 0.1f, true, -1);
        } else {
            m_renderRes->homeByCurrentPointCloud(2, model, 20.0f, distanceStep, blend, true, -1);
        }
    };
    if (!m_manager->m_goOnScan.load()) {
        const std::shared_ptr<DIZ::PointCloud> cloud = data.pointClouds[0];
        if (cloud && registMode != 1) {
            auto model = std::make_shared<NaloScanModelData>(cloud, nullptr);
            m_renderRes->showGeodeCur(true);
            m_renderRes->drawModelCur(model, showVertexColor, true, 4);
            drawn = true;
            hasPoints = scanstate::pointCount(cloud) > 0;
            m_renderRes->calcPointsAABB(model, false, scanstate::frameCloudStep(scanstate::pointCount(cloud)));
            homeOn(model, 100, 0.05f);
        }
        return drawn;
    }
    // For a continued scan only records of kind 2 carry clouds to draw here; for others the caller
    // still posts the markers.
    if (data.kind != 2) {
        return false;
    }
    const std::shared_ptr<DIZ::PointCloud> scanned = data.pointClouds[0];
    if (!scanned) {
        // exchange lets only the first record without a scanned cloud log this; the flag is set
        // again on the next entry.
        if (m_logCacheMissing.exchange(false)) {
            NL_INFO << "can not get cache pc!";
        }
    } else if (registMode != 1) {
        auto model = std::make_shared<NaloScanModelData>(scanned, nullptr);
        m_renderRes->showGeodeSum(true);
        m_renderRes->drawModelSum(model, showVertexColor, true, 0);
        drawn = true;
        const std::size_t n = scanstate::pointCount(scanned);
        if (n > 0) {
            hasPoints = true;
            m_renderRes->calcPointsAABB(model, false, scanstate::sumCloudStep(n));
        }
        m_renderRes->home();
    }
    // The second slot is optional, so its presence is checked before it is read.
    const std::shared_ptr<DIZ::PointCloud> current = data.pointClouds.size() > 1 ? data.pointClouds[1] : nullptr;
    if (current && registMode != 1) {
        auto model = std::make_shared<NaloScanModelData>(current, nullptr);
        m_renderRes->showGeodeCur(true);
        m_renderRes->drawModelCur(model, showVertexColor, true, 4);
        drawn = true;
        if (scanstate::pointCount(current) > 0) {
            hasPoints = true;
        }
        // The exchange succeeds only while the stored value is 0, so the signal goes out with the
        // first current cloud drawn after an entry. expected must start at 0 each time, because a
        // failed exchange overwrites it.
        int expected = 0;
        if (m_camStabSent.compare_exchange_strong(expected, 1)) {
            emit sigCamStab();
        }
        m_renderRes->calcPointsAABB(model, false, scanstate::frameCloudStep(scanstate::pointCount(current)));
        homeOn(model, 10, 0.1f);
    }
    return drawn;
}

// Captures copies of the record's markers and a reference to the render resources, as the call may
// run after the record is gone.
void ScanStatePreview::postMarkers(const nl::ScanRenderData& data, int registMode)
{
    // Fused markers are shown in mode 1 only for a continued scan, in mode 2 for each record, and
    // in other modes not at all.
    const bool showSum = registMode == 1 ? m_manager->m_goOnScan.load() : registMode == 2;
    std::shared_ptr<ScanRenderRes> res = m_renderRes;
    ScanManager* manager = m_manager;
    // Only the newest frame's markers still waiting on the GUI thread are drawn.
    if (data.frameMarkerPoints.empty() && !showSum) {
        // Clearing takes the same route as drawing, so a frame without markers also supersedes an
        // older call still waiting and its markers do not reappear.
        postNewestMarkerCall([res]() {
            res->showGeodeCurMark(false);
            res->showMarks(true);
            res->resetMarks();
        });
        return;
    }
    postNewestMarkerCall(
        [res, manager, showSum, registMode, points = data.frameMarkerPoints, normals = data.frameMarkerNormals]() {
            res->showGeodeCurMark(true);
            res->showMarks(true);
            res->resetMarks();
            // Read when the call runs, so the display uses the manager's list as it is then, not
            // as it was when the record arrived.
            const ScanMarkerList markers = manager->markerList();
            if (showSum) {
                scanstate::drawSumMarks(*res, markers);
            }
            // Checked at run time: ScanStateNone resets the flag on leaving the preview, and a
            // call that was still waiting then skips the frame's markers.
            if (manager->m_liveView.load()) {
                // Normals are left out only if both values are non-zero: kind 1 in mode 2 draws
                // without them, while kind 0, or mode 0, draws with them.
                if (markers.kind != 0 && registMode != 0) {
                    res->drawMarksCurMarkWithoutNormal(points);
                } else {
                    res->drawMarksCurMarkWithNormal(points, normals);
                }
            }
            // Mode 1 draws no cloud to home on, so the view follows the markers instead.
            if (registMode == 1) {
                res->homeByMakerPoints(10.0f, 10, 0.1f, true, -1);
            }
        });
}
