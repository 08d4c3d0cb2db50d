/*
 * Plays the part of a scan engine for tests without doing any scanning. Methods of the scan
 * interface write one line of text, such as "setZmax(500)", to a shared log and, where they return
 * a number or a bool, mostly look it up under their own name among answers the test prepared.
 * Render data flows the other way: the test calls emitRender or emitRenderOnThread, and the
 * registered observers receive it. One mutex guards the log, the answers, the callback and the
 * observer list. It isn't recursive, and record(), intResult(), boolResult(), params() and
 * setParams() each lock it, so they must be called while it is free.
 */
#include "RecordingScan.h"

#include "FrameListInfo.h"
#include "ScanObserverBase.h"

#include <cstdio>
#include <sstream>
#include <type_traits>
#include <utility>

namespace nltest {

namespace {

// Turns one argument into log text. This general form serves plain values; the overloads below
// take strings, shared pointers, vectors, parameter maps and marker frameworks, and win for those
// types because they are more specific. The tests run at compile time, so just the branch that
// fits T is compiled for it.
template <typename T>
std::string argText(const T& value)
{
    // Must come before the arithmetic test, because bool is an arithmetic type too and
    // std::to_string would turn true into "1".
    if constexpr (std::is_same_v<T, bool>) {
        return value ? "true" : "false";
    } else if constexpr (std::is_floating_point_v<T>) {
        // The longest %g result for a double, such as "-1.79769e+308", is 13 characters, so 32
        // bytes are ample.
        char text[32];
        // %g keeps six significant digits and drops trailing zeros, so 0.5 logs as "0.5" and the
        // float 0.1f as "0.1", where std::to_string would give "0.500000". Values that differ only
        // beyond the sixth digit log the same: 1234567.0 becomes "1.23457e+06".
        std::snprintf(text, sizeof(text), "%g", static_cast<double>(value));
        return text;
    } else if constexpr (std::is_arithmetic_v<T>) {
        // Integers of any width keep all their digits. Floating types never get here, as the
        // branch above takes them.
        return std::to_string(value);
    } else if constexpr (std::is_pointer_v<T>) {
        // Logs whether a pointer was set and not its address, which would change from run to run
        // and make expected texts impossible to write.
        return value ? "ptr" : "null";
    } else {
        // Types without a text form of their own, such as std::set or FrameListInfo, log as a
        // fixed "{}". The content doesn't show, so a test can't tell two such arguments apart in
        // the log.
        return "{}";
    }
}

// Strings go in without quotes or escaping, so a comma inside a path looks just like the separator
// between two arguments.
std::string argText(const std::string& value)
{
    return value;
}

template <typename T>
std::string argText(const std::shared_ptr<T>& value)
{
    return value ? "ptr" : "null";
}

// Logs the number of elements and not the elements: a vector of three items gives "[3]", an empty
// one "[0]".
template <typename T>
std::string argText(const std::vector<T>& value)
{
    return "[" + std::to_string(value.size()) + "]";
}

// Writes the entries in the map's own iteration order, so a map with a=1 and b=2 gives
// "{a=1;b=2}". An empty map gives "{}".
std::string argText(const nl::IScan::ParamMap& value)
{
    std::string text = "{";
    for (const auto& entry : value) {
        // The text starts as the single character "{", so a length above 1 means an entry has been
        // written and a separator is due.
        if (text.size() > 1) {
            text += ";";
        }
        text += entry.first + "=" + entry.second;
    }
    return text + "}";
}

// Shows the kind and the number of points, for example "markers(1,12)" for kind 1 with 12 points.
// The coordinates are left out.
std::string argText(const nl::MarkerFramework& value)
{
    return "markers(" + std::to_string(value.kind) + "," + std::to_string(value.points.size()) + ")";
}

// Marks an output parameter. The value is not read, since what the caller left in it before the
// call has no meaning for a test.
template <typename T>
std::string argOut(T&)
{
    return "out";
}

} // namespace

RecordingScan::~RecordingScan()
{
    // The render thread uses this object through its captured this, so it has to end before the
    // members go. Destroying a std::thread that is still joinable would also call std::terminate.
    waitRenderThread();
}

// Returns a copy made under the lock, so the caller can walk through it while another thread goes
// on recording.
std::vector<std::string> RecordingScan::calls() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

std::vector<std::string> RecordingScan::callsOf(const std::string& name) const
{
    std::vector<std::string> found;
    for (const std::string& call : calls()) {
        // The opening bracket belongs to the comparison so that a name doesn't match longer names
        // that start with it: "inputFrame" finds "inputFrame(ptr, null)" but neither
        // "inputFrames(" nor "inputFrameBuffers(". Overloads logged under one name are all found.
        if (call.compare(0, name.size() + 1, name + "(") == 0) {
            found.push_back(call);
        }
    }
    return found;
}

int RecordingScan::count(const std::string& name) const
{
    return static_cast<int>(callsOf(name).size());
}

void RecordingScan::clearCalls()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
}

