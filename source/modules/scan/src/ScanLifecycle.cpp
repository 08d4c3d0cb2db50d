/*
 * Takes a scan through its life, from initialisation over scanning and undo to fusing, meshing and
 * texturing. The functions check their arguments, bring m_params up to date, forward to
 * m_processor and turn its answers into scancode values. initScan belongs first, because it
 * replaces the whole of m_params; readyScan or loadSubProject then lays its own keys over that map
 * and obtains m_model. The work state is changed here only while m_slamMutex is held.
 */
#include "Scan.h"

#include "ParamMapText.h"

#include "LogRecord.h"
#include "ScanCodes.h"
#include "UtilConfine.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace nl {

namespace {

// Whether value lies within [low, high], a value within 1e-6 of a bound
// counting as inside.
bool withinBounds(double value, double low, double high)
{
    // The slack absorbs rounding, such as that of a float ratio widened to double: 1.00000012
    // passes an upper bound of 1, 1.00001 does not. NaN fails both comparisons and is refused. An
    // accepted value is passed on as it is, not clamped.
    constexpr double kTolerance = 1e-6;
    return value >= low - kTolerance && value <= high + kTolerance;
}

bool folderExists(const std::string& path)
{
    // The overload with an error code reports a path that cannot be examined as false instead of
    // throwing, so readyScan then prepares a new scan.
    std::error_code error;
    // The path is UTF-8; the file-system path keeps non-ASCII names intact.
    return std::filesystem::is_directory(std::filesystem::u8path(path), error);
}

} // namespace

// Each listed key is overwritten with what paramText finds in from, so an earlier value does not
// serve as a fallback. Keys outside the list keep their values.
void Scan::copyKeys(const ParamMap& from, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        m_params[key] = paramText(from, key);
    }
}

void Scan::addObserver(std::shared_ptr<ScanObserverBase> observer)
{
    m_processor.addObserver(std::move(observer));
}

// An empty map is refused before anything changes, so the earlier callback and parameters stay in
// force. The callback is replaced before the processor is initialised, so a notice raised during
// that step already finds the new one.
std::int32_t Scan::initScan(const ParamMap& properties, NotifyCallback callback)
{
    NL_INFO << "init scan";
    if (properties.empty()) {
        return scancode::kInvalidArgument;
    }
    {
        // The inner scope ends the lock before the processor is initialised, so m_notifyMutex is
        // not held during that longer call.
        std::lock_guard<std::mutex> lock(m_notifyMutex);
        m_notify = std::move(callback);
    }
    m_params = properties;
    // Both device properties must be present and numeric (std::stoi throws).
    m_supportGyro = std::stoi(paramText(m_params, "support_gyro")) > 0;
    (void)std::stoi(paramText(m_params, "gyro_version"));

    m_processor.initScan(m_params, nullptr, makeBridge());
    {
        // State 1, the preview, is entered only after the processor's initialisation has returned;
        // if that throws, the state is not touched here.
        std::lock_guard<StateMutex> lock(m_processor.m_slamMutex);
        m_processor.setWorkState(1);
    }
    return scancode::kSuccess;
}

