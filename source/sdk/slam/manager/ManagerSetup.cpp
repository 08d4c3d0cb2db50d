/*
 * Sets up a slam Manager and tears it down, and holds its settings, camera sets and origin model.
 * The usual path fills a ParamParser and passes it to init, which copies the parameters into the
 * shared State, opens the frame store, moves the frame ids past the stored ones and starts the
 * worker threads. Within State, settingsMutex, cameraMutex and trackMutex guard separate groups of
 * fields. A stored project comes back through loadProjectByPath, which can turn a preview of its
 * frames into the origin model. The longer calls hold a CallGuard, and the destructor waits for
 * those before it stops the threads and closes the store.
 */
#include "ManagerState.h"

#include "CameraStreamParam.h"
#include "FileUtils.h"
#include "GlobalFusion.h"
#include "LogRecord.h"
#include "ParamParser.h"
#include "PointVoxels.h"
#include "UtilProcessStart.h"

#include <algorithm>
#include <cmath>

namespace AS {
namespace SLAM {

namespace {

// Guards g_configFolder, which is one value for the whole process and not one per Manager.
std::mutex g_configMutex;
std::string g_configFolder;

} // namespace

void Manager::SetConfigFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(g_configMutex);
    g_configFolder = folder;
}

std::string Manager::GetConfigFolder()
{
    std::lock_guard<std::mutex> lock(g_configMutex);
    // Until the program names it: "slam" beside the running program, where
    // the program keeps its tracking configurations.
    if (g_configFolder.empty()) {
        // Worked out again on each call and not kept, so a later SetConfigFolder still takes
        // effect. When the program's folder is unknown the result is empty, and loadParamParser
        // then uses a bare file name as it stands.
        const std::string program = util::programFolder();
        return program.empty() ? std::string() : program + "/slam";
    }
    return g_configFolder;
}

Manager::Manager() : d(std::make_unique<State>())
{
}

// The order matters. The flags are set first so that running work can end early, then the queued
// input is dropped and the calls in flight are waited for, as they still use State. The threads
// and the store go last, when no counted call can reach them.
Manager::~Manager()
{
    d->closing.store(true);
    d->fuseAbort.store(true);
    d->textureAbort.store(true);
    {
        // runningFusion is read and used under the lock that guards it, so the pointer cannot be
        // changed between the test and the abort.
        std::lock_guard<std::mutex> lock(d->fusionMutex);
        if (d->runningFusion)
            d->runningFusion->abort();
    }
    d->dropInput();
    // Calls still running on other threads return soon (aborts are set).
    {
        std::unique_lock<std::mutex> lock(d->activeMutex);
        // The CallGuard that brings active to 0 notifies under the same mutex, so the wake-up
        // cannot be missed. With no call in flight the wait returns at once.
        d->activeCv.wait(lock, [this] { return d->active == 0; });
    }
    d->stopThreads();
    d->store.close();
}

// ------------------------------------------------------------------ set-up

bool Manager::initParamParser(const SLAMConfig::Param& param, ParamParser& parser)
{
    SLAMConfig::Seed(param, parser);
    return true;
}

// Reads a configuration file into the parser; false for an empty name or a file that does not
// load, the latter with a warning in the log.
bool Manager::loadParamParser(const std::string& file, bool, const std::string&, void*, ParamParser& parser)
{
    if (file.empty())
        return false;
    std::string path = file;
    // Only a bare name is looked up in the configuration folder: "fine.xml" with folder
    // "/app/slam" becomes "/app/slam/fine.xml", while "./fine.xml" holds a separator and is used
    // as given.
    if (file.find('/') == std::string::npos && file.find('\\') == std::string::npos) {
        const std::string folder = GetConfigFolder();
        if (!folder.empty())
            path = FileUtils::ConcatPaths(folder, file);
    }
    std::string error;
    if (!parser.loadFile(path, &error)) {
        NL_WARN << "slam config not loaded: " << path << " (" << error << ")";
        return false;
    }
    NL_INFO << "slam config loaded: " << path;
    return true;
}

bool Manager::loadParamParser(const std::string& text, ParamParser& parser)
{
    return parser.loadText(text);
}

// Shorthand for the full init with DEPTH_FRAME_IMAGE as the input mode.
bool Manager::init(int alignMode, const std::string& projectPath, const ParamParser& parser,
                   const std::string& cacheName, const std::string& dumpName)
{
    return init(DEPTH_FRAME_IMAGE, alignMode, projectPath, parser, cacheName, dumpName);
}

// Binds the manager to a project folder and can be called again to move to another. Empty names
// are refused before anything is touched, so an earlier binding keeps running. If the store cannot
// be opened, the manager stays uninitialised with its threads stopped, and the new settings are
// already in place.
bool Manager::init(int inputMode, int alignMode, const std::string& projectPath, const ParamParser& parser,
                   const std::string& cacheName, const std::string& dumpName)
{
    State::CallGuard guard(*d);
    (void)dumpName;
    if (projectPath.empty() || cacheName.empty()) {
        NL_ERROR << "slam init: empty project path or cache name";
        return false;
    }
    // A second init re-binds: stop the intake first.
    d->stopThreads();
    d->initialized.store(false);

    const SLAMConfig::Param param = SLAMConfig::Read(parser);
    {
        std::lock_guard<std::mutex> lock(d->settingsMutex);
        d->inputMode = inputMode;
        // An unknown mode falls back to AlignFeature. markerMode is derived from the result, 1 for
        // AlignMark and AlignMix and 0 for AlignFeature, so the two must change together, as in
        // setAlignMode.
        d->alignMode = (alignMode == AlignMark || alignMode == AlignMix) ? alignMode : AlignFeature;
        d->settings.markerMode = d->alignMode != AlignFeature ? 1 : 0;
        d->fuseColor = parser.getBool(SLAMConfig::kFuseColor, param.colour);
        d->trackerSettings = TrackerSettings::fromParams(parser);
        // Replaces a value given earlier by setLiveParam(1, ...); live parameters meant to last
        // have to be set after init.
        d->settings.live.value1 = d->trackerSettings.icpMinInlierRatio;
        d->laserWeightMax = parser.getDouble("previewLaserWeightMax", 30.0);
        // Written as a negated comparison so that NaN is caught as well as zero and negative
        // weights.
        if (!(d->laserWeightMax > 0.0))
            d->laserWeightMax = 30.0;
        d->markerMinCount = std::max(0, parser.getInt("markerMinCount", 0));
        d->projectPath = projectPath;
    }
    MarkerMap::Settings ms = d->markerMap.settings();
    // The present radius is the default, so a configuration without this key leaves the marker
    // map's merging as it was.
    ms.mergeRadius = parser.getDouble("markerMergeDistance", ms.mergeRadius);
    d->markerMap.setSettings(ms);

    const std::string cacheFolder = FileUtils::ConcatPaths(projectPath, cacheName);
    std::string error;
    if (!d->store.open(cacheFolder, &error)) {
        NL_ERROR << "slam init: frame store " << cacheFolder << " cannot be opened: " << error;
        return false;
    }
    {
        // Camera sets handed over before init go into the store now.
        std::lock_guard<std::mutex> lock(d->cameraMutex);
        for (const auto& kv : d->cameras)
            d->store.setCameraParams(kv.first, kv.second);
        // The other direction: sets found in the store fill the gaps. emplace leaves an index that
        // is already there alone, so the caller's set wins. With 0 handed over and 0 and 1 stored,
        // only 1 is taken from the store.
        for (const auto& kv : d->store.getCameraParamsMap())
            d->cameras.emplace(kv.first, kv.second);
    }
    {
        std::lock_guard<std::recursive_mutex> lock(d->trackMutex);
        std::vector<FrameIndex> frames;
        d->store.getFrameIndices(frames, false, false);
        for (const FrameIndex& f : frames) {
            // New ids start behind the highest stored ones, so frames of this session do not
            // collide with those in the cache: stored fusion ids 0 to 4 give 5 as the next. The
            // max keeps the counters from going back on a second init.
            d->nextFusionId = std::max(d->nextFusionId, f.mFusionId + 1);
            d->nextFrameId = std::max(d->nextFrameId, f.mFrameId + 1);
        }
    }
    // Started last, when the settings, the store and the id counters are ready for the threads to
    // use.
    d->startThreads();
    d->initialized.store(true);
    NL_INFO << "slam init on " << projectPath << " align mode " << alignMode << " input mode " << inputMode;
    return true;
}

bool Manager::isInitialized() const
{
    return d->initialized.load();
}

void Manager::setLogOpen(bool on)
{
    std::lock_guard<std::mutex> lock(d->settingsMutex);
    d->logOpen = on;
}

bool Manager::isLogOpen() const
{
    std::lock_guard<std::mutex> lock(d->settingsMutex);
    return d->logOpen;
}

void Manager::setMarkerRegistMode(int mode)
{
    std::lock_guard<std::mutex> lock(d->settingsMutex);
    d->markerRegistMode = mode;
}

int Manager::getMarkerRegistMode() const
{
    std::lock_guard<std::mutex> lock(d->settingsMutex);
    return d->markerRegistMode;
}

void Manager::setAlignMode(int mode)
{
    std::lock_guard<std::mutex> lock(d->settingsMutex);
    d->alignMode = (mode == AlignMark || mode == AlignMix) ? mode : AlignFeature;
    d->settings.markerMode = d->alignMode != AlignFeature ? 1 : 0;
}

int Manager::getAlignMode() const
{
    std::lock_guard<std::mutex> lock(d->settingsMutex);
    return d->alignMode;
}

void Manager::setFuseColor(bool on)
{
    std::lock_guard<std::mutex> lock(d->settingsMutex);
    d->fuseColor = on;
}

bool Manager::getFuseColor() const
{
    std::lock_guard<std::mutex> lock(d->settingsMutex);
    return d->fuseColor;
}

void Manager::setClipPlane(bool on, double distance, double)
{
    std::lock_guard<std::mutex> lock(d->settingsMutex);
    d->clipOn = on;
    // A distance that is zero, negative, infinite or NaN is replaced by the default of 3.0,
    // whether the plane is on or off.
    d->clipDistance = (distance > 0.0 && std::isfinite(distance)) ? distance : 3.0;
}

void Manager::setDepthRange(double minDepth, double maxDepth)
{
    std::lock_guard<std::mutex> lock(d->settingsMutex);
    // The lower bound is at least 0.1, also for NaN. An upper bound that is not above it counts as
    // none: (5, 3) gives 5 to 1e10, and (0, 800) gives 0.1 to 800.
    const double lo = (std::isfinite(minDepth) && minDepth > 0.1) ? minDepth : 0.1;
    d->depthMin = static_cast<float>(lo);
    d->depthMax = (std::isfinite(maxDepth) && maxDepth > lo) ? static_cast<float>(maxDepth) : 1e10f;
}

void Manager::setFrontDepthGridInterval(int strideU, int strideV)
{
    std::lock_guard<std::mutex> lock(d->settingsMutex);
    // A stride of 0 or less would not advance over the grid, so 1, every point, is the smallest.
    d->strideU = std::max(1, strideU);
    d->strideV = std::max(1, strideV);
}

// Takes the axis-aligned box around the given points, in whatever order they come: (1, 5, 0) and
// (4, 2, 3) give (1, 2, 0) to (4, 5, 3).
void Manager::setScanBox(const std::vector<DIZ::Vector3>& corners)
{
    std::lock_guard<std::mutex> lock(d->settingsMutex);
    // Cleared before the checks, so fewer than two corners or a corner that is not finite switches
    // the box off instead of leaving the old one in force.
    d->hasBox = false;
    if (corners.size() < 2)
        return;
    DIZ::Vector3 lo = corners.front();
    DIZ::Vector3 hi = corners.front();
    for (const DIZ::Vector3& c : corners) {
        if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z))
            return;
        lo = DIZ::Vector3(std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z));
        hi = DIZ::Vector3(std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z));
    }
    d->boxMin = lo;
    d->boxMax = hi;
    d->hasBox = true;
}