// Prepares the answer of the method called name; it stays in force until replaced. Names are not
// checked, so a misspelt one has no effect and the method goes on returning 0. Numbers and bools
// live in separate maps, so the call must match the kind of result the method looks up.
void RecordingScan::setIntResult(const std::string& name, int value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ints[name] = value;
}

void RecordingScan::setBoolResult(const std::string& name, bool value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bools[name] = value;
}

// Replaces the whole map without logging. setScanParams ends here too, so the later of the two
// decides what getScanParams hands out.
void RecordingScan::setParams(const ParamMap& params)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_params = params;
}

nl::IScan::ParamMap RecordingScan::params() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_params;
}

void RecordingScan::setValidFrames(std::map<int, nl::FrameListInfo> frames)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_validFrames = std::move(frames);
}

// Makes getFramePose succeed for this frame id. The id needn't be among the frames given to
// setValidFrames, as the two are stored independently.
void RecordingScan::setFramePose(int frameId, const DIZ::Matrix4x4& pose)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_poses[frameId] = pose;
}

// Sets the framework and the return value together, because getMarkerFramework takes its result
// from here and not from setBoolResult.
void RecordingScan::setMarkerFrameworkResult(const nl::MarkerFramework& framework, bool result)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_framework = framework;
    m_frameworkResult = result;
}

// Hands the callback given to initScan to the test, which calls it itself to play the engine's
// notifications. It is empty before initScan.
nl::IScan::NotifyCallback RecordingScan::notifyCallback() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_callback;
}

// Delivers data on the calling thread, in order of registration.
void RecordingScan::emitRender(const nl::ScanRenderData& data)
{
    // The list is copied under the lock and the observers are called after its release. An
    // observer may call back into this object, for instance a method that records, and would
    // deadlock on the mutex if it were still held.
    std::vector<std::weak_ptr<nl::ScanObserverBase>> observers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        observers = m_observers;
    }
    for (const auto& weak : observers) {
        // An observer that has been destroyed is skipped. For a live one, the strong pointer keeps
        // it in existence until its call returns.
        if (auto observer = weak.lock()) {
            observer->onRenderData(data);
        }
    }
}

// Sends the same data count times, one after another, from a background thread and returns without
// waiting for it. A count of 0 or less starts a thread that sends nothing. The thread member isn't
// guarded by the mutex, so start and wait from one controlling thread, and not from an observer,
// which would have the render thread join itself.
void RecordingScan::emitRenderOnThread(const nl::ScanRenderData& data, int count)
{
    // An earlier run is finished first, because assigning to a std::thread that is still joinable
    // calls std::terminate.
    waitRenderThread();
    // data is captured by value, since the caller's object may be gone before the thread has sent
    // the last round.
    m_renderThread = std::thread([this, data, count]() {
        for (int i = 0; i < count; ++i) {
            emitRender(data);
        }
    });
}

// Returns at once when no thread was started or it has already been joined, so repeated calls do
// no harm. Don't hold the mutex here: the render thread needs it in emitRender, and neither side
// could go on.
void RecordingScan::waitRenderThread()
{
    if (m_renderThread.joinable()) {
        m_renderThread.join();
    }
}

// Counts the observers still alive. Expired entries stay in the list and add 0, so the result can
// fall without any call to this object.
int RecordingScan::observerCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int live = 0;
    for (const auto& weak : m_observers) {
        live += weak.expired() ? 0 : 1;
    }
    return live;
}