// Resumes from a cache folder when the sub-project has one and prepares a new scan otherwise. In
// both cases a null model means failure, and m_setupError then tells a missing tracking
// configuration from any other cause.
std::int32_t Scan::readyScan(const std::string& projectFolder, const ParamMap& params)
{
    NL_INFO << "ready scan";
    if (projectFolder.empty() || params.empty()) {
        return scancode::kInvalidArgument;
    }
    // The sub-project's folder is named after it: one plain path component.
    if (!util::isSafePathComponent(paramText(params, "project_name"))) {
        NL_ERROR << "ready scan refused: the project name is not a plain folder name";
        return scancode::kInvalidArgument;
    }
    // For the folder D:/work and the name part1 this is D:/work/part1/cache. The name is joined in
    // only after the check above has accepted it.
    const std::string cacheFolder = projectFolder + "/" + paramText(params, "project_name") + "/cache";
    // This has to come before the branch below: both ways hand m_params to the processor, and the
    // cached one also reads project_name from it.
    copyKeys(params, {"project_path", "project_name", "depth_width", "depth_height", "ir_width", "ir_height",
                      "depth_zmax", "low_memory", "model_path", "non_rigid_size", "scan_accuracy", "scan_mode",
                      "scan_object", "scan_texture", "scanner_name", "rotate_state", "param_index", "scan_pattern"});
    if (folderExists(cacheFolder)) {
        // The processor gets the sub-project's folder, not the cache folder that was tested.
        m_model = m_processor.readyScanFromCache(projectFolder + "/" + m_params["project_name"], m_params, nullptr);
    } else {
        m_model = m_processor.prepareScan(m_params, nullptr);
    }
    if (!m_model) {
        NL_ERROR << "ready scan failed";
        // The workflow must not start a scan whose preparation failed.
        return m_processor.m_setupError == scancode::kTrackingConfigMissing ? scancode::kTrackingConfigMissing
                                                                            : scancode::kFailed;
    }
    return scancode::kSuccess;
}

// Unlike readyScan this takes the complete folder from the caller and does not copy project_name,
// depth_zmax or model_path, so those keep what m_params already holds.
std::int32_t Scan::loadSubProject(const std::string& folder, const ParamMap& params, bool rebuildPreview)
{
    NL_INFO << "load sub project";
    if (folder.empty()) {
        return scancode::kInvalidArgument;
    }
    copyKeys(params, {"project_path", "depth_width", "depth_height", "ir_width", "ir_height", "scan_accuracy",
                      "scan_mode", "scan_object", "scan_texture", "depth_scale", "scan_step", "scanner_name",
                      "rotate_state", "param_index", "scan_pattern"});
    // These two values are fixed for a loaded sub-project and do not come from params. They stay
    // in m_params until initScan or readyScan writes them again.
    m_params["low_memory"] = "1";
    m_params["non_rigid_size"] = "1";
    m_model = m_processor.loadSubProject(folder, m_params, nullptr, rebuildPreview);
    if (!m_model) {
        NL_ERROR << "load sub project failed";
        return m_processor.m_setupError == scancode::kTrackingConfigMissing ? scancode::kTrackingConfigMissing
                                                                            : scancode::kFailed;
    }
    return scancode::kSuccess;
}

// A first start and a start after a stop take the same path, the processor's resumeScan.
void Scan::startScan()
{
    NL_INFO << "start scan";
    m_processor.resumeScan();
}

void Scan::stopScan()
{
    NL_INFO << "stop scan";
    m_processor.stopScan(false);
}

void Scan::resumePreview()
{
    NL_INFO << "resume preview";
    std::lock_guard<StateMutex> lock(m_processor.m_slamMutex);
    m_processor.setWorkState(1);
}

// m_model is a borrowed pointer, so it is cleared here and never deleted. Clearing it after the
// exit keeps later calls from finding a released model.
void Scan::exitScan()
{
    m_processor.exit();
    // The processor's exit releases the model object.
    m_model = nullptr;
}

// A missing manager and an empty undo history have separate codes, and the manager is checked
// first. kSuccess means that the request was placed and 50 ms have passed; the outcome of the undo
// is not read back.
std::int32_t Scan::rollbackOneFragment()
{
    if (!m_processor.hasManager()) {
        return scancode::kNoEngine;
    }
    if (!m_processor.canRollbackOneFragment()) {
        return scancode::kNoRollback;
    }
    m_processor.requestUndo();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return scancode::kSuccess;
}

// The counterpart of rollbackOneFragment, with the same order of checks and the same meaning of
// kSuccess.
std::int32_t Scan::recoverOneFragment()
{
    if (!m_processor.hasManager()) {
        return scancode::kNoEngine;
    }
    if (!m_processor.canRecoverOneFragment()) {
        return scancode::kNoRecover;
    }
    m_processor.requestRedo();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return scancode::kSuccess;
}