// Takes a camera set for an index, replacing an earlier one. Before the store is open the set is
// only kept in the map, and init or loadProjectByPath writes it out later.
bool Manager::setCameraParams(int index, const CameraParams& params)
{
    if (!params.isLoaded() || !params.hasPL())
        return false;
    std::lock_guard<std::mutex> lock(d->cameraMutex);
    // The store comes first: if it refuses the set, the map keeps its old entry and the two do not
    // drift apart.
    if (d->store.isOpen() && !d->store.setCameraParams(index, params)) {
        NL_ERROR << "slam: camera set " << index << " cannot be stored: " << d->store.lastError();
        return false;
    }
    d->cameras[index] = params;
    return true;
}

std::map<int, CameraParams> Manager::getCameraParamsMap() const
{
    std::lock_guard<std::mutex> lock(d->cameraMutex);
    return d->cameras;
}

void Manager::setCustomFrameLandmarks(const std::vector<MarkerPoint>& landmarks)
{
    std::lock_guard<std::recursive_mutex> lock(d->trackMutex);
    d->landmarks = landmarks;
    d->markerMap.seed(landmarks);
    d->markDirty.store(true);
}

// Makes the given cloud the model that tracking starts from. With keepFrames false the tracker and
// the session's fragments, undone ones included, are dropped first. Returns true as well when the
// cloud is only put aside for a tracker that cannot be made yet.
bool Manager::setOriginModelData(const std::shared_ptr<DIZ::PointCloud>& cloud, bool keepFrames)
{
    if (!cloud || !cloud->CheckConsistency())
        return false;
    State::CallGuard guard(*d);
    std::lock_guard<std::recursive_mutex> lock(d->trackMutex);
    d->closeFragment();
    if (!d->tracker) {
        // Takes cameraMutex while trackMutex is held. Code that needs both must lock in this order
        // or it can deadlock, which is why init and loadProjectByPath release cameraMutex before
        // they lock trackMutex.
        std::map<int, CameraParams> cams = getCameraParamsMap();
        if (cams.empty() || !d->ensureTracker(cams.begin()->first)) {
            // No camera set yet: the cloud seeds the tracker once it exists.
            d->pendingOrigin = std::make_shared<DIZ::PointCloud>(*cloud);
            d->worldOriented = true;
            d->previewCacheStale = true;
            d->refreshPreviewCache();
            d->cacheDirty.store(true);
            d->pendDirty.store(true);
            return true;
        }
    }
    if (!keepFrames) {
        d->tracker->reset();
        d->fragments.clear();
        d->redo.clear();
        d->fragmentOpen = false;
    }
    // lastPose is not touched by the reset above, so the cloud is handed over with the pose of the
    // last frame. After loadProjectByPath that is the last registered frame of the project.
    const DIZ::Matrix4x4 start = d->lastPose;
    if (!d->tracker->setOriginCloud(*cloud, &start))
        return false;
    d->worldOriented = true;
    d->previewCacheStale = true;
    d->refreshPreviewCache();
    d->cacheDirty.store(true);
    d->pendDirty.store(true);
    return true;
}