// Builds the log line, for example "setDepthSize(640, 480)" from the name and two texts, or
// "startScan()" from an empty list. The text is put together before the lock is taken, which keeps
// the locked part down to the append.
void RecordingScan::record(const std::string& name, std::vector<std::string> args)
{
    std::string text = name + "(";
    for (std::size_t i = 0; i < args.size(); ++i) {
        // The separator goes before each argument but the first, so none trails at the end.
        text += (i ? ", " : "") + args[i];
    }
    text += ")";
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(std::move(text));
}

// Falls back to 0 when nothing was prepared. find is used because operator[] would insert an entry
// and can't be called on a const map.
int RecordingScan::intResult(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_ints.find(name);
    return found == m_ints.end() ? 0 : found->second;
}

// Falls back to false when nothing was prepared, so a test has to call setBoolResult for each
// method that should succeed.
bool RecordingScan::boolResult(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_bools.find(name);
    return found != m_bools.end() && found->second;
}

// Logs the properties but doesn't store them, so getScanParams won't return them. A second call
// replaces the callback.
std::int32_t RecordingScan::initScan(const ParamMap& properties, NotifyCallback callback)
{
    record("initScan", {argText(properties)});
    {
        // The inner block ends the lock before intResult takes the same mutex.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_callback = std::move(callback);
    }
    return intResult("initScan");
}

// Logs each call, but adds an observer only once, so it gets each render once. Only a weak pointer
// is kept: the caller must hold the observer for as long as it should receive data.
void RecordingScan::addObserver(std::shared_ptr<nl::ScanObserverBase> observer)
{
    record("addObserver", {argText(observer)});
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& weak : m_observers) {
        if (weak.lock() == observer) {
            return;
        }
    }
    m_observers.push_back(observer);
}

std::int32_t RecordingScan::getScanParams(ParamMap& out)
{
    record("getScanParams", {argOut(out)});
    // params() takes the lock itself. The output is overwritten whatever number is returned, so a
    // test of a failing call still sees the map filled.
    out = params();
    return intResult("getScanParams");
}

// Keeps the map as well as logging it, so getScanParams reads it back. It replaces the former map
// and doesn't merge into it.
void RecordingScan::setScanParams(const ParamMap& params)
{
    record("setScanParams", {argText(params)});
    setParams(params);
}

std::map<int, nl::FrameListInfo> RecordingScan::getValidFrames()
{
    record("getValidFrames", {});
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_validFrames;
}

// Looks the pose up by frame id. For an id without a prepared pose it returns false and leaves
// pose untouched; setBoolResult has no influence here.
bool RecordingScan::getFramePose(const nl::FrameListInfo& entry, DIZ::Matrix4x4& pose)
{
    // Logs the id itself, since argText on the whole entry would give just "{}".
    record("getFramePose", {std::to_string(entry.frameId)});
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_poses.find(entry.frameId);
    if (found == m_poses.end()) {
        return false;
    }
    pose = found->second;
    return true;
}

// Writes the prepared framework to out even when the prepared result is false.
bool RecordingScan::getMarkerFramework(nl::MarkerFramework& out)
{
    record("getMarkerFramework", {argOut(out)});
    std::lock_guard<std::mutex> lock(m_mutex);
    out = m_framework;
    return m_frameworkResult;
}

// Two depth frames and no colour frame log as "inputFrames([2], null)". The frames are not kept.
void RecordingScan::inputFrames(std::vector<std::shared_ptr<nl::IFrameData>> depthFrames, std::shared_ptr<nl::IFrameData> colourFrame)
{
    record("inputFrames", {argText(depthFrames), argText(colourFrame)});
}

void RecordingScan::inputPointFrame(std::shared_ptr<nl::IFrameData> frame)
{
    record("inputPointFrame", {argText(frame)});
}

void RecordingScan::inputFrame(std::shared_ptr<nl::IFrameData> depthFrame, std::shared_ptr<nl::IFrameData> colourFrame)
{
    record("inputFrame", {argText(depthFrame), argText(colourFrame)});
}

void RecordingScan::inputFrameBuffers(nl::ScanFrameData* first, nl::ScanFrameData* second)
{
    record("inputFrameBuffers", {argText(first), argText(second)});
}

// The parameters show up in the log alone; they don't change what getScanParams returns.
std::int32_t RecordingScan::readyScan(const std::string& projectFolder, const nl::IScan::ParamMap& params)
{
    record("readyScan", {argText(projectFolder), argText(params)});
    return intResult("readyScan");
}

