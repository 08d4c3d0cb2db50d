/*
 * Builds and configures the tracking managers, both the processor's own one and free-standing ones
 * for listed sub-projects. Small tables first turn scanner models, modes and objects into numbers
 * and names, and the names form the configuration file name. Both creation paths then follow the
 * same order: make a manager, load the configuration into a parser, initialise, hand over the
 * camera sets and load the stored project. createSLAM replaces m_pSLAM and resets the scan
 * counters that the render code reads, whereas createProjectSLAM returns a manager owned by the
 * caller. The state mutex guards both, because createSLAM swaps the manager and
 * createListedManager changes m_projectPath for a while.
 */
#include "Processor.h"

#include "ParamMapText.h"
#include "ScanCodes.h"

#include "CameraParams.h"
#include "CameraStreamParam.h"
#include "FileUtils.h"
#include "FrameMarkerDatasets.h"
#include "Manager.h"
#include "ModelProcess.h"
#include "ParamParser.h"
#include "SLAMConfig.h"

#include "LogRecord.h"
#include "UtilModel.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <stdexcept>

namespace nl {

namespace {

// Shared by every processor in the process, hence atomic. Rotation codes are computed from it when
// asked for, so flipping the switch does not alter codes already stored.
std::atomic<bool> g_rotationSwitch{false};
// Read when stream parameters are built. A later change does not reach parameter sets that already
// exist.
std::atomic<float> g_depthScale{0.1f};

// Model indexes whose sensors are mounted without a turn.
bool unturnedModel(int index)
{
    // Everything above 23 counts as unturned, so a new model index from 24 on gets no rotation
    // unless this line is changed.
    return index == 4 || index == 5 || (index >= 10 && index <= 13) || index == 17 || index == 18 || index > 23;
}

// Example: alignMode 1, scanObject 3 and a depth size of 640 x 480 give
// "slam_mark_body_640_480.cfg". Values outside the name tables put "default" in their place.
std::string configFileName(int alignMode, int scanObject, int width, int height)
{
    const std::string mode = Processor::registrationModeName(alignMode);
    const std::string object = Processor::scanObjectName(scanObject);
    char name[256];
    std::snprintf(name, sizeof(name), "slam_%s_%s_%d_%d.cfg", mode.c_str(), object.c_str(), width, height);
    return name;
}

// The manager's parameter record and its configuration file
// "slam_<mode>_<object>_<w>_<h>.cfg". False when the file is missing or
// unreadable: a scan never runs on the built-in values instead.
bool loadConfiguration(AS::SLAM::Manager& slam, AS::ParamParser& parser, int alignMode, int scanObject, int width,
                       int height, int objectFlag, int deviceClass, bool colour)
{
    const std::string configName = configFileName(alignMode, scanObject, width, height);
    AS::SLAM::SLAMConfig::Param param;
    param.alignMode = alignMode;
    param.depthWidth = width;
    param.depthHeight = height;
    param.objectFlag = objectFlag;
    param.deviceClass = deviceClass;
    param.colour = colour;
    // The parser is first prepared with the record for this scan, then the file is read into it.
    // Callers may load further settings into the same parser before init uses it.
    slam.initParamParser(param, parser);
    if (!slam.loadParamParser(configName, false, "", nullptr, parser)) {
        NL_ERROR << "tracking configuration not loaded: " << configName << " (configuration folder \""
                 << AS::SLAM::Manager::GetConfigFolder() << "\")";
        return false;
    }
    return true;
}

// Returns an owning raw pointer, which both callers put into a smart pointer at once. A factory
// may return null, so the result has to be checked.
AS::SLAM::Manager* newManager(const Processor::ManagerFactory& factory)
{
    return factory ? factory() : new AS::SLAM::Manager();
}

} // namespace

// ---------------------------------------------------------------------------
// Name tables and scanner-derived values

int Processor::deviceClassFromScanner(const std::string& scannerName)
{
    switch (util::modelIndexFromSerial(scannerName)) {
    case 2:
    case 3:
        return 1;
    case 14:
    case 19:
        return 2;
    case 20:
        return 3;
    case 23:
        return 5;
    default:
        return 0;
    }
}

// The result is a rotation code, with -1 for no turn. Codes with the switch off and on are 1 and 0
// for models 8, 14 and 19, 4 and 5 for model 23, and 0 and 3 for the rest. Code 0 thus means "on"
// in one group and "off" in another and cannot be read without the model.
int Processor::sensorRotateForScanner(const std::string& scannerName, bool rotateFlag)
{
    if (scannerName.empty() || !rotateFlag)
        return -1;
    const int index = util::modelIndexFromSerial(scannerName);
    if (unturnedModel(index))
        return -1;
    const bool on = globalRotationSwitch();
    if (index == 8 || index == 14 || index == 19)
        return on ? 0 : 1;
    if (index == 23)
        return on ? 5 : 4;
    return on ? 3 : 0;
}

// Reads the codes of sensorRotateForScanner backwards, so the model groups in both must stay the
// same. Example: model 23 with the switch on gets code 5, and 5 is the value that gives true here.
// Without a scanner name the global switch answers instead.
bool Processor::isSensorRotated(const std::string& scannerName, int rotation)
{
    if (scannerName.empty())
        return globalRotationSwitch();
    const int index = util::modelIndexFromSerial(scannerName);
    if (unturnedModel(index))
        return false;
    if (index == 8 || index == 14 || index == 19)
        return rotation == 0;
    if (index == 23)
        return rotation == 5;
    return rotation == 3;
}

int Processor::scanPatternFromText(const std::string& text)
{
    if (text.empty())
        return 0;
    // Takes the number before the first comma: "4,1" gives 4, and "4" gives 4 as well, because a
    // missing comma makes substr take the whole text. Text that does not start with a number makes
    // std::stoi throw.
    return std::stoi(text.substr(0, text.find(',')));
}

// These words are part of the configuration file names. Changing one means that the files must be
// renamed too.
std::string Processor::registrationModeName(int mode)
{
    switch (mode) {
    case 0:
        return "feature";
    case 1:
        return "mark";
    case 2:
        return "mix";
    default:
        return "default";
    }
}

std::string Processor::scanObjectName(int object)
{
    // The position is the object number, and the words go into the configuration file names, so
    // new entries belong at the end. The bounds check follows the array size by itself.
    static const char* const kNames[] = {"general", "face",  "head",       "body",         "dark",
                                         "large",   "body_large", "tovan_dark", "tovan_reflect"};
    if (object < 0 || object >= static_cast<int>(sizeof(kNames) / sizeof(kNames[0])))
        return "default";
    return kNames[object];
}

void Processor::setGlobalRotationSwitch(bool on)
{
    g_rotationSwitch = on;
}

bool Processor::globalRotationSwitch()
{
    return g_rotationSwitch.load();
}

float Processor::processDepthScale()
{
    return g_depthScale.load();
}

void Processor::setProcessDepthScale(float scale)
{
    g_depthScale = scale;
}

void Processor::setCustomLandmarks(std::vector<AS::MarkerPoint> landmarks)
{
    std::lock_guard<StateMutex> lock(m_slamMutex);
    // Stored only. createSLAM hands the list to the manager it builds, so a running manager does
    // not see a new list.
    m_customLandmarks = std::move(landmarks);
}

// ---------------------------------------------------------------------------
// Tracking configuration files

std::int32_t Processor::checkTrackingConfig(int scanMode, int scanObject, int depthWidth, int depthHeight,
                                            std::string* name)
{
    // Uses the same conversions and the same loader as a real scan, but on a temporary manager, so
    // m_pSLAM is not touched. The name is filled in before loading, which lets the caller report
    // it when the file is missing. Device class 0 and no colour do not affect the file name.
    int alignMode = 0;
    applyScanMode(scanMode, alignMode);
    int objectFlag = 0;
    applyScanObject(scanObject, objectFlag);
    if (name)
        *name = configFileName(alignMode, scanObject, depthWidth, depthHeight);
    AS::SLAM::Manager slam;
    AS::ParamParser parser;
    if (!loadConfiguration(slam, parser, alignMode, scanObject, depthWidth, depthHeight, objectFlag, 0, false))
        return scancode::kTrackingConfigMissing;
    return scancode::kSuccess;
}

// ---------------------------------------------------------------------------
// Tracking manager of the processor's own sub-project

bool Processor::createSLAM(bool waitForOrigin, const char* originModelPath, bool loaderFlag,
                           std::shared_ptr<DIZ::PointCloud> originCloud, bool loadFlag, bool configRequired)
{
    // Callers hold the state mutex already; taking it here too keeps every
    // release and replacement of the manager under it.
    std::lock_guard<StateMutex> lock(m_slamMutex);

    // The origin loader works on the manager that is about to go. Joining
    // from the loader itself raises std::system_error.
    joinLoadThread();

    // The old manager is told that no more frames will come and is destroyed before the new one is
    // made, so the two do not exist side by side.
    if (m_pSLAM) {
        m_pSLAM->addDepthFrameComplete();
        m_pSLAM.reset();
        traceManagerFreed(__LINE__);
    }

    // Set in advance, so the failure exits below need not set it. A missing configuration replaces
    // it with its own code, and only a successful init turns it into success.
    m_setupError = scancode::kCreateManagerFailed;
    m_pSLAM.reset(newManager(m_managerFactory));
    if (!m_pSLAM) {
        NL_ERROR << "creat slam failed: no tracking manager";
        return false;
    }
    AS::SLAM::Manager& slam = *m_pSLAM;
    // Mode 2 reaches the manager as 0. The difference is kept in m_markerRegistMode, which selects
    // the custom landmarks further down.
    slam.setMarkerRegistMode(m_markerRegistMode == 2 ? 0 : m_markerRegistMode);
    slam.setLogOpen(m_logOpen != 0);

    AS::ParamParser parser;
    m_configMissing.clear();
    if (!loadConfiguration(slam, parser, m_alignMode, m_scanObject, m_depthWidth, m_depthHeight, m_objectClass,
                           m_deviceClass, m_textureOn != 0)) {
        // Without configRequired a stored scan can still be opened. The file name kept in
        // m_configMissing then marks a manager that runs without its configuration.
        if (configRequired) {
            m_pSLAM.reset();
            m_setupError = scancode::kTrackingConfigMissing;
            return false;
        }
        m_configMissing = configFileName(m_alignMode, m_scanObject, m_depthWidth, m_depthHeight);
        NL_INFO << "the stored scan's results open on the built-in tracking values; continuing the scan needs "
                << m_configMissing;
    }

    // These settings are loaded after the file and before init. Each text is one "name value"
    // line: an interval of 0.5 becomes "previewInterval 0.500000". The buffer is reused, so each
    // text must be loaded before the next one is written.
    if (m_inputMode == 1) {
        char text[128];
        slam.loadParamParser(std::string("\n customPreview 1  \n"), parser);
        std::snprintf(text, sizeof(text), "\n previewExtractWeight %f \n", m_previewExtractWeight);
        slam.loadParamParser(std::string(text), parser);
        std::snprintf(text, sizeof(text), "\n previewLaserWeightMax %d \n", m_previewLaserWeightMax);
        slam.loadParamParser(std::string(text), parser);
        std::snprintf(text, sizeof(text), "\n previewInterval %f \n", m_previewInterval);
        slam.loadParamParser(std::string(text), parser);
        std::snprintf(text, sizeof(text), "\n previewLineIntervalScale %d \n", 4);
        slam.loadParamParser(std::string(text), parser);
    }
    if (m_scanPattern == 4)
        slam.loadParamParser(std::string("\n globalDeleteBoundarySize 0  \n"), parser);

    std::printf("AS INFO  [H %i] : \"m_pSLAM init begin\"\n", __LINE__);
    const bool initialised = slam.init(m_inputMode, m_alignMode, m_projectPath, parser, "cache", "dump");
    std::printf("AS INFO  [H %i] : \"m_pSLAM init end\"\n", __LINE__);
    if (!initialised) {
        // An uninitialised manager must not stay: the loop would feed it.
        NL_ERROR << "creat slam failed: init of the tracking manager failed";
        m_pSLAM.reset();
        return false;
    }

    m_setupError = scancode::kSuccess;
    m_laserWeightMax = static_cast<int>(slam.getPreviewLaserWeightMax());
    NL_INFO << "get Preview Laser Weight Max is " << m_laserWeightMax;

    slam.setLiveParam(1, 0.4f);
    slam.setLimit(60);
    slam.setFuseColor(m_textureOn != 0);
    slam.setClipPlane(m_clipPlaneOn != 0, -1, -1);
    slam.setLiveParam(2, 0.9f);
    slam.setDepthRange(m_depthMin, m_depthMax);
    slam.setFrontDepthGridInterval(m_frontDepthGridInterval, m_frontDepthGridInterval);

    // Sets that arrived before the manager existed are handed over once, under their own numbers,
    // and then forgotten. Without any, a single set 0 is made from m_cameraParams.
    if (!m_pendingCameraParams.empty()) {
        for (const auto& entry : m_pendingCameraParams) {
            if (!slam.setCameraParams(entry.first, entry.second))
                NL_WARN << "camera parameter set not taken: " << entry.first;
        }
        m_pendingCameraParams.clear();
    } else {
        if (!m_cameraParams.hasStreamParam()) {
            AS::CameraStreamParam stream(processDepthScale(), 1e10f, 0.1f, m_depthWidth, m_depthHeight, m_irWidth,
                                         m_irHeight, m_rgbWidth, m_rgbHeight, m_inputMode);
            stream.setSensorRotate(m_sensorRotate);
            m_cameraParams.setStreamParam(stream);
        }
        // A reference into m_cameraParams, so the radius and the rotation are changed in the set
        // that is handed over below. A depth width of 640 gives a clip radius of 320.
        AS::CameraStreamParam& stream = m_cameraParams.getStreamParam();
        stream.setDepthClipRadius(m_depthWidth / 2);
        stream.setSensorRotate(m_sensorRotate);
        if (!slam.setCameraParams(0, m_cameraParams))
            NL_WARN << "camera parameter set not taken: 0";
        m_cameraParamSetCount = 1;
    }

    const bool hasOriginPath = originModelPath != nullptr && originModelPath[0] != '\0';
    // A cloud takes precedence over a path and is usable at once. A path is loaded on a thread,
    // and m_engineReady is lowered before that thread starts, so nothing the loader sets is
    // overwritten here.
    if (originCloud) {
        slam.setOriginModelData(originCloud, false);
        m_engineReady = true;
    } else if (hasOriginPath) {
        m_engineReady = false;
        // Assigning to a std::thread that is still joinable would end the program. The
        // joinLoadThread call at the top makes sure the previous loader is finished.
        m_loadThread = std::thread(&Processor::originLoader, this, std::string(originModelPath), loaderFlag);
        if (waitForOrigin)
            m_loadThread.join();
    } else {
        m_engineReady = true;
    }

    slam.setAlignMode(m_alignMode);

    // Landmarks matter only for alignment by markers. Modes 1 and 2 use the list given by
    // setCustomLandmarks, mode 0 the marker file of the project. If that file cannot be read, the
    // scan goes on without landmarks and m_markerDatasets keeps its content.
    if (m_alignMode == 1) {
        if (m_markerRegistMode == 1 || m_markerRegistMode == 2) {
            slam.setCustomFrameLandmarks(m_customLandmarks);
        } else if (m_markerRegistMode == 0) {
            AS::FrameMarkerDatasets datasets;
            if (datasets.Import(m_projectPath + "/marker_framework.mkf")) {
                m_markerDatasets = datasets;
                std::vector<AS::MarkerPoint> landmarks;
                landmarks.reserve(datasets.markers.size());
                for (const AS::FrameMarker& marker : datasets.markers) {
                    AS::MarkerPoint point;
                    point.x = static_cast<float>(marker.position[0]);
                    point.y = static_cast<float>(marker.position[1]);
                    point.z = static_cast<float>(marker.position[2]);
                    point.nx = static_cast<float>(marker.normal[0]);
                    point.ny = static_cast<float>(marker.normal[1]);
                    point.nz = static_cast<float>(marker.normal[2]);
                    point.attribute0 = marker.weight;
                    point.attribute1 = static_cast<float>(marker.tag);
                    landmarks.push_back(point);
                }
                slam.setCustomFrameLandmarks(landmarks);
            } else {
                NL_INFO << "creat slam ImportMarkers from project failed!";
            }
        }
    }

    // The counters start again with the new manager. With m_registeredFrames at 0, renderScanning
    // asks for the whole model, and m_resultPending lets the result functions send again.
    m_lastPose = DIZ::Matrix4x4::Identity();
    m_registeredFrames = 0;
    m_fragmentBase = 0;
    m_resultPending = true;

    // The last argument is true only if the caller asked for it and there is neither an origin
    // cloud nor an origin path.
    slam.loadProjectByPath(m_projectPath + "/cache", m_alignMode, loadFlag && !originCloud && !hasOriginPath);

    const std::shared_ptr<DIZ::PointCloud> preview = slam.getPreviewCache(false);
    if (preview) {
        const int count = preview->GetPointCount();
        // Keeps the work of the bounding box small for big clouds: 800 points give step 1, 5000
        // give 10, and 250000 give 250, which is about 1000 steps through the cloud.
        const int step = count <= 1000 ? 1 : count <= 10999 ? 10 : count / 1000;
        AS::ModelProcess::ComputeAABB(*preview, m_previewMin, m_previewMax, step, false);
    } else {
        m_previewMin = DIZ::Vector3(0.0, 0.0, 0.0);
        m_previewMax = DIZ::Vector3(0.0, 0.0, 0.0);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Free-standing manager of a listed sub-project

std::unique_ptr<AS::SLAM::Manager> Processor::createListedManager(const ListedSubProject& project)
{
    std::lock_guard<StateMutex> lock(m_slamMutex);
    const std::string ownPath = m_projectPath;
    // m_projectPath points at the listed sub-project only while the manager is made. The mutex
    // covers the whole swap, and the catch makes sure that the line restoring the path is reached
    // after a failed number conversion, in which case null is returned.
    m_projectPath = project.path;
    std::unique_ptr<AS::SLAM::Manager> created;
    try {
        created.reset(createProjectSLAM(project));
    } catch (const std::exception& e) {
        NL_ERROR << "create project manager failed: " << e.what();
    }
    m_projectPath = ownPath;
    return created;
}

AS::SLAM::Manager* Processor::createProjectSLAM(const ListedSubProject& project)
{
    const std::map<std::string, std::string>& params = project.params;
    // std::stoi throws on empty or non-numeric text, so these entries are required.
    // createListedManager catches the exception. The rotation state and the infrared size are
    // optional and have defaults below.
    const int scanMode = std::stoi(paramText(params, "scan_mode"));
    const int scanObject = std::stoi(paramText(params, "scan_object"));
    const int depthWidth = std::stoi(paramText(params, "depth_width"));
    const int depthHeight = std::stoi(paramText(params, "depth_height"));
    const bool colour = std::stoi(paramText(params, "scan_texture")) != 0;
    const int paramIndex = std::stoi(paramText(params, "param_index"));
    const std::string scannerName = paramText(params, "scanner_name");
    const std::string rotateText = paramText(params, "rotate_state");
    // Empty text counts as rotated; otherwise "1" gives true and "0" gives false.
    const bool rotateFlag = rotateText.empty() ? true : std::stoi(rotateText) > 0;
    // The infrared size is not needed by every caller's map; the depth size
    // stands in for it then.
    const std::string irWidthText = paramText(params, "ir_width");
    const std::string irHeightText = paramText(params, "ir_height");
    const int irWidth = irWidthText.empty() ? depthWidth : std::stoi(irWidthText);
    const int irHeight = irHeightText.empty() ? depthHeight : std::stoi(irHeightText);

    const int alignMode = (scanMode == 1 || scanMode == 2) ? 1 : 0;
    const int objectFlag = (scanObject == 3 || scanObject == 4) ? 1 : 0;
    const int deviceClass = deviceClassFromScanner(scannerName);
    const int sensorRotate = sensorRotateForScanner(scannerName, rotateFlag);

    // Owned here until the release at the end, so each early return destroys the half-built
    // manager.
    std::unique_ptr<AS::SLAM::Manager> slam(newManager(m_managerFactory));
    if (!slam)
        return nullptr;
    slam->setLogOpen(m_logOpen != 0);
    AS::ParamParser parser;
    if (!loadConfiguration(*slam, parser, alignMode, m_scanObject, depthWidth, depthHeight, objectFlag, deviceClass,
                           colour))
        return nullptr;

    if (!slam->init(alignMode, project.path, parser, "cache", "dump")) {
        NL_ERROR << "create project slam failed: init failed for " << project.path;
        return nullptr;
    }
    slam->setLimit(60);
    slam->setFuseColor(colour);

    // Example: param_index 3 loads the sets 0, 1 and 2 from the folders "param", "param1" and
    // "param2". Zero or a negative value still loads the one set in "param".
    const int setCount = paramIndex > 0 ? paramIndex : 1;
    for (int i = 0; i < setCount; ++i) {
        AS::CameraStreamParam stream(processDepthScale(), 1e10f, 0.1f, depthWidth, depthHeight, irWidth, irHeight,
                                     1280, 800, m_inputMode);
        stream.setSensorRotate(sensorRotate);
        stream.setDepthClipRadius(depthWidth / 2);
        AS::CameraParams set;
        const std::string folder = project.path + "/param" + (i == 0 ? std::string() : std::to_string(i));
        // A folder that cannot be read is skipped without ending the creation. The other sets keep
        // the numbers of their folders and do not move up.
        if (!loadCameraParams(folder, set, &stream)) {
            NL_WARN << "create project slam: camera parameters not loaded from " << folder;
            continue;
        }
        slam->setCameraParams(i, set);
    }

    slam->setAlignMode(alignMode);
    // The listed sub-project's own cache (callers also point m_projectPath
    // at it while the manager is made).
    if (!slam->loadProjectByPath(project.path + "/cache", alignMode, false)) {
        NL_ERROR << "create project slam failed: cannot load " << project.path;
        return nullptr;
    }
    // Ownership passes to the caller. createListedManager puts the pointer into a unique_ptr
    // straight away.
    return slam.release();
}

} // namespace nl