// Opens a stored project and restores the ids, markers, last pose and key frame count from its
// frames. The align mode is set first and stays changed even if the load then fails.
bool Manager::loadProjectByPath(const std::string& cacheFolder, int alignMode, bool buildModel)
{
    State::CallGuard guard(*d);
    setAlignMode(alignMode);
    if (cacheFolder.empty())
        return false;
    if (!d->store.isOpen() || d->store.folder() != cacheFolder) {
        // Frames still waiting to be written belong to the store that is open now, so they are
        // waited for before it is switched to another folder.
        d->waitStored();
        std::string error;
        if (!d->store.open(cacheFolder, &error)) {
            NL_ERROR << "slam: cache " << cacheFolder << " cannot be opened: " << error;
            return false;
        }
        std::lock_guard<std::mutex> lock(d->cameraMutex);
        for (const auto& kv : d->cameras)
            d->store.setCameraParams(kv.first, kv.second);
        for (const auto& kv : d->store.getCameraParamsMap())
            d->cameras.emplace(kv.first, kv.second);
    }
    std::vector<FrameIndex> frames;
    d->store.getFrameIndices(frames, false, false);
    int keys = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(d->trackMutex);
        // Markers of the stored registered frames, in scan order.
        for (const FrameIndex& f : frames) {
            // Done before the state check: frames that were not registered hold ids too, and those
            // must not be given out again.
            d->nextFusionId = std::max(d->nextFusionId, f.mFusionId + 1);
            d->nextFrameId = std::max(d->nextFrameId, f.mFrameId + 1);
            if (f.mState != FrameIndex::kStateRegistered)
                continue;
            StoredFrameInfo info;
            if (!d->store.getFrameInfo(f.mFusionId, f.mFrameId, info))
                continue;
            if (info.keyFrame)
                ++keys;
            // The hasFrame test lets the same project be loaded twice without its markers being
            // added a second time.
            if (!info.markers.empty() && !d->markerMap.hasFrame(info.frameId))
                d->markerMap.addFrame(info.frameId, info.pose, info.markers);
            d->lastPose = info.pose;
        }
        // Assigned and not added, so loading again does not count the key frames twice.
        d->keyFrames = keys;
        d->markDirty.store(true);
    }
    NL_INFO << "slam: loaded " << frames.size() << " stored frames from " << cacheFolder;
    if (buildModel) {
        // As dense as the live model: the live grid step and preview voxels.
        int step = 1;
        {
            std::lock_guard<std::mutex> lock(d->settingsMutex);
            step = d->strideU;
        }
        // A pitch of 0 selects the tracker's preview voxel size. At most 200 frames go in, which
        // bounds the time for long scans. settingsMutex is already released here, as getFuseColor
        // and createProjectPreview lock it themselves and it is not recursive.
        std::shared_ptr<DIZ::PointCloud> preview = createProjectPreview(getFuseColor(), 0.0, step, 200);
        if (preview && preview->GetPointCount() > 0)
            setOriginModelData(preview, true);
    }
    return true;
}