void RecordingScan::startScan()
{
    record("startScan", {});
}

void RecordingScan::setShotMode(bool on)
{
    record("setShotMode", {argText(on)});
}

void RecordingScan::setShotNum(int count)
{
    record("setShotNum", {argText(count)});
}

int RecordingScan::getCurShotNum()
{
    record("getCurShotNum", {});
    return intResult("getCurShotNum");
}

void RecordingScan::dropPendingFrames()
{
    record("dropPendingFrames", {});
}

void RecordingScan::setAuxOption(bool on)
{
    record("setAuxOption", {argText(on)});
}

void RecordingScan::stopScan()
{
    record("stopScan", {});
}

void RecordingScan::resumePreview()
{
    record("resumePreview", {});
}

bool RecordingScan::canRollbackOneFragment()
{
    record("canRollbackOneFragment", {});
    return boolResult("canRollbackOneFragment");
}

bool RecordingScan::canRecoverOneFragment()
{
    record("canRecoverOneFragment", {});
    return boolResult("canRecoverOneFragment");
}

std::int32_t RecordingScan::rollbackOneFragment()
{
    record("rollbackOneFragment", {});
    return intResult("rollbackOneFragment");
}

std::int32_t RecordingScan::recoverOneFragment()
{
    record("recoverOneFragment", {});
    return intResult("recoverOneFragment");
}

// Leaves pitch as the caller set it, whatever the result, so a test can prepare the return code
// but not the value.
std::int32_t RecordingScan::getRecommendPointPitch(double& pitch)
{
    record("getRecommendPointPitch", {argOut(pitch)});
    return intResult("getRecommendPointPitch");
}

std::int32_t RecordingScan::startFuse(double pointPitch, int fuseKind)
{
    record("startFuse", {argText(pointPitch), argText(fuseKind)});
    return intResult("startFuse");
}

std::int32_t RecordingScan::getMeshReconstructQuality(double& quality)
{
    record("getMeshReconstructQuality", {argOut(quality)});
    return intResult("getMeshReconstructQuality");
}

// Logged and answered as "startMesh", separately from mesh() further down, so an answer prepared
// for one doesn't reach the other.
std::int32_t RecordingScan::startMesh(double quality, int fillHoles, unsigned int detail)
{
    record("startMesh", {argText(quality), argText(fillHoles), argText(detail)});
    return intResult("startMesh");
}

std::int32_t RecordingScan::startTexture(float simplifyRatio)
{
    record("startTexture", {argText(simplifyRatio)});
    return intResult("startTexture");
}

void RecordingScan::setScanPattern(int pattern)
{
    record("setScanPattern", {argText(pattern)});
}

bool RecordingScan::isPatternScan()
{
    record("isPatternScan", {});
    return boolResult("isPatternScan");
}

// The mode isn't stored. The bool comes from the answer for "setScanMode", and getScanMode goes on
// returning its own prepared number.
bool RecordingScan::setScanMode(int mode)
{
    record("setScanMode", {argText(mode)});
    return boolResult("setScanMode");
}

int RecordingScan::getScanMode()
{
    record("getScanMode", {});
    return intResult("getScanMode");
}

void RecordingScan::setMarkerRegistMode(int mode)
{
    record("setMarkerRegistMode", {argText(mode)});
}

int RecordingScan::getMarkerRegistMode()
{
    record("getMarkerRegistMode", {});
    return intResult("getMarkerRegistMode");
}

// Doesn't feed getMarkerFramework or getFusedMarkers; the framework handed out by the former comes
// from setMarkerFrameworkResult.
void RecordingScan::setGlobalMarkers(const nl::MarkerFramework& framework)
{
    record("setGlobalMarkers", {argText(framework)});
}

void RecordingScan::getFusedMarkers(nl::MarkerFramework& out)
{
    record("getFusedMarkers", {argOut(out)});
}

bool RecordingScan::importMarkerFramework(const std::string& path, nl::MarkerFramework& out)
{
    record("importMarkerFramework", {argText(path), argOut(out)});
    return boolResult("importMarkerFramework");
}

