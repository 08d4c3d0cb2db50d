#pragma once

// Inside of AS::SLAM::Manager, shared by its source files (not for callers).

#include "Manager.h"

#include "AiLookUtils.h"
#include "FrameStore.h"
#include "MarkerMap.h"
#include "MarkerRegistration.h"
#include "PendingPreview.h"
#include "PointVoxels.h"
#include "Tracker.h"
#include "TrackerSettings.h"
#include "VoxelAccumulator.h"

#include "PointCloud.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace AS {
namespace SLAM {

class GlobalFusion;
class TextureUtils;

struct Manager::State
{
    // ------------------------------------------------ settings (settingsMutex)
    mutable std::mutex settingsMutex;
    TrackingSettings settings;
    bool logOpen = false;
    int markerRegistMode = 0;
    int alignMode = AlignFeature;
    bool fuseColor = false;
    bool clipOn = false;
    double clipDistance = 3.0;
    float depthMin = 0.1f;
    float depthMax = 1e10f;
    int strideU = 1;
    int strideV = 1;
    bool hasBox = false;
    DIZ::Vector3 boxMin;
    DIZ::Vector3 boxMax;
    TrackerSettings trackerSettings;
    double laserWeightMax = 30.0;
    // Markers a point (laser) frame needs to register by them
    // ("markerMinCount"; the registration itself needs at least 3).
    int markerMinCount = 0;
    bool refinePoses = false;
    int inputMode = 0;
    std::string projectPath;
    // Colour image of the next depth frames (setImageInfo).
    int imageWidth = 0;
    int imageHeight = 0;
    int imageChannels = 3;

    std::atomic<bool> initialized{false};
    std::atomic<bool> closing{false};

    // ----------------------------------------------- camera sets (cameraMutex)
    mutable std::mutex cameraMutex;
    std::map<int, CameraParams> cameras;

    FrameStore store;

    // ---------------------------------------------------- input (queueMutex)
    struct InputFrame
    {
        bool points = false;
        std::vector<std::uint16_t> depth;  // depth image (width x height)
        std::vector<std::uint8_t> infrared;  // left then right image, or empty
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> rgb;
        int rgbWidth = 0;
        int rgbHeight = 0;
        int rgbChannels = 3;
        std::vector<float> pointList;
        std::vector<MarkerPoint> markers;
        FrameExtraInfo info;
        double timestamp = 0.0;
    };
    struct ParsedFrame
    {
        std::unique_ptr<InputFrame> input;
        std::unique_ptr<DIZ::PointCloud> cloud;  // organised, camera coordinates
        bool ok = false;
        int strideU = 1;
        int strideV = 1;
        DepthReconstructExtraParam extra;
        float depthScale = 0.1f;
    };
    mutable std::mutex queueMutex;
    std::condition_variable queueCv;
    std::deque<std::unique_ptr<InputFrame>> preload;
    std::deque<std::unique_ptr<ParsedFrame>> ready;
    std::vector<std::unique_ptr<DIZ::PointCloud>> freeClouds;
    int parsing = 0;
    bool stopParser = false;
    std::uint64_t inputGeneration = 0;  // bumped by drops; stale parses are discarded
    double lastTimestamp = -1.0;
    // Added to a frame's device time (seconds) to give its time stamp; moves
    // when the device's clock goes back (a restarted device).
    double deviceTimeOffset = 0.0;
    std::thread parseThread;

    // ------------------------------------------------ store writer (writeMutex)
    struct WriteJob
    {
        StoredFrameInfo info;
        bool points = false;
        std::vector<std::uint16_t> depth;
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> rgb;
        int rgbWidth = 0;
        int rgbHeight = 0;
        int rgbChannels = 3;
        DIZ::PointCloud pointCloud;
    };
    mutable std::mutex writeMutex;
    std::condition_variable writeCv;
    std::deque<std::unique_ptr<WriteJob>> writes;
    bool writerBusy = false;
    bool stopWriter = false;
    std::thread writeThread;