// Merges stored frames into one cloud by voxels. Returns null when there are no frames, when none
// of the chosen ones adds points, or when the manager is closing.
std::shared_ptr<DIZ::PointCloud> Manager::createProjectPreview(bool withColor, double pitch, int stride,
                                                               int maxFrames)
{
    State::CallGuard guard(*d);
    std::vector<FrameIndex> frames;
    d->store.getFrameIndices(frames, true, true);
    if (frames.empty())
        return nullptr;
    const int step = std::max(1, stride);
    const std::size_t limit = static_cast<std::size_t>(std::max(1, maxFrames));
    std::vector<FrameIndex> chosen;
    if (frames.size() <= limit) {
        chosen = frames;
    } else {
        // Spreads the picks evenly over the scan: 1000 frames with a limit of 200 give 0, 5, 10 up
        // to 995, and 500 frames give 0, 2, 5, 7 and so on. The index stays below frames.size()
        // because k is below limit.
        for (std::size_t k = 0; k < limit; ++k)
            chosen.push_back(frames[k * frames.size() / limit]);
    }
    double voxel = pitch;
    if (!(voxel > 0.0) || !std::isfinite(voxel)) {
        std::lock_guard<std::mutex> lock(d->settingsMutex);
        // The fallback is held to at least 0.2, so a setting of 0.1 gives 0.2; a valid pitch from
        // the caller is used without that floor.
        voxel = std::max(0.2, static_cast<double>(d->trackerSettings.previewVoxelSize));
    }
    PointVoxels<float> voxels(static_cast<float>(voxel), withColor, true, chosen.size());
    DIZ::PointCloud cloud;
    int used = 0;
    for (const FrameIndex& f : chosen) {
        // Checked for each frame because the destructor waits for this call; without it, closing
        // would last until the remaining frames were read.
        if (d->closing.load())
            return nullptr;
        DIZ::Matrix4x4 pose;
        // A frame that cannot be read is left out and the rest still make a preview. The same
        // cloud object is filled again for each frame.
        if (!d->store.getFramePointCloud(f.mFusionId, f.mFrameId, withColor, step, cloud, pose))
            continue;
        if (voxels.add(f.mFrameId, cloud, &pose))
            ++used;
    }
    if (used == 0)
        return nullptr;
    auto out = std::make_shared<DIZ::PointCloud>();
    std::vector<PointVoxels<float>::VoxelEntry> entries;
    voxels.extract(*out, entries);
    return out;
}