bool RecordingScan::exportMarkerFramework(const std::string& path, const nl::MarkerFramework& framework)
{
    record("exportMarkerFramework", {argText(path), argText(framework)});
    return boolResult("exportMarkerFramework");
}

// The parameter is an int, so the log reads "setTexture(1)" and not "setTexture(true)".
void RecordingScan::setTexture(int on)
{
    record("setTexture", {argText(on)});
}

void RecordingScan::setStreamResolution(int accuracy, int depthWidth, int depthHeight, int irWidth, int irHeight)
{
    record("setStreamResolution", {argText(accuracy), argText(depthWidth), argText(depthHeight), argText(irWidth), argText(irHeight)});
}

void RecordingScan::setDepthSize(int width, int height)
{
    record("setDepthSize", {argText(width), argText(height)});
}

void RecordingScan::setIrSize(int width, int height)
{
    record("setIrSize", {argText(width), argText(height)});
}

void RecordingScan::setClipPlane(bool on)
{
    record("setClipPlane", {argText(on)});
}

void RecordingScan::setClipPlaneRatio(float ratio)
{
    record("setClipPlaneRatio", {argText(ratio)});
}

// The answer comes from the integer map, so whole numbers are the only ratios a test can prepare.
// The value given to setClipPlaneRatio isn't returned here.
float RecordingScan::getClipPlaneRatio()
{
    record("getClipPlaneRatio", {});
    return static_cast<float>(intResult("getClipPlaneRatio"));
}

// Just the number of corners is logged, "[8]" for eight of them.
void RecordingScan::setScanBox(const std::vector<DIZ::Vector3>& corners)
{
    record("setScanBox", {argText(corners)});
}

void RecordingScan::setZmax(int z)
{
    record("setZmax", {argText(z)});
}

void RecordingScan::setDepthRange(double minDepth, double maxDepth)
{
    record("setDepthRange", {argText(minDepth), argText(maxDepth)});
}

void RecordingScan::setMarkerDetectionParams(MarkerDetectionParams params)
{
    record("setMarkerDetectionParams", {argText(params)});
}

bool RecordingScan::setCameraParams(const std::string& folder)
{
    record("setCameraParams", {argText(folder)});
    return boolResult("setCameraParams");
}

// Logs and nothing more: observers, callback and prepared answers stay in force afterwards.
void RecordingScan::exitScan()
{
    record("exitScan", {});
}

std::int32_t RecordingScan::removeCache()
{
    record("removeCache", {});
    return intResult("removeCache");
}

std::int32_t RecordingScan::removeScanFrames()
{
    record("removeScanFrames", {});
    return intResult("removeScanFrames");
}

std::int32_t RecordingScan::removeCurrScannedData()
{
    record("removeCurrScannedData", {});
    return intResult("removeCurrScannedData");
}

bool RecordingScan::objectFlag()
{
    record("objectFlag", {});
    return boolResult("objectFlag");
}

bool RecordingScan::reloadCameraParams()
{
    record("reloadCameraParams", {});
    return boolResult("reloadCameraParams");
}

std::int32_t RecordingScan::loadSubProject(const std::string& folder, const nl::IScan::ParamMap& params, bool rebuildPreview)
{
    record("loadSubProject", {argText(folder), argText(params), argText(rebuildPreview)});
    return intResult("loadSubProject");
}

// The getters for clouds, meshes and the texture image return a null pointer each time, so code
// under test takes its path for absent data.
std::shared_ptr<DIZ::PointCloud> RecordingScan::getPreviewCachePointCloud()
{
    record("getPreviewCachePointCloud", {});
    return {};
}

std::shared_ptr<DIZ::PointCloud> RecordingScan::getFinalPointCloud()
{
    record("getFinalPointCloud", {});
    return {};
}

// The cloud isn't kept, so getFinalPointCloud still returns null afterwards. setFinalMesh and
// getFinalMesh behave the same way.
void RecordingScan::setFinalPointCloud(std::shared_ptr<DIZ::PointCloud> cloud)
{
    record("setFinalPointCloud", {argText(cloud)});
}

DIZ::Vector3 RecordingScan::getPreviewBoxSize()
{
    record("getPreviewBoxSize", {});
    return {};
}

std::shared_ptr<DIZ::TriMesh> RecordingScan::getColorMesh()
{
    record("getColorMesh", {});
    return {};
}

