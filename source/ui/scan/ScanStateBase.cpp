/*
 * Supplies what the scan states share: hooks that do nothing by default, drawing through a common
 * render resource, and the storing of a readied scan in the project. The drawing helpers depend on
 * init, which hands over the frame and the render resource; until then they return without
 * drawing. Storing takes the engine's parameters, maps their keys to sub-project properties
 * through a fixed table, adds limits that depend on the device series, and saves the project last.
 * The engine may be absent, in which case there are no poses and no parameters.
 */
#include "ScanStateBase.h"

#include "CameraManager.h"
#include "IScan.h"
#include "LatestHandOver.h"
#include "Logger.h"
#include "LogRecord.h"
#include "NaloFrame.h"
#include "NaloProject.h"
#include "NaloScanGlobal.h"
#include "ProjectPropertyId.h"
#include "ScanManager.h"
#include "ScanRenderRes.h"
#include "ScanSubProject.h"

#include <QDebug>

#include <utility>

namespace {

// Engine parameter key -> scan sub-project property, in writing order.
const std::pair<const char*, int> kScanParamProperties[] = {
    {"depth_width", nl::PropertyId::DepthWidth},
    {"depth_height", nl::PropertyId::DepthHeight},
    {"rgb_width", nl::PropertyId::ColorWidth},
    {"rgb_height", nl::PropertyId::ColorHeight},
    {"scan_accuracy", nl::PropertyId::AccuracyType},
    {"depth_scale", nl::PropertyId::DepthScale},
    {"ir_width", nl::PropertyId::IrWidth},
    {"ir_height", nl::PropertyId::IrHeight},
    {"scan_mode", nl::PropertyId::ScanMode},
    {"scan_object", nl::PropertyId::ScanObject},
    {"scan_texture", nl::PropertyId::ColorType},
    {"point_pitch", nl::PropertyId::PointPitch},
    {"recommend_point_pitch", nl::PropertyId::RecommendPointPitch},
    {"scanner_name", nl::PropertyId::ScannerSn},
    {"param_index", nl::PropertyId::ParamIndex},
    {"scan_pattern", nl::PropertyId::ScanPattern},
    {"model_path", nl::PropertyId::ModelPath},
};

} // namespace

// The code is the index into the table: 5 gives "ScanRegErrorCode::UNSTEADY". Code 4 has no name
// and returns an empty string, as do codes below 0 or above 11.
std::string scanRegErrorCodeText(int code)
{
    static const char* const kNames[] = {"OK",         "DROP",      "SEQ_FULL",  "EXCEPTION",    nullptr,    "UNSTEADY",
                                         "FEW_AMOUNT", "NO_FEATURE", "NOT_MATCH", "ERR_PRE_PROC", "ERR_PLANE", "FEW_MARK"};
    if (code < 0 || code > 11 || !kNames[code]) {
        return std::string();
    }
    return std::string("ScanRegErrorCode::") + kNames[code];
}

// Writes the allowed ranges for point pitch and mesh level, and the device name, into the current
// sub-project. Without a current sub-project nothing is written.
void writeDeviceLimits(const std::string& serial, ScanManager* manager)
{
    const ScanSubProjectPtr subProject = ScanManager::currentScanSubProject();
    if (!subProject) {
        return;
    }
    double pitchMin = 0.1;
    int meshMax = 6;
    // The limits follow the serial passed in, even if another scanner is connected. Series 0xE0000
    // gets a smallest pitch of 0.02 and mesh level 7; a series not listed keeps 0.1 and 6.
    switch (NaloScanGlobal::deviceSeriesFromSerial(QString::fromStdString(serial))) {
    case 0x30000:
        pitchMin = 0.02;
        break;
    case 0x40000:
        meshMax = 7;
        break;
    case 0xE0000:
        pitchMin = 0.02;
        meshMax = 7;
        break;
    default:
        break;
    }
    // The 'g' format writes "0.1" or "0.02", where std::to_string would give "0.100000".
    subProject->setProperty(nl::PropertyId::PointPitchMin, QString::number(pitchMin, 'g', 6).toStdString());
    subProject->setProperty(nl::PropertyId::PointPitchMax, "2");
    subProject->setProperty(nl::PropertyId::MeshLevelMin, "1");
    subProject->setProperty(nl::PropertyId::MeshLevelMax, std::to_string(meshMax));
    // The connected scanner's record names the device; without one the
    // serial the scan was readied with does.
    std::string deviceSerial = serial;
    nl::ScannerInfo info;
    if (manager && manager->cameraManager() && manager->cameraManager()->getOnlineDeviceInfo(info, 0)) {
        // strnlen stops at the field size, so a serial that fills the whole field without a
        // terminating zero is not read past its end.
        deviceSerial = std::string(info.serial, strnlen(info.serial, nl::ScannerInfo::kTextSize));
    }
    subProject->setProperty(nl::PropertyId::ScanDevice,
                            NaloScanGlobal::modelNameFromSerial(QString::fromStdString(deviceSerial)).toStdString());
}

