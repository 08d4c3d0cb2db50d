/*
 * Brings the processor from a parameter map to a working scan: first for the connected device,
 * then for a new scan, a scan continued on its cache or an opened sub-project. initScan stores the
 * device's values, starts the worker and loads the camera parameters. The three scan entry points
 * then take the state mutex, drain the input queues, replace the model record and create the
 * tracking manager, in that order. New and continued scans end in registration and work state 2,
 * while an opened sub-project loads its stored results in parallel tasks. Those tasks share the
 * preview and mesh members under m_resultMutex.
 */
#include "Processor.h"

#include "ParamMapText.h"
#include "ResultFiles.h"

#include "Model.h"
#include "ScanCodes.h"

#include "CameraParams.h"
#include "CameraStreamParam.h"
#include "DIZWrapper.h"
#include "FileUtils.h"
#include "FrameMarkerDatasets.h"
#include "Manager.h"
#include "ModelParser.h"
#include "ModelProcess.h"
#include "PointCloud.h"
#include "PointCloudNormal.h"
#include "TriMesh.h"

#include "LogRecord.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <exception>
#include <future>
#include <stdexcept>

namespace nl {

namespace {

// The rotate switch: on when absent or empty, else its number > 0.
bool rotateSwitch(const std::map<std::string, std::string>& params)
{
    // "1" turns it on, "0" and "-1" turn it off. Text that is no number makes std::stoi throw,
    // which ends the calling setup.
    const std::string text = paramText(params, "rotate_state");
    return text.empty() ? true : std::stoi(text) > 0;
}

// The first folder carries no number: index 0 gives "/param", index 1 gives "/param1".
std::string cameraFolder(const std::string& folder, int index)
{
    return folder + "/param" + (index == 0 ? std::string() : std::to_string(index));
}

std::string lowerCase(std::string text)
{
    // The parameter is unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char above 127 can become.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// What continuing a scan on its cache and opening a scanned sub-project
// share: a new model record for the folder and the keys both read.
struct StoredScanKeys
{
    // The value as parsed; both callers replace one below 0.001 by the process-wide scale.
    float scale = 0.0f;
    // Kept here and not written to m_scannerName, which goes on naming the device given to
    // initScan.
    std::string scannerName;
    bool rotateFlag = true;
};

// Overwrites the processor's scan state, so the caller must hold m_slamMutex, as both callers do.
// Sensor rotation, scale and camera sets are left to them, because the two treat those
// differently.
StoredScanKeys openStoredScan(Processor& p, const std::string& folder, const std::map<std::string, std::string>& params)
{
    p.drainInputQueues();
    p.m_projectPath = folder;

    // This destroys the previous model, so a Model pointer returned earlier is dead from here on,
    // even if the load fails later. The name is the one already in m_projectName, not one from the
    // map.
    p.m_model = std::make_unique<Model>(p.m_projectName);
    p.m_model->m_dir = folder;
    p.m_model->setParamMap(params);

    StoredScanKeys keys;
    keys.scale = Processor::parseFloat(paramText(params, "depth_scale"));
    // A missing key means pattern 0 for a stored scan, while initScan and prepareScan keep the
    // current pattern.
    p.m_scanPattern =
        hasParam(params, "scan_pattern") ? Processor::scanPatternFromText(paramText(params, "scan_pattern")) : 0;
    // Sizes are cut to 16 bits: 65535 is the largest that survives, and 65536 would become 0.
    p.m_depthWidth = static_cast<std::uint16_t>(paramInt(params, "depth_width"));
    p.m_depthHeight = static_cast<std::uint16_t>(paramInt(params, "depth_height"));
    p.m_irWidth = static_cast<std::uint16_t>(paramInt(params, "ir_width"));
    p.m_irHeight = static_cast<std::uint16_t>(paramInt(params, "ir_height"));
    p.m_pixelCount = p.m_depthWidth * p.m_depthHeight;
    p.m_model->m_frameWidth = p.m_depthWidth;
    p.m_model->m_frameHeight = p.m_depthHeight;
    keys.scannerName = paramText(params, "scanner_name");
    keys.rotateFlag = rotateSwitch(params);
    // The mode goes through applyScanMode, so a value outside 0 to 2 leaves the alignment of the
    // scan before.
    Processor::applyScanMode(paramInt(params, "scan_mode"), p.m_alignMode);
    p.m_scanObject = paramInt(params, "scan_object");
    Processor::applyScanObject(p.m_scanObject, p.m_objectClass);
    p.m_textureOn = paramInt(params, "scan_texture") != 0 ? 1 : 0;
    return keys;
}

// Waits for every stage task; a task that failed is logged, the others
// are still waited for.
void waitAll(std::vector<std::future<void>>& tasks)
{
    // get() rethrows what a task threw, so the catch sits inside the loop: one failed stage does
    // not stop the wait for the rest.
    for (std::future<void>& task : tasks) {
        try {
            task.get();
        } catch (const std::exception& e) {
            NL_ERROR << "load stage failed: " << e.what();
        }
    }
}

// Reads folder/raw_preview.ply; a missing or empty file (or a rebuild
// request) is replaced by a preview the manager builds from the stored
// frames, which is written back.
std::shared_ptr<DIZ::PointCloud> loadOrBuildPreview(AS::SLAM::Manager* slam, const std::string& folder,
                                                    bool textureOn, bool rebuild)
{
    const std::string path = AS::FileUtils::ConcatPaths(folder, "raw_preview.ply");
    std::shared_ptr<DIZ::PointCloud> preview;
    if (!rebuild && AS::FileUtils::IsFileExists(path))
        preview = AS::ModelParser::ImportPointCloudPly(path);
    // Without a manager nothing can be built, and the result may then be null or empty; callers
    // test for null.
    if ((!preview || preview->GetPointCount() == 0) && slam) {
        preview = slam->createProjectPreview(textureOn, 0.0, 4, 200);
        if (preview && preview->GetPointCount() > 0) {
            // A failed write is only a warning, because the preview in memory is still good; the
            // next opening simply builds it again.
            if (!AS::ModelParser::ExportPointCloud2Ply(preview.get(), path, false, true, kResultFileComment))
                NL_WARN << "write preview failed: " << path;
        }
    }
    return preview;
}

} // namespace

// Modes 1 and 2 select alignment 1 and mode 0 selects 0. Any other value keeps the current
// alignment.
void Processor::applyScanMode(int scanMode, int& alignMode)
{
    if (scanMode == 0)
        alignMode = 0;
    else if (scanMode == 1 || scanMode == 2)
        alignMode = 1;
}

// Objects 3 and 4 give class 1, and 0 to 2 and 5 to 8 give class 0. Values such as -1 or 9 keep
// the class already set.
void Processor::applyScanObject(int scanObject, int& objectClass)
{
    if (scanObject == 3 || scanObject == 4)
        objectClass = 1;
    else if (scanObject >= 0 && scanObject <= 8)
        objectClass = 0;
}

// ---------------------------------------------------------------------------
// Initialisation

bool Processor::initScan(const std::map<std::string, std::string>& params, std::shared_ptr<ScanObserverBase> observer,
                         ScanEventCallback callback)
{
    // A repeated call succeeds but ignores its arguments: neither the new map nor the observer or
    // callback is taken over.
    if (m_initialised) {
        NL_INFO << "duplicate init";
        return true;
    }
    AS::DIZWrapper::LazyInit("qdPointCloudProcessing.log");
    m_initialised = true;
    m_slamReleased = false;

    std::string paramPath;
    try {
        m_depthZmax = paramInt(params, "depth_zmax");
        const std::string scaleText = paramText(params, "depth_scale");
        const float scale = parseFloat(scaleText);
        // The decimal sign, the parsed scale and the raw text are logged together, so a scale cut
        // off at its decimal point by the locale can be recognised.
        NL_INFO << "decimal_point: " << std::localeconv()->decimal_point;
        NL_INFO << "set point scale value: " << scale << " " << scaleText;
        m_depthScale = scale;
        setProcessDepthScale(scale);
        if (hasParam(params, "scan_pattern"))
            m_scanPattern = scanPatternFromText(paramText(params, "scan_pattern"));
        paramPath = paramText(params, "param_path");
        m_rgbAlignDepth = paramInt(params, "rgb_align_depth") > 0;
        m_depthWidth = static_cast<std::uint16_t>(paramInt(params, "depth_width"));
        m_depthHeight = static_cast<std::uint16_t>(paramInt(params, "depth_height"));
        m_irWidth = static_cast<std::uint16_t>(paramInt(params, "ir_width"));
        m_irHeight = static_cast<std::uint16_t>(paramInt(params, "ir_height"));
        m_rgbWidth = static_cast<std::uint16_t>(paramInt(params, "rgb_width"));
        m_rgbHeight = static_cast<std::uint16_t>(paramInt(params, "rgb_height"));
        m_gyroSupport = paramInt(params, "support_gyro") > 0;
        m_gyroVersion = static_cast<std::uint16_t>(paramInt(params, "gyro_version"));
        m_scannerName = paramText(params, "scanner_name");
        // Without the key the current flag stays, although rotateSwitch alone would answer true
        // for a missing one.
        if (hasParam(params, "rotate_state"))
            m_rotateFlag = rotateSwitch(params);
        if (hasParam(params, "scan_mode")) {
            const int mode = paramInt(params, "scan_mode");
            // Differs from applyScanMode: here any mode other than 1 and 2 sets the alignment to
            // 0.
            m_alignMode = (mode == 1 || mode == 2) ? 1 : 0;
        }
        if (hasParam(params, "scan_texture"))
            m_textureOn = paramInt(params, "scan_texture") != 0 ? 1 : 0;
        if (hasParam(params, "model_export"))
            m_exportFormat = paramInt(params, "model_export");
    } catch (...) {
        // A map that cannot be read leaves the processor uninitialised, so
        // that a corrected call is not taken for a duplicate.
        m_initialised = false;
        throw;
    }
    m_paramPath = paramPath;
    m_cameraParamDir = paramPath;

    m_eventCallback = std::move(callback);
    addObserver(std::move(observer));
    // The worker is started only if none is running, as assigning to a joinable std::thread would
    // terminate the program.
    if (!m_workerThread.joinable())
        startWorker();

    // Needs the scanner name and rotate flag read above, and must come before the stream record,
    // which carries the rotation.
    m_sensorRotate = sensorRotateForScanner(m_scannerName, m_rotateFlag);
    m_deviceClass = deviceClassFromScanner(m_scannerName);
    AS::CameraStreamParam stream(m_depthScale, 1e10f, 0.1f, m_depthWidth, m_depthHeight, m_irWidth, m_irHeight,
                                 m_rgbWidth, m_rgbHeight, m_inputMode);
    stream.setSensorRotate(m_sensorRotate);
    // A failed write is not fatal, since the same record is also passed to loadCameraParams
    // directly.
    if (!stream.write(paramPath + "/Stream.bin"))
        NL_WARN << "write stream params failed: " << paramPath;

    loadCameraParams(paramPath, m_cameraParams, &stream);

    // Marker parameters are set only for alignment 1 and only if Q, the PL origin and at least one
    // of the two RT transforms were loaded. In that case their result decides the return value;
    // otherwise initialisation succeeds without them.
    if (m_alignMode == 1 && m_cameraParams.hasQ() && m_cameraParams.hasPLOrigin() &&
        (m_cameraParams.hasStereoRT() || m_cameraParams.hasRT())) {
        return setMarkerParameters();
    }
    return true;
}

// ---------------------------------------------------------------------------
// Continuing a scan on an existing cache

Model* Processor::readyScanFromCache(const std::string& folder, const std::map<std::string, std::string>& params,
                                     std::shared_ptr<ScanObserverBase> observer)
{
    addObserver(std::move(observer));
    std::lock_guard<StateMutex> lock(m_slamMutex);
    const StoredScanKeys keys = openStoredScan(*this, folder, params);
    float scale = keys.scale;
    const std::string& scannerName = keys.scannerName;
    const bool rotateFlag = keys.rotateFlag;
    m_scanAccuracy = paramInt(params, "scan_accuracy");
    // With 0 or a negative count the loop below does not run and no stored set is pending.
    const int setCount = paramInt(params, "param_index");

    m_sensorRotate = sensorRotateForScanner(scannerName, rotateFlag);
    m_deviceClass = deviceClassFromScanner(scannerName);
    setColorRender(m_textureOn != 0);
    m_modelPath.clear();
    m_modelPath = paramText(params, "model_path");

    // A scale too small to be a depth scale keeps the process-wide one.
    scale = parseFloat(paramText(params, "depth_scale"));
    // A stored 0.0005 is replaced by the process-wide scale, while 0.001 and above becomes the new
    // process-wide scale.
    if (scale < 0.001f)
        scale = processDepthScale();
    else
        setProcessDepthScale(scale);

    // Sets left over from a preparation that failed belong to another scan.
    m_pendingCameraParams.clear();
    for (int i = 0; i < setCount; ++i) {
        AS::CameraStreamParam stream(scale, 1e10f, 0.1f, m_depthWidth, m_depthHeight, m_irWidth, m_irHeight, 1280,
                                     800, m_inputMode);
        stream.setSensorRotate(m_sensorRotate);
        // Half the depth width in whole pixels, so 640 gives 320.
        stream.setDepthClipRadius(m_depthWidth / 2);
        AS::CameraParams set;
        // A folder that cannot be loaded is skipped and its index stays free: sets 0 and 2 may be
        // pending without 1.
        if (!loadCameraParams(cameraFolder(folder, i), set, &stream))
            continue;
        // The rotation stored with the set replaces the one derived from the scanner name, and the
        // next folder's stream starts from it.
        m_sensorRotate = set.getStreamParam().getSensorRotate();
        m_pendingCameraParams[i] = set;
    }
    // Counts the sets asked for, not the ones loaded.
    m_cameraParamSetCount = setCount;

    if (!createSLAM(false, m_modelPath.empty() ? nullptr : m_modelPath.c_str(), false, nullptr, false)) {
        NL_ERROR << "ready scan from cache failed: no tracking manager";
        return nullptr;
    }

    const std::shared_ptr<DIZ::PointCloud> preview = loadOrBuildPreview(m_pSLAM.get(), folder, m_textureOn != 0,
                                                                        false);
    if (preview)
        m_pSLAM->setOriginModelData(preview, false);
    // The connected device's camera set joins the sets of the stored scan.
    if (!m_cameraParamDir.empty())
        addCameraParams(m_cameraParamDir);
    // Registration follows once the origin data and the device's camera set are in place; work
    // state 2 is announced only after it.
    m_pSLAM->prepareRegistration(m_currentCameraIndex);
    setWorkState(2);
    // The processor keeps ownership. The pointer is valid until the next call that prepares,
    // continues or opens a scan.
    return m_model.get();
}

// ---------------------------------------------------------------------------
// Opening a scanned sub-project

Model* Processor::loadSubProject(const std::string& folder, const std::map<std::string, std::string>& params,
                                 std::shared_ptr<ScanObserverBase> observer, bool rebuildPreview)
{
    addObserver(std::move(observer));
    std::lock_guard<StateMutex> lock(m_slamMutex);
    const StoredScanKeys keys = openStoredScan(*this, folder, params);
    float scale = keys.scale;
    const std::string& scannerName = keys.scannerName;
    const bool rotateFlag = keys.rotateFlag;
    m_lowMemory = paramInt(params, "low_memory") > 0;
    m_nonRigidSize = paramInt(params, "non_rigid_size");
    const int setCount = paramInt(params, "param_index");
    const int scanStep = paramInt(params, "scan_step");

    m_sensorRotate = sensorRotateForScanner(scannerName, rotateFlag);
    m_deviceClass = deviceClassFromScanner(scannerName);
    setColorRender(m_textureOn != 0);
    // An opened sub-project works without a reference model, so the path of an earlier scan must
    // not linger.
    m_modelPath.clear();
    if (scale < 0.001f)
        scale = processDepthScale();
    else
        setProcessDepthScale(scale);

    m_pendingCameraParams.clear();
    // Numbered sets wait in m_pendingCameraParams under their folder index. Without a count the
    // single folder "/param" is read straight into m_cameraParams, and a failure there does not
    // stop the opening.
    if (setCount > 0) {
        for (int i = 0; i < setCount; ++i) {
            AS::CameraStreamParam stream(scale, 1e10f, 0.1f, m_depthWidth, m_depthHeight, m_irWidth, m_irHeight,
                                         1280, 800, m_inputMode);
            stream.setSensorRotate(m_sensorRotate);
            stream.setDepthClipRadius(m_depthWidth / 2);
            AS::CameraParams set;
            if (!loadCameraParams(cameraFolder(folder, i), set, &stream))
                continue;
            // One set with input mode 1 switches the whole processor to it, including the streams
            // built for the folders after it.
            if (set.getStreamParam().getInputMode() == 1)
                m_inputMode = 1;
            m_pendingCameraParams[i] = set;
        }
    } else {
        AS::CameraStreamParam stream(scale, 1e10f, 0.1f, m_depthWidth, m_depthHeight, m_irWidth, m_irHeight, 1280,
                                     800, m_inputMode);
        stream.setSensorRotate(m_sensorRotate);
        stream.setDepthClipRadius(m_depthWidth / 2);
        loadCameraParams(cameraFolder(folder, 0), m_cameraParams, &stream);
    }

    // Opening results needs no tracking configuration (a scan without
    // camera files records no frame size either); continuing the scan is
    // refused without it (readyScanFromCache, resumeScan).
    if (!createSLAM(false, nullptr, false, nullptr, false, false)) {
        NL_ERROR << "load sub project failed: no tracking manager";
        return nullptr;
    }

    // A step outside 0 to 4 keeps the earlier m_scanStep, which then decides how many stages run.
    if (scanStep >= 0 && scanStep <= 4)
        m_scanStep = scanStep;
    // The stages touch different results of the manager; they run at once
    // and never take the state mutex (held here).
    std::vector<std::future<void>> tasks;
    // Step 3 starts stages 0 to 3: stage 0 does nothing, then come preview and markers, fused
    // cloud and mesh. std::launch::async gives each its own thread instead of running it late
    // inside get().
    for (int stage = 0; stage <= m_scanStep; ++stage)
        tasks.push_back(std::async(std::launch::async, &Processor::loadStage, this, stage, rebuildPreview));
    waitAll(tasks);

    // Read after all stages have ended, so the manager already holds the results they handed over.
    m_recommendDensity = static_cast<float>(m_pSLAM->getRecommendDensity());
    return m_model.get();
}

// ---------------------------------------------------------------------------
// Preparing a new scan

Model* Processor::prepareScan(const std::map<std::string, std::string>& params,
                              std::shared_ptr<ScanObserverBase> observer)
{
    addObserver(std::move(observer));
    std::lock_guard<StateMutex> lock(m_slamMutex);
    drainInputQueues();

    if (hasParam(params, "scan_pattern"))
        m_scanPattern = scanPatternFromText(paramText(params, "scan_pattern"));
    // The new scan takes the frames its pattern brings (a scan continued
    // before may have left point input on).
    m_inputMode = Processor::inputModeOfPattern(m_scanPattern);
    // This path is provisional; once the model has taken it, m_projectPath is replaced by the
    // folder the model settled on.
    const std::string projectPath = paramText(params, "project_path");
    const std::string projectName = paramText(params, "project_name");
    m_projectPath = projectPath;

    m_model = std::make_unique<Model>(projectName);
    m_model->setParamMap(params);
    m_model->setPath(projectPath);
    m_projectName = projectName;

    m_modelPath = paramText(params, "model_path");
    // The camera files have to be copied after setPath has fixed m_dir and before loadCameraParams
    // reads them from the project's own folder.
    copyCameraFiles(paramText(params, "param_path"), m_model->m_dir, "param");

    m_scanAccuracy = paramInt(params, "scan_accuracy");
    NL_INFO << "the scan accuracy type: " << m_scanAccuracy;

    const int zmax = paramInt(params, "depth_zmax");
    applyScanMode(paramInt(params, "scan_mode"), m_alignMode);
    const int scanObject = paramInt(params, "scan_object");
    applyScanObject(scanObject, m_objectClass);
    m_scanObject = scanObject;
    m_projectPath = m_model->m_dir;

    const int texture = paramInt(params, "scan_texture");
    m_textureOn = texture != 0 ? 1 : 0;
    setColorRender(texture != 0);
    m_depthZmax = zmax;
    m_lowMemory = paramInt(params, "low_memory") > 0;

    m_depthWidth = static_cast<std::uint16_t>(paramInt(params, "depth_width"));
    m_depthHeight = static_cast<std::uint16_t>(paramInt(params, "depth_height"));
    m_irWidth = static_cast<std::uint16_t>(paramInt(params, "ir_width"));
    m_irHeight = static_cast<std::uint16_t>(paramInt(params, "ir_height"));
    // The load() calls are needed because an atomic object cannot be passed through printf's
    // variable arguments.
    std::printf("start zmax:%d, depth (%d,%d), infrared (%d,%d)\n", zmax, m_depthWidth.load(), m_depthHeight.load(),
                m_irWidth.load(), m_irHeight.load());

    const std::string scannerName = paramText(params, "scanner_name");
    m_sensorRotate = sensorRotateForScanner(scannerName, rotateSwitch(params));
    m_pixelCount = m_depthWidth * m_depthHeight;
    m_model->m_frameWidth = m_depthWidth;
    m_model->m_frameHeight = m_depthHeight;

    // The depth scale must be readable; the device's scale stays in force.
    parseFloat(paramText(params, "depth_scale"));

    // The device scale from initScan wins; the process-wide one steps in only when it is zero or
    // negative.
    const float scale = m_depthScale > 0.0f ? m_depthScale : processDepthScale();
    AS::CameraStreamParam stream(scale, 1e10f, 0.1f, m_depthWidth, m_depthHeight, m_irWidth, m_irHeight, m_rgbWidth,
                                 m_rgbHeight, m_inputMode);
    stream.setSensorRotate(m_sensorRotate);
    const std::string paramFolder = m_projectPath + "/param";
    // Written into the project's folder beside the copied camera files, with the rotation of this
    // scan.
    if (!stream.write(paramFolder + "/Stream.bin"))
        NL_WARN << "write stream params failed: " << paramFolder;
    loadCameraParams(paramFolder, m_cameraParams, &stream);

    if (!createSLAM(false, m_modelPath.empty() ? nullptr : m_modelPath.c_str(), false, nullptr, false)) {
        // Without a manager the scan cannot start: no ready state.
        NL_ERROR << "prepare scan failed: no tracking manager";
        return nullptr;
    }
    // Registration needs the manager, so it comes after createSLAM, and state 2 is set only when
    // both are done.
    m_pSLAM->prepareRegistration(m_currentCameraIndex);
    setWorkState(2);
    return m_model.get();
}

// ---------------------------------------------------------------------------
// Stage loaders and the origin loader

void Processor::loadStage(int stage, bool rebuildPreview)
{
    NL_INFO << "thread begin";
    // The raw pointer stays valid because loadSubProject waits for all stages before it lets go of
    // the state mutex.
    AS::SLAM::Manager* slam = m_pSLAM.get();
    const bool textureOn = m_textureOn != 0;
    switch (stage) {
    case 1: {
        std::shared_ptr<DIZ::PointCloud> preview = loadOrBuildPreview(slam, m_projectPath, textureOn, rebuildPreview);
        if (slam && preview)
            slam->setOriginModelData(preview, false);
        // The marker framework file is preferred, with fuse.mkf as the fallback when it does not
        // exist.
        std::string markers = AS::FileUtils::ConcatPaths(m_projectPath, "marker_framework.mkf");
        if (!AS::FileUtils::IsFileExists(markers))
            markers = AS::FileUtils::ConcatPaths(m_projectPath, "fuse.mkf");
        // Imported into a local object first, so a failed import leaves m_markerDatasets as it
        // was.
        AS::FrameMarkerDatasets datasets;
        if (datasets.Import(markers))
            m_markerDatasets = datasets;
        // Taken only for the pointer assignment, after the slow loading, so previewCacheExtent is
        // not held up. A null preview is stored too and replaces one from an earlier project.
        std::lock_guard<std::mutex> lock(m_resultMutex);
        m_previewCacheCloud = preview;
        break;
    }
    case 2: {
        std::shared_ptr<DIZ::PointCloud> cloud =
            AS::ModelParser::ImportPointCloudPly(AS::FileUtils::ConcatPaths(m_projectPath, "fuse.ply"));
        if (slam && cloud)
            slam->setFinalPointCloud(cloud);
        break;
    }
    case 3: {
        std::string texture;
        const std::string path =
            AS::FileUtils::ConcatPaths(m_projectPath, textureOn ? "fuse_mesh_rgb.ply" : "fuse_mesh.ply");
        std::shared_ptr<DIZ::TriMesh> mesh = AS::ModelParser::ImportTriMeshPly(path, texture);
        // The coloured mesh is kept in m_resultMeshA in any case, also when stage 4 supplies the
        // final mesh.
        if (textureOn) {
            std::lock_guard<std::mutex> lock(m_resultMutex);
            m_resultMeshA = mesh;
        }
        // With the textured stage loaded too, the textured mesh is the final one.
        if (slam && mesh && m_scanStep != 4)
            slam->setFinalMesh(mesh);
        break;
    }
    // Runs at the same time as stage 3. That stage leaves the final mesh alone when m_scanStep is
    // 4, since otherwise the slower of the two would decide which mesh stays.
    case 4: {
        std::string texture;
        std::shared_ptr<DIZ::TriMesh> mesh =
            AS::ModelParser::ImportTriMeshPly(AS::FileUtils::ConcatPaths(m_projectPath, "fuse_mesh_tex.ply"), texture);
        if (slam && mesh)
            slam->setFinalMesh(mesh);
        break;
    }
    default:
        break;
    }
    NL_INFO << "thread end";
}

// Loads an origin model on its own thread and hands it to the manager. The path is taken by value,
// so the caller's string may go away while the thread runs.
void Processor::originLoader(std::string path, bool flip)
{
    NL_INFO << "thread begin";
    postScanStatus(scancode::kStatusOriginLoading);
    std::printf("AS INFO  [H %i] : \"SetOriginModelData Load ...\"\n", 2088);
    // Lower case makes "model.PLY" and "model.ply" equal. Any extension besides ply and obj leaves
    // cloud null.
    const std::string extension = lowerCase(AS::FileUtils::GetFileExtension(path));
    std::shared_ptr<DIZ::PointCloud> cloud;
    if (extension == "ply")
        cloud = AS::ModelParser::ImportPointCloudPly(path);
    else if (extension == "obj")
        cloud = AS::ModelParser::ImportPointCloudObj(path);
    std::printf("AS INFO  [H %i] : \"SetOriginModelData Load Finishy\"\n", 2098);

    // The thread ends before the manager is replaced or released (every
    // release joins it first).
    AS::SLAM::Manager* slam = m_pSLAM.get();
    if (cloud) {
        // The half turn about the x axis maps (1, 2, 3) to (1, -2, -3).
        if (flip) {
            DIZ::Matrix4x4 halfTurn = DIZ::Matrix4x4::Identity();
            halfTurn(1, 1) = -1.0;
            halfTurn(2, 2) = -1.0;
            AS::ModelProcess::Transform(*cloud, halfTurn, 1);
        }
        // Normals are computed after the turn, so they fit the final position; a file that brings
        // its own keeps them.
        if (!cloud->HasNormal())
            DIZ::PointCloudNormal::Compute(*cloud, nullptr, 9, false);
        if (slam)
            slam->setOriginModelData(cloud, false);
        std::printf("AS INFO  [H %i] : \"SetOriginModelData Finish\"\n", 2113);
    }
    // Set even when no cloud was loaded, so a wrong path or format does not keep the engine
    // waiting for an origin model.
    m_engineReady = true;
    if (slam)
        slam->setPreviewCacheRenderDirty(true);
    // Status 0 ends the loading status posted at the start, on success and on a failed import
    // alike.
    postScanStatus(0);
    std::printf("AS INFO  [H %i] : \"SetOriginModelData Finish Thread Exit\"\n", 2118);
    NL_INFO << "thread end";
}

bool Processor::exportMarkerFramework(const std::string& path, const AS::FrameMarkerDatasets& datasets)
{
    std::string error;
    if (!datasets.Export(path, &error)) {
        NL_WARN << "export marker framework failed: " << path << ": " << error;
        return false;
    }
    return true;
}

} // namespace nl