std::shared_ptr<DIZ::TriMesh> RecordingScan::getFinalMesh()
{
    record("getFinalMesh", {});
    return {};
}

void RecordingScan::setFinalMesh(std::shared_ptr<DIZ::TriMesh> mesh)
{
    record("setFinalMesh", {argText(mesh)});
}

std::shared_ptr<DIZ::TriMesh> RecordingScan::getGeneratedMesh()
{
    record("getGeneratedMesh", {});
    return {};
}

std::int32_t RecordingScan::fuse(double pointPitch, int fuseKind, float spacing, float credibleRatio, int frameCount, float isolationRatio, bool poseFlag, bool keepIsolated)
{
    record("fuse", {argText(pointPitch), argText(fuseKind), argText(spacing), argText(credibleRatio), argText(frameCount), argText(isolationRatio), argText(poseFlag), argText(keepIsolated)});
    return intResult("fuse");
}

// The answer depends on the method name alone, so both values of globalOnly get the same number.
// Progress doesn't advance by itself; a test moves it with setIntResult between calls.
int RecordingScan::getFuseProgress(bool globalOnly)
{
    record("getFuseProgress", {argText(globalOnly)});
    return intResult("getFuseProgress");
}

int RecordingScan::getProcessError()
{
    record("getProcessError", {});
    return intResult("getProcessError");
}

std::int32_t RecordingScan::mesh(double quality, int fillHoles, unsigned int detail)
{
    record("mesh", {argText(quality), argText(fillHoles), argText(detail)});
    return intResult("mesh");
}

int RecordingScan::getMeshProgress()
{
    record("getMeshProgress", {});
    return intResult("getMeshProgress");
}

int RecordingScan::getRecommendedTextureSize(std::shared_ptr<DIZ::TriMesh> mesh)
{
    record("getRecommendedTextureSize", {argText(mesh)});
    return intResult("getRecommendedTextureSize");
}

void RecordingScan::setTextureSize(int size)
{
    record("setTextureSize", {argText(size)});
}

std::int32_t RecordingScan::texture(double simplifyRatio, int textureMapping, int byVertexColour)
{
    record("texture", {argText(simplifyRatio), argText(textureMapping), argText(byVertexColour)});
    return intResult("texture");
}

int RecordingScan::getTextureProgress()
{
    record("getTextureProgress", {});
    return intResult("getTextureProgress");
}

std::shared_ptr<DIZ::ImageInfo> RecordingScan::getMeshTexture()
{
    record("getMeshTexture", {});
    return {};
}

void RecordingScan::releaseEngine()
{
    record("releaseEngine", {});
}

// Lists are logged by length, so two projects with two matrices give "[2]" in the first and fourth
// place.
std::int32_t RecordingScan::mergeProjectsTexture(const std::vector<nl::ListedSubProject>& projects, std::shared_ptr<DIZ::TriMesh> mesh, const std::string& outputPath, const std::vector<DIZ::Matrix4x4>& matrices, int textureMapping, int byVertexColour)
{
    record("mergeProjectsTexture", {argText(projects), argText(mesh), argText(outputPath), argText(matrices), argText(textureMapping), argText(byVertexColour)});
    return intResult("mergeProjectsTexture");
}

int RecordingScan::getTextureUtilsProgress()
{
    record("getTextureUtilsProgress", {});
    return intResult("getTextureUtilsProgress");
}

void RecordingScan::resetTextureUtilsProgress()
{
    record("resetTextureUtilsProgress", {});
}

// Returns at once and doesn't join the render thread; waitRenderThread does that.
void RecordingScan::waitJob()
{
    record("waitJob", {});
}

int RecordingScan::textureJobProgress()
{
    record("textureJobProgress", {});
    return intResult("textureJobProgress");
}

int RecordingScan::textureResult()
{
    record("textureResult", {});
    return intResult("textureResult");
}

// Leaves out unchanged. The frames given to setValidFrames are returned by getValidFrames only.
void RecordingScan::getFrameListInfos(std::vector<nl::FrameListInfo>& out, bool flag)
{
    record("getFrameListInfos", {argOut(out), argText(flag)});
}