std::int32_t Scan::removeCache()
{
    return m_processor.removeCache() ? scancode::kSuccess : scancode::kRemoveFailed;
}

std::int32_t Scan::removeCurrScannedData()
{
    if (!m_processor.hasManager()) {
        return scancode::kNoEngine;
    }
    m_processor.removeCurrScannedData();
    return scancode::kSuccess;
}

bool Scan::objectFlag()
{
    return m_processor.objectFlag();
}

std::int32_t Scan::removeScanFrames()
{
    return m_processor.removeScanFrames() ? scancode::kSuccess : scancode::kRemoveFailed;
}

// The pitch must be set before the start, because the processor's startFuse receives only the
// kind. Both ends of the range from 0 to 2 are accepted.
std::int32_t Scan::startFuse(double pointPitch, int fuseKind)
{
    if (!withinBounds(pointPitch, 0.0, 2.0)) {
        return scancode::kInvalidArgument;
    }
    m_processor.setFusePitch(pointPitch, false);
    return m_processor.startFuse(fuseKind) ? scancode::kSuccess : scancode::kFailed;
}

// The pitch reaches the processor twice, through setFusePitch and as an argument of fuse; keep the
// two equal.
std::int32_t Scan::fuse(double pointPitch, int fuseKind, float spacing, float credibleRatio, int frameCount,
                        float isolationRatio, bool poseFlag, bool keepIsolated)
{
    if (!withinBounds(pointPitch, 0.0, 2.0)) {
        return scancode::kInvalidArgument;
    }
    m_processor.setFusePitch(pointPitch, false);
    // The cloud is fused at the pitch asked for. The third value (the
    // documents hand their marker-hole size) does not set the pitch: as the
    // fusion's spacing, 0 (no hole clearing) fused at the frames' own
    // density and a hole size of 5 at 5 mm, whatever pitch the user set.
    (void)spacing;
    return m_processor.fuse(fuseKind, pointPitch, credibleRatio, frameCount, isolationRatio, poseFlag, keepIsolated)
               ? scancode::kSuccess
               : scancode::kFailed;
}

// detail is unsigned, so one upper check is enough: a caller's -1 arrives as 4294967295 and is
// refused. The processor's own code is returned unchanged, whereas startFuse translates a bool.
std::int32_t Scan::startMesh(double quality, int fillHoles, unsigned int detail)
{
    if (!withinBounds(quality, 1.0, 7.0) || detail > 10) {
        return scancode::kInvalidArgument;
    }
    m_processor.setMeshParam(static_cast<int>(detail));
    return m_processor.startMesh(fillHoles, quality);
}

// Limits, parameter order and return value match startMesh; a change to one limit belongs in both.
std::int32_t Scan::mesh(double quality, int fillHoles, unsigned int detail)
{
    if (!withinBounds(quality, 1.0, 7.0) || detail > 10) {
        return scancode::kInvalidArgument;
    }
    m_processor.setMeshParam(static_cast<int>(detail));
    return m_processor.mesh(fillHoles, quality);
}

// kSuccess says that the ratio was accepted and the processor called, not that a texture exists.
std::int32_t Scan::startTexture(float simplifyRatio)
{
    if (!withinBounds(simplifyRatio, 0.0, 1.0)) {
        return scancode::kInvalidArgument;
    }
    m_processor.startScanTexture(simplifyRatio, 0, 0);
    return scancode::kSuccess;
}

// The ratio is checked as a double, before it is narrowed to the float that the processor takes.
std::int32_t Scan::texture(double simplifyRatio, int textureMapping, int byVertexColour)
{
    if (!withinBounds(simplifyRatio, 0.0, 1.0)) {
        return scancode::kInvalidArgument;
    }
    m_processor.startDocumentTexture(static_cast<float>(simplifyRatio), textureMapping, byVertexColour);
    return scancode::kSuccess;
}

} // namespace nl