    // ------------------------------------------- live model (trackMutex)
    struct LiveFrame
    {
        int trackerIndex = -1;
        int fusionId = 0;
        int frameId = 0;
        int strideU = 1;
        int strideV = 1;
        bool points = false;
        // A laser frame placed by its markers, whose points without a grid
        // normal face its sensor (PointFrameGrid::FillSightNormals).
        bool sightNormals = false;
        bool keyFrame = false;
        // The marker map's id of each stored marker (-1: not taken): a
        // recovered frame joins the markers it joined when it came.
        std::vector<int> markerIds;
    };
    struct Fragment
    {
        int fusionId = 0;
        std::vector<LiveFrame> frames;
    };
    mutable std::recursive_mutex trackMutex;
    std::unique_ptr<Tracker> tracker;
    int trackerCameraIndex = -1;
    MarkerMap markerMap;
    MarkerRegistration markerRegistration;
    std::vector<Fragment> fragments;  // this session's fragments, oldest first
    bool fragmentOpen = false;
    // The open fragment's frames merged on their own (pending preview and
    // its qualities: each voxel's point count and last frame), summed on a
    // worker of its own; null while no fragment is open.
    std::unique_ptr<PendingPreview> pending;
    // Made ahead of the scan (prepareRegistration): the tracker for the
    // camera set and depth camera it was made for, and the next fragment's
    // pending preview, their tables' pages brought in by a worker (ahead)
    // and kept here once it is done.
    struct Ahead
    {
        std::unique_ptr<Tracker> tracker;
        std::unique_ptr<PendingPreview> pending;
    };
    std::unique_ptr<Tracker> trackerAhead;
    int trackerAheadCameraIndex = -1;
    CameraParams::Intrinsics trackerAheadCamera;
    std::unique_ptr<PendingPreview> pendingAhead;
    std::future<Ahead> ahead;  // after what it fills: it ends first
    // Waits for the worker making things ahead and keeps what it made.
    void finishAhead();
    // The pending preview of a fragment that opens now: the one made ahead
    // when it suits the tracker's model, else a new one.
    std::unique_ptr<PendingPreview> takePendingPreview();
    // The tracker made ahead, when it was made for this camera set and its
    // depth camera is still the set's; else null. Waits while it is made.
    std::unique_ptr<Tracker> takeTrackerAhead(int cameraIndex);
    // The tracker settings a new tracker gets.
    TrackerSettings newTrackerSettings();
    std::vector<Fragment> redo;  // undone fragments, last undone last
    int nextFusionId = 0;
    int nextFrameId = 0;
    bool worldOriented = false;  // the first frame's sensor rotation was applied
    // Origin cloud given before the tracker exists (no camera set yet).
    std::shared_ptr<DIZ::PointCloud> pendingOrigin;
    // Supporting plane removed from the frames (setClipPlane), world
    // coordinates: n . x + d = 0 with n towards the kept side.
    bool clipPlaneKnown = false;
    double clipPlane[4] = {0.0, 0.0, 0.0, 0.0};
    // Known landmarks, seeded again when the scan's frames are removed.
    std::vector<MarkerPoint> landmarks;
    // Last registration result.
    std::shared_ptr<DIZ::PointCloud> lastCloud;
    std::shared_ptr<DIZ::PointCloud> handedOut;  // lastCloud as last given to the caller
    int lastError = 0;
    DIZ::Matrix4x4 lastPose = DIZ::Matrix4x4::Identity();
    std::vector<MarkerPoint> lastMarkers;
    int acceptedSinceQuery = 0;
    std::shared_ptr<DIZ::PointCloud> previewCache = std::make_shared<DIZ::PointCloud>();
    // Clouds of the live previews handed out (getPendPreview, the whole
    // model): one that its takers let go of is filled again, which saves
    // the time of fresh memory for clouds of millions of points.
    mutable std::vector<std::shared_ptr<DIZ::PointCloud>> previewClouds;
    mutable std::vector<std::uint32_t> previewCounts;  // point counts of the pending preview's voxels
    std::shared_ptr<DIZ::PointCloud> reusablePreviewCloud() const;
    bool previewCacheStale = false;
    // Key frames and registered frames known to this manager.
    int keyFrames = 0;