// cloud and pose stay untouched even when true was prepared, so the caller goes on with the values
// it passed in.
bool RecordingScan::getFramePointCloud(int listIndex, std::shared_ptr<DIZ::PointCloud>& cloud, DIZ::Matrix4x4& pose, int mode)
{
    record("getFramePointCloud", {argText(listIndex), argOut(cloud), argOut(pose), argText(mode)});
    return boolResult("getFramePointCloud");
}

// Both overloads log under one name and share one prepared answer. The number of arguments tells
// them apart: four with the kind, three without, as in "addFrameToVoxels(2, 7, ptr, null)" and
// "addFrameToVoxels(7, ptr, null)".
bool RecordingScan::addFrameToVoxels(int kind, int frameId, std::shared_ptr<DIZ::PointCloud> cloud, const DIZ::Matrix4x4* pose)
{
    record("addFrameToVoxels", {argText(kind), argText(frameId), argText(cloud), argText(pose)});
    return boolResult("addFrameToVoxels");
}

bool RecordingScan::addFrameToVoxels(int frameId, std::shared_ptr<DIZ::PointCloud> cloud, const DIZ::Matrix4x4* pose)
{
    record("addFrameToVoxels", {argText(frameId), argText(cloud), argText(pose)});
    return boolResult("addFrameToVoxels");
}

void RecordingScan::removeFrameFromVoxels(int kind, int frameId, std::shared_ptr<DIZ::PointCloud> cloud, const DIZ::Matrix4x4* pose)
{
    record("removeFrameFromVoxels", {argText(kind), argText(frameId), argText(cloud), argText(pose)});
}

void RecordingScan::removeFrameFromVoxels(int frameId, std::shared_ptr<DIZ::PointCloud> cloud, const DIZ::Matrix4x4* pose)
{
    record("removeFrameFromVoxels", {argText(frameId), argText(cloud), argText(pose)});
}

void RecordingScan::extractVoxels(int kind, DIZ::PointCloud& cloud)
{
    record("extractVoxels", {argText(kind), argOut(cloud)});
}

void RecordingScan::extractVoxels(DIZ::PointCloud& cloud)
{
    record("extractVoxels", {argOut(cloud)});
}

// The index is logged with all its digits, even beyond the range of a 32-bit number.
void RecordingScan::setVoxelFlag(std::uint64_t voxelIndex, bool flag)
{
    record("setVoxelFlag", {argText(voxelIndex), argText(flag)});
}

void RecordingScan::setVoxelFlagsByPoints(std::shared_ptr<DIZ::PointCloud> cloud, const std::vector<std::pair<int, bool>>& flags)
{
    record("setVoxelFlagsByPoints", {argText(cloud), argText(flags)});
}

// The chosen set logs as "{}" whatever its size, unlike a vector, which shows its length.
void RecordingScan::getChosenPointIndices(std::shared_ptr<DIZ::PointCloud> cloud, const std::set<int>& chosen, std::vector<int>& out)
{
    record("getChosenPointIndices", {argText(cloud), argText(chosen), argOut(out)});
}

void RecordingScan::rebuildVoxelKeys()
{
    record("rebuildVoxelKeys", {});
}

bool RecordingScan::removePointCloudByIndexFlags(const std::vector<int>& framePositions, int mode)
{
    record("removePointCloudByIndexFlags", {argText(framePositions), argText(mode)});
    return boolResult("removePointCloudByIndexFlags");
}

bool RecordingScan::removeFramePointsByIndices(int listIndex, const std::vector<int>& pointIndices)
{
    record("removeFramePointsByIndices", {argText(listIndex), argText(pointIndices)});
    return boolResult("removeFramePointsByIndices");
}

bool RecordingScan::removeFramePointsByGrids(int listIndex, const std::vector<AS::GridCoord>& coords)
{
    record("removeFramePointsByGrids", {argText(listIndex), argText(coords)});
    return boolResult("removeFramePointsByGrids");
}

void RecordingScan::setFrameInvalid(int listIndex, int mark)
{
    record("setFrameInvalid", {argText(listIndex), argText(mark)});
}

void RecordingScan::setFrameValid(int listIndex, int mark)
{
    record("setFrameValid", {argText(listIndex), argText(mark)});
}

void RecordingScan::buildFrameVoxels()
{
    record("buildFrameVoxels", {});
}