// Defined here so that the hand-over template stays out of the header. The destructor is in this
// file for the same reason: destroying the owned object needs the complete type.
struct ScanStateBase::MarkerCalls
{
    nl::LatestHandOver<int, std::function<void()>> calls;
};

ScanStateBase::ScanStateBase(std::shared_ptr<nl::IScan> scan, ScanManager* manager, QObject* parent)
    : QObject(parent)
    , m_logger(nl::Logger::get("ScanState"))
    , m_scan(std::move(scan))
    , m_manager(manager)
    , m_markerCalls(std::make_unique<MarkerCalls>())
{
}

// All calls are posted under the one key 0, so they share a single place in the hand-over. An
// empty function is skipped, because calling it would throw.
void ScanStateBase::postNewestMarkerCall(std::function<void()> call)
{
    m_markerCalls->calls.post(this, 0, std::move(call), [](const std::function<void()>& newest, bool) {
        if (newest) {
            newest();
        }
    });
}

ScanStateBase::~ScanStateBase()
{
    qDebug() << "~ScanStateBase end";
}

// Until this has run the frame and the render resource are unset, and the scene helpers log an
// error or do nothing.
void ScanStateBase::init(NaloFrame* frame, std::shared_ptr<ScanRenderRes> renderRes)
{
    m_frame = frame;
    m_renderRes = std::move(renderRes);
}

// The default hooks here and below do nothing, so a state has to supply only those it needs. The
// void casts keep the compiler from warning about unused parameters.
void ScanStateBase::stateEnter(int previous, ParamMap& params)
{
    (void)previous, (void)params;
}

void ScanStateBase::recvRenderData(const nl::ScanRenderData& data, bool showVertexColor)
{
    (void)data, (void)showVertexColor;
}

void ScanStateBase::stateExit(int next)
{
    (void)next;
}

void ScanStateBase::setShotMode(bool on)
{
    (void)on;
}

void ScanStateBase::setShotNum(int count)
{
    (void)count;
}

// A state that takes no shots reports 0.
int ScanStateBase::getCurShotNum()
{
    return 0;
}

void ScanStateBase::clearShotFrames() {}

void ScanStateBase::setShotReady(bool ready)
{
    (void)ready;
}

void ScanStateBase::setFrameRotation(bool rotated)
{
    (void)rotated;
}

bool ScanStateBase::isFrameRotated()
{
    return false;
}

void ScanStateBase::setQualityScale(int scale)
{
    (void)scale;
}

// Null when no frame was handed to init, which also happens when the work frame was not a
// NaloFrame.
IViewContainer* ScanStateBase::sceneContainer() const
{
    return m_frame ? m_frame->mainView() : nullptr;
}

// The flag is kept even when apply is false, so a state that is not current knows the choice
// without touching the scene.
void ScanStateBase::showShotPositions(bool show, bool apply)
{
    m_showShotPositions = show;
    if (!apply || !m_renderRes) {
        return;
    }
    // Hiding hands over an empty list, so the same call covers both cases.
    m_renderRes->drawPyramids(show ? shotPoses() : QVector<DIZ::Matrix4x4>());
    m_renderRes->requestRedraw();
}