    // Time spent per stage on the registered frames of the open fragment
    // (ms sums; logged when it ends): the frame's preparation (scan box,
    // clip plane, markers), the tracker's stages, the pending preview, the
    // hand-over to the store writer, and the preview requests of the
    // renderer. Parsing runs on the parser thread (parseMs, queueMutex).
    struct StageTimes
    {
        int frames = 0;
        double prepareMs = 0.0, checkMs = 0.0, renderMs = 0.0, alignMs = 0.0, fuseMs = 0.0, trackMs = 0.0;
        double pendingMs = 0.0, storeMs = 0.0, previewMs = 0.0;
        int previews = 0;
    };
    mutable StageTimes stageTimes;
    double parseMs = 0.0;
    int parsedFrames = 0;
    void logStageTimes();

    std::atomic<bool> cacheDirty{false};
    std::atomic<bool> pendDirty{false};
    std::atomic<bool> markDirty{false};

    // ----------------------------------------------- results (resultMutex)
    mutable std::mutex resultMutex;
    std::shared_ptr<DIZ::PointCloud> finalCloud;
    double finalDensity = 0.0;  // 0: unknown
    std::shared_ptr<DIZ::TriMesh> finalMesh;
    std::shared_ptr<DIZ::ImageInfo> texture;

    std::mutex fusionMutex;  // guards runningFusion
    GlobalFusion* runningFusion = nullptr;
    TextureUtils* runningTexture = nullptr;  // guarded by fusionMutex
    std::atomic<bool> fuseAbort{false};
    std::atomic<int> fuseProgress{0};
    std::atomic<int> meshProgress{0};
    std::atomic<int> textureProgress{0};
    std::atomic<bool> textureAbort{false};

    // ------------------------------------------------ calls in flight
    std::mutex activeMutex;
    std::condition_variable activeCv;
    int active = 0;

    // Counts a call in flight for the destructor.
    class CallGuard
    {
    public:
        explicit CallGuard(State& s) : m_s(s)
        {
            std::lock_guard<std::mutex> lock(m_s.activeMutex);
            ++m_s.active;
        }
        ~CallGuard()
        {
            std::lock_guard<std::mutex> lock(m_s.activeMutex);
            if (--m_s.active == 0)
                m_s.activeCv.notify_all();
        }
        CallGuard(const CallGuard&) = delete;
        CallGuard& operator=(const CallGuard&) = delete;

    private:
        State& m_s;
    };

    // --- helpers (ManagerInput.cpp)
    void startThreads();
    void stopThreads();
    void parserLoop();
    void writerLoop();
    void dropInput();
    void pushInput(std::unique_ptr<InputFrame> frame, int limit);
    void waitStored();
    bool parseFrame(ParsedFrame& frame);
    bool cameraOf(int index, CameraParams& out) const;
    void closeFragment();
    void refreshPreviewCache();
    void discardRedo();
    bool refuseFrame(int fusionId, int frameId, const LiveFrame& live, DIZ::PointCloud& cloud,
                     DIZ::Matrix4x4& pose);
    void registerFrame(ParsedFrame& frame);
    bool ensureTracker(int cameraIndex);
    bool fitClipPlane(const DIZ::PointCloud& cloud, const DIZ::Matrix4x4& pose, float ratio);
    int runTexture(Manager& manager, bool byVertexColour);
    void recycle(std::unique_ptr<ParsedFrame> frame);
    // Settings copy under the lock.
    // One setting read or written under the settings lock.
    template <typename T>
    T setting(T TrackingSettings::*field) const
    {
        std::lock_guard<std::mutex> lock(settingsMutex);
        return settings.*field;
    }
    template <typename T>
    void setSetting(T TrackingSettings::*field, T value)
    {
        std::lock_guard<std::mutex> lock(settingsMutex);
        settings.*field = value;
    }

    TrackingSettings settingsCopy() const
    {
        std::lock_guard<std::mutex> lock(settingsMutex);
        return settings;
    }
};

} // namespace SLAM
} // namespace AS