double Manager::getPreviewLaserWeightMax() const
{
    std::lock_guard<std::mutex> lock(d->settingsMutex);
    return d->laserWeightMax;
}

bool Manager::getPreviewBoundingBox(DIZ::Vector3& min, DIZ::Vector3& max) const
{
    std::shared_ptr<DIZ::PointCloud> cache = getPreviewCache(false);
    // Set before the test, so the caller gets a zero box and not stale values when the result is
    // false.
    min = max = DIZ::Vector3(0, 0, 0);
    if (!cache || cache->GetValidPointCount() == 0)
        return false;
    return cache->GetBoundingBox(min, max);
}

// --------------------------------------------------------------- settings

TrackingSettings Manager::getSettings() const
{
    return d->settingsCopy();
}

// Replaces all settings at once, live parameters included, and brings out-of-range values to the
// nearest limit instead of refusing them.
void Manager::setSettings(const TrackingSettings& settings)
{
    std::lock_guard<std::mutex> lock(d->settingsMutex);
    const int markerMode = d->settings.markerMode;
    d->settings = settings;
    d->settings.markerMode = markerMode;  // follows the align mode
    d->settings.limit = std::max(2, d->settings.limit);
    d->settings.textureSize = std::max(128, d->settings.textureSize);
    // The argument order matters for NaN: std::max(0.0f, NaN) returns its first argument, so a NaN
    // ratio ends as 0.
    d->settings.clipRatio = std::min(1.0f, std::max(0.0f, d->settings.clipRatio));
}