// Needs both the render resource and a scene. The first one missing is logged and ends the call,
// as in updateSceneContainer.
void ScanStateBase::clearSceneContainer()
{
    if (!m_renderRes) {
        m_logger->error("ScanStateBase::clearSceneContainer, m_renderRes is nullptr");
        return;
    }
    IViewContainer* scene = sceneContainer();
    if (!scene) {
        m_logger->error("ScanStateBase::clearSceneContainer, scene is nullptr");
        return;
    }
    m_renderRes->clearSceneContainer(scene);
}

void ScanStateBase::updateSceneContainer()
{
    if (!m_renderRes) {
        m_logger->error("ScanStateBase::updateSceneContainer, m_renderRes is nullptr");
        return;
    }
    IViewContainer* scene = sceneContainer();
    if (!scene) {
        m_logger->error("ScanStateBase::updateSceneContainer, scene is nullptr");
        return;
    }
    m_renderRes->updateSceneContainer(scene);
}

// Needs no scene, unlike clearing and updating, so it also works when no frame is set.
void ScanStateBase::releaseSceneContainer()
{
    if (!m_renderRes) {
        m_logger->error("ScanStateBase::releaseSceneContainer m_renderRes is nullptr!");
        return;
    }
    m_renderRes->releaseSceneContainer();
}

// Changes the shared render resource, so the colour setting takes effect for all states, whichever
// one receives the call.
void ScanStateBase::setRenderColor(bool show)
{
    if (!m_renderRes) {
        m_logger->error("ScanStateBase::setRenderColor m_renderRes is nullptr!");
        return;
    }
    m_renderRes->updateShowVertexColor(show);
    m_renderRes->requestRedraw();
}

QVector<DIZ::Matrix4x4> ScanStateBase::shotPoses() const
{
    QVector<DIZ::Matrix4x4> poses;
    if (!m_scan) {
        return poses;
    }
    for (const auto& entry : m_scan->getValidFrames()) {
        DIZ::Matrix4x4 pose;
        // Frames for which the engine has no pose are left out, so the list can be shorter than
        // the list of valid frames and its indices do not match frame ids.
        if (m_scan->getFramePose(entry.second, pose)) {
            poses.append(pose);
        }
    }
    return poses;
}

// Everything is written before the save, since later changes would not be in what is saved. A null
// sub-project skips the properties and the step, but the project is still saved.
void ScanStateBase::storeReadiedScan(const std::string& serial, const std::shared_ptr<nl::ScanSubProject>& subProject,
                                     nl::NaloProject& project)
{
    // This finds its target through currentScanSubProject, while the properties below go to the
    // sub-project passed in.
    writeDeviceLimits(serial, m_manager);
    std::map<int, std::string> properties;
    saveScanParamsToNode(properties);
    if (subProject) {
        subProject->setScanPropertyMap(properties);
        // setGoOnScan later reads this step back through scanStep().
        subProject->setScanStep(1);
    }
    NL_INFO << "ScanStateBase::storeReadiedScan, save begin";
    project.save();
    NL_INFO << "ScanStateBase::storeReadiedScan, finish";
}

// Copies those engine parameters that the table names. With no engine the parameter map stays
// empty, so each key is logged as missing and properties is left unchanged.
void ScanStateBase::saveScanParamsToNode(std::map<int, std::string>& properties)
{
    std::map<std::string, std::string> params;
    if (m_scan) {
        m_scan->getScanParams(params);
    }
    for (const auto& row : kScanParamProperties) {
        std::string value;
        // A key the engine did not report is skipped, so no empty value is written for it.
        if (findScanParam(row.first, value, params)) {
            properties[row.second] = value;
        }
    }
}

// On a missing key value keeps what it held and false is returned; the caller has to test the
// result before using it.
bool ScanStateBase::findScanParam(const std::string& key, std::string& value,
                                  const std::map<std::string, std::string>& params) const
{
    const auto found = params.find(key);
    if (found == params.end()) {
        m_logger->error("Camera path param error!");
        return false;
    }
    value = found->second;
    return true;
}