void RecordingScan::releaseFrameVoxels()
{
    record("releaseFrameVoxels", {});
}

void RecordingScan::buildEditVoxels()
{
    record("buildEditVoxels", {});
}

void RecordingScan::releaseEditVoxels()
{
    record("releaseEditVoxels", {});
}

void RecordingScan::releaseFrameEditData()
{
    record("releaseFrameEditData", {});
}

int RecordingScan::getVoxelKind()
{
    record("getVoxelKind", {});
    return intResult("getVoxelKind");
}

void RecordingScan::mapCloudPoints(std::shared_ptr<DIZ::PointCloud> base, std::shared_ptr<DIZ::PointCloud> result, std::vector<int>& out)
{
    record("mapCloudPoints", {argText(base), argText(result), argOut(out)});
}

bool RecordingScan::indicesToGridCoords(std::shared_ptr<DIZ::PointCloud> gridCloud, const std::vector<int>& indices, std::vector<AS::GridCoord>& out)
{
    record("indicesToGridCoords", {argText(gridCloud), argText(indices), argOut(out)});
    return boolResult("indicesToGridCoords");
}

// The entry logs as "{}", so the frame asked for can't be read from the log here, unlike in
// getFramePose. image is left as it was.
bool RecordingScan::getFrameRGB(const nl::FrameListInfo& entry, cv::Mat& image)
{
    record("getFrameRGB", {argText(entry), argOut(image)});
    return boolResult("getFrameRGB");
}

// Like the other estimates below, it converts a prepared integer, so fractions of a unit can't be
// set and the default is 0.
float RecordingScan::estimateFuseTime(double pointPitch, int fuseKind)
{
    record("estimateFuseTime", {argText(pointPitch), argText(fuseKind)});
    return static_cast<float>(intResult("estimateFuseTime"));
}

float RecordingScan::estimateMeshTime(float quality, int count)
{
    record("estimateMeshTime", {argText(quality), argText(count)});
    return static_cast<float>(intResult("estimateMeshTime"));
}

float RecordingScan::estimateTextureTime(int size)
{
    record("estimateTextureTime", {argText(size)});
    return static_cast<float>(intResult("estimateTextureTime"));
}

float RecordingScan::estimateMergeTextureTime(int size, const std::vector<nl::ListedSubProject>& projects)
{
    record("estimateMergeTextureTime", {argText(size), argText(projects)});
    return static_cast<float>(intResult("estimateMergeTextureTime"));
}

void RecordingScan::abortGlobalRegistrate()
{
    record("abortGlobalRegistrate", {});
}

void RecordingScan::abortTexture()
{
    record("abortTexture", {});
}

void RecordingScan::setLogOpen(bool on)
{
    record("setLogOpen", {argText(on)});
}

// Doesn't affect isRotated, which returns its own prepared bool.
int RecordingScan::setRotateState(int rotated)
{
    record("setRotateState", {argText(rotated)});
    return intResult("setRotateState");
}

bool RecordingScan::isRotated()
{
    record("isRotated", {});
    return boolResult("isRotated");
}

// Starts no thread, and stopWorker stops none: the one thread this class owns belongs to
// emitRenderOnThread.
void RecordingScan::restartWorker()
{
    record("restartWorker", {});
}

void RecordingScan::stopWorker()
{
    record("stopWorker", {});
}

bool RecordingScan::resetAsyncJob()
{
    record("resetAsyncJob", {});
    return boolResult("resetAsyncJob");
}

bool RecordingScan::setMarkerDiameter(double diameter)
{
    record("setMarkerDiameter", {argText(diameter)});
    return boolResult("setMarkerDiameter");
}

void RecordingScan::setPreviewLaserWeightMax(int value)
{
    record("setPreviewLaserWeightMax", {argText(value)});
}

void RecordingScan::setPreviewInterval(double value)
{
    record("setPreviewInterval", {argText(value)});
}

void RecordingScan::setPreviewExtractWeight(double value)
{
    record("setPreviewExtractWeight", {argText(value)});
}

void RecordingScan::setFrontDepthGridInterval(int interval)
{
    record("setFrontDepthGridInterval", {argText(interval)});
}

void RecordingScan::setPatternDensityParam(int value)
{
    record("setPatternDensityParam", {argText(value)});
}

} // namespace nltest