float Manager::getLiveParam(int which) const
{
    std::lock_guard<std::mutex> lock(d->settingsMutex);
    switch (which) {
    case 1: return d->settings.live.value1;
    case 2: return d->settings.live.value2;
    case 3: return d->settings.live.value3;
    // An unknown number reads as 0, which cannot be told from a parameter that is 0; setLiveParam
    // ignores such numbers.
    default: return 0.0f;
    }
}

void Manager::setLiveParam(int which, float value)
{
    std::lock_guard<std::mutex> lock(d->settingsMutex);
    switch (which) {
    case 1: d->settings.live.value1 = value; break;
    case 2: d->settings.live.value2 = value; break;
    case 3: d->settings.live.value3 = value; break;
    default: break;
    }
}

int Manager::getLimit() const
{
    return d->setting(&TrackingSettings::limit);
}

void Manager::setLimit(int limit)
{
    // Same lower limit as in setSettings; the two have to be kept equal. The value must have
    // exactly the field's type, because setSetting deduces T from both arguments.
    d->setSetting(&TrackingSettings::limit, std::max(2, limit));
}

TrackingSettings::Fusion Manager::getFuseSettings() const
{
    return d->setting(&TrackingSettings::fusion);
}

void Manager::setFuseSettings(const TrackingSettings::Fusion& fusion)
{
    // The whole group is written under one lock, so a reader gets either the old group or the new
    // one and no mixture.
    d->setSetting(&TrackingSettings::fusion, fusion);
}

TrackingSettings::FusionLimits Manager::getFusionLimits() const
{
    return d->setting(&TrackingSettings::fusionLimits);
}

void Manager::setFusionLimits(const TrackingSettings::FusionLimits& limits)
{
    d->setSetting(&TrackingSettings::fusionLimits, limits);
}

float Manager::getPointPitch() const
{
    return d->setting(&TrackingSettings::pointPitch);
}

void Manager::setPointPitch(float pitch)
{
    d->setSetting(&TrackingSettings::pointPitch, pitch);
}

int Manager::getMeshParam() const
{
    return d->setting(&TrackingSettings::meshParam);
}

void Manager::setMeshParam(int value)
{
    d->setSetting(&TrackingSettings::meshParam, value);
}

double Manager::getFillHoleRatio() const
{
    return d->setting(&TrackingSettings::fillHoleRatio);
}

bool Manager::getSimplify() const
{
    return d->setting(&TrackingSettings::simplify);
}

int Manager::getTextureSize() const
{
    return d->setting(&TrackingSettings::textureSize);
}

void Manager::setTextureSize(int size)
{
    // The minimum of 128 repeats the one in setSettings.
    d->setSetting(&TrackingSettings::textureSize, std::max(128, size));
}

bool Manager::getTextureParameterized() const
{
    return d->setting(&TrackingSettings::textureParameterized);
}

void Manager::setTextureParameterized(bool on)
{
    d->setSetting(&TrackingSettings::textureParameterized, on);
}

int Manager::getIntegrationSetting() const
{
    return d->setting(&TrackingSettings::integrationSetting);
}

void Manager::setIntegrationSetting(int value)
{
    d->setSetting(&TrackingSettings::integrationSetting, value);
}

int Manager::getMarkerModeWord() const
{
    // Follows the align mode: setSettings keeps the present value, whatever its argument holds.
    return d->setting(&TrackingSettings::markerMode);
}

float Manager::getClipRatio() const
{
    return d->setting(&TrackingSettings::clipRatio);
}

bool Manager::setClipRatio(float r)
{
    if (!(r >= 0.0f && r <= 1.0f))
        return false;
    std::lock_guard<std::mutex> lock(d->settingsMutex);
    d->settings.clipRatio = r;
    return true;
}

} // namespace SLAM
} // namespace AS
