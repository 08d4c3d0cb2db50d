#pragma once

#include "CameraParams.h"
#include "FrameExtraInfo.h"
#include "FrameIndex.h"
#include "GridCoord.h"
#include "MarkerPoint.h"
#include "SLAMConfig.h"
#include "TrackingSettings.h"

#include "Matrix4x4.h"
#include "Vector3.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace cv {
class Mat;
} // namespace cv

namespace DIZ {
class ImageInfo;
class PointCloud;
class TriMesh;
} // namespace DIZ

namespace AS {

class ParamParser;
struct DepthReconstructExtraParam;

namespace SLAM {

class TextureViewSource;

// The tracking manager of one scan: the engine's one entry point. It keeps
// the scan's frames in the sub-project's "cache" folder (FrameStore),
// registers live frames against the model built so far (Tracker, marker
// map), keeps the live preview, undoes and redoes fragments, and fuses,
// meshes, textures and exports the finished scan.
//
// Life: construct, configure (initParamParser / loadParamParser, init,
// setCameraParams, settings), then feed frames or work on the stored ones.
// The destructor may run at any time: it stops the manager's own threads
// (frame parsing, frame storing: frames already registered are still
// stored), asks running jobs to stop and waits for calls that are still
// running on other threads to return.
//
// Live frames:
//  - addDepthFrameToPreloadQueueEx (depth input) and addDepthFrameToAddQueue
//    (point input) queue a frame (copied) and return at once. A worker
//    thread parses queued depth frames into clouds (AiLookUtils::
//    ParsePointCloud with the frame's camera set, the depth range, the
//    front grid interval and the clip plane; normals ModelProcess::
//    ComputeNormalGrid(3, towards the sensor)). Device point frames are
//    placed into the depth camera's grid.
//  - addOnePointCloudFromQueue takes the next parsed frame and registers it
//    (see registration) on the caller's thread and hands an accepted frame
//    to the store writer thread; process() refreshes the preview snapshot
//    once a fragment has ended. isProcessing() is true while frames wait
//    anywhere in the manager (to be parsed, registered or stored).
//  - Registration: align mode 0 by geometry (Tracker); modes 1 and 2 first
//    by the frame's markers against the marker map (MarkerRegistration;
//    markers of depth frames are detected in the two infrared images that
//    follow the depth values in the buffer, when present), the pose then
//    refined by the tracker. In mode 1 a frame without a marker pose is
//    rejected (code 11 or 8); in mode 2 it falls back to geometry. Point
//    frames (a line scanner's laser lines: too little surface for geometry)
//    register in modes 1 and 2 by their markers alone and go in at that pose
//    (Tracker::addAtPose for laser lines: any valid point suffices); one
//    with fewer markers than "markerMinCount" or without a marker pose is
//    rejected (code 11 or 8), the first one starts the map. Accepted
//    frames are fused into the live model, their markers into the marker
//    map, and stored (depth frames as depth and colour images, point frames
//    as points) as registered frames of the current fragment.
//  - Coordinates: frames are parsed in depth-camera coordinates (x right, y
//    down, z forward) without the sensor rotation; poses are camera to
//    world. The world is the first frame's camera, turned by the sensor
//    rotation of its camera set (so the first view is upright).
//
// Fragments: the frames accepted between two breaks form one fragment
// (one fusion id in the store). A break is addDepthFrameComplete (pause),
// rollbackStart (entering undo/redo) and a new origin model. Undo
// (rollbackOneFragment) takes the last fragment out of the live model, the
// preview and the marker map, marks its stored frames rolled back (state 1)
// and keeps it on a redo stack; redo (recoverOneFragment) parses the frames
// again from the store and fuses them back at their poses (positions and
// normals exactly as before; colours as the stored JPEG gives them). The
// first frame accepted after an undo drops the redo stack (fragments wholly
// rolled back are removed from the store). Fragments of earlier sessions
// (loadProjectByPath) are part of the stored scan, not of the undo stack.
//
// Preview: getPreviewCache is the model as it was when the last fragment
// ended (refreshed by process() after a break, by undo and redo and by a
// new origin); getPendPreview the part of the model touched by the open
// fragment (or the whole model). Voxels of previewVoxelSize (configuration
// key "previewVoxelSize"). Dirty flags tell the renderer what changed.
//
// Results of the jobs (fusion, meshing, texturing) are kept as the final
// point cloud, final mesh and texture; jobs run on the caller's thread and
// report progress 0..100 through atomics that any thread may read; the
// aborts may be called from any thread.
//
// Every public operation is virtual so that callers can be tested against
// a recording fake.
class Manager
{
public:
    Manager();
    virtual ~Manager();
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    // ------------------------------------------------------------ set-up

    // Folder in which loadParamParser looks for configuration files named
    // without a folder (process-wide; until one is set, "slam" beside the
    // running program).
    static void SetConfigFolder(const std::string& folder);
    static std::string GetConfigFolder();

    // Seeds parser with the scan's own parameter record (SLAMConfig::Seed).
    virtual bool initParamParser(const SLAMConfig::Param& param, ParamParser& parser);
    // Merges a configuration file into parser: file is a path, or a bare
    // name looked up in the config folder. reserved1..3 have no effect
    // (callers pass false, "", null). False when it cannot be read.
    virtual bool loadParamParser(const std::string& file, bool reserved1, const std::string& reserved2,
                                 void* reserved3, ParamParser& parser);
    // Merges parameter text ("\n key value \n").
    virtual bool loadParamParser(const std::string& text, ParamParser& parser);

    // Binds the manager to the sub-project folder projectPath: takes the
    // parameters from parser (tracker, preview and marker settings, fuse
    // colour), opens the frame store in projectPath/cacheName (created when
    // missing) and starts the manager's threads. dumpName names a folder for
    // diagnostics; nothing is written there. inputMode: DepthFrameType.
    // False (manager unusable) for an empty path or a store that cannot be
    // opened. A second init re-binds (frames in the queues are dropped).
    virtual bool init(int inputMode, int alignMode, const std::string& projectPath, const ParamParser& parser,
                      const std::string& cacheName, const std::string& dumpName);
    // The same with depth-image input (DepthFrameType 0).
    virtual bool init(int alignMode, const std::string& projectPath, const ParamParser& parser,
                      const std::string& cacheName, const std::string& dumpName);
    virtual bool isInitialized() const;

    // The engine's diagnostic switch; recorded (the manager's lines go to
    // the program's log either way).
    virtual void setLogOpen(bool on);
    virtual bool isLogOpen() const;
    // Marker registration mode (0 the scan's own markers, 1 known
    // landmarks; stored for the callers).
    virtual void setMarkerRegistMode(int mode);
    virtual int getMarkerRegistMode() const;
    // AlignMode; other values count as 0. Updates the marker-mode word.
    virtual void setAlignMode(int mode);
    virtual int getAlignMode() const;
    virtual void setFuseColor(bool on);
    virtual bool getFuseColor() const;
    // Clip plane: with on, the supporting plane under the object is found
    // once, in the first frame taken with the switch on (RANSAC, 1 mm
    // tolerance, among the lowest clipRatio share of the frame's points
    // along the camera's y axis; at least a fifth of them must lie on it),
    // and kept in world coordinates; from then on the points on it, below
    // it and within distance (mm; <= 0: 3 mm) above it are removed from
    // every frame, placed by the pose the frame is expected at. The stored
    // frames keep the plane, so that they parse the same later. reserved is
    // not used (callers pass -1).
    virtual void setClipPlane(bool on, double distance, double reserved);
    // Depth band (mm along the optical axis) of the live frames; min < 0.1
    // counts as 0.1; max <= min leaves the band open.
    virtual void setDepthRange(double minDepth, double maxDepth);
    // Grid steps of the live frames along columns and rows (below 1: 1).
    virtual void setFrontDepthGridInterval(int strideU, int strideV);
    // Box (world coordinates) that live frames are cropped to: the
    // axis-aligned box around the corners (fewer than two corners: none).
    // Points outside it (placed by the last accepted pose) are not used.
    virtual void setScanBox(const std::vector<DIZ::Vector3>& corners);

    // Camera parameter set index (a loaded set) for the frames that name it
    // (FrameExtraInfo::cameraIndex). Kept in the store. False for a set that
    // is not loaded or cannot be stored.
    virtual bool setCameraParams(int index, const CameraParams& params);
    virtual std::map<int, CameraParams> getCameraParamsMap() const;

    // Known markers (world coordinates) that marker registration matches
    // first; they are fixed in the marker map.
    virtual void setCustomFrameLandmarks(const std::vector<MarkerPoint>& landmarks);
    // Seeds the live model with a cloud in world coordinates (continuing a
    // scan on a model). keepFrames false drops the live frames of this
    // session first (they stay stored). Ends the open fragment; the next
    // frames are placed by re-localisation. False for a null or
    // inconsistent cloud.
    virtual bool setOriginModelData(const std::shared_ptr<DIZ::PointCloud>& cloud, bool keepFrames);

    // Opens the frame store of cacheFolder (projectPath/cache) and takes its
    // frames, fragments, markers and key frames as the scan so far. With
    // buildModel the live model is seeded with the stored frames' preview
    // (createProjectPreview at the live grid step and preview voxel size) so
    // that scanning continues on it. False when the store cannot be opened.
    virtual bool loadProjectByPath(const std::string& cacheFolder, int alignMode, bool buildModel);
    // Preview cloud of the stored frames: every registered, usable frame
    // (at most maxFrames, spread evenly) parsed at grid step stride, moved
    // by its pose and merged into voxels of pitch (<= 0: the live preview's
    // voxel size, at least 0.2). Colours when withColor. Null when no frame
    // can be read.
    virtual std::shared_ptr<DIZ::PointCloud> createProjectPreview(bool withColor, double pitch, int stride,
                                                                  int maxFrames);
    // Preview laser weight maximum of the configuration
    // ("previewLaserWeightMax"): the voxel weight at which a preview point
    // counts as settled (quality 1).
    virtual double getPreviewLaserWeightMax() const;
    // Lower and upper corner of the preview cache; false (zeros) when empty.
    virtual bool getPreviewBoundingBox(DIZ::Vector3& min, DIZ::Vector3& max) const;

    // Settings block (see TrackingSettings) and single accessors.
    virtual TrackingSettings getSettings() const;
    virtual void setSettings(const TrackingSettings& settings);
    // which 1..3; other values: 0 / ignored.
    virtual float getLiveParam(int which) const;
    virtual void setLiveParam(int which, float value);
    virtual int getLimit() const;
    virtual void setLimit(int limit);
    virtual TrackingSettings::Fusion getFuseSettings() const;
    virtual void setFuseSettings(const TrackingSettings::Fusion& fusion);
    virtual TrackingSettings::FusionLimits getFusionLimits() const;
    virtual void setFusionLimits(const TrackingSettings::FusionLimits& limits);
    virtual float getPointPitch() const;
    virtual void setPointPitch(float pitch);
    virtual int getMeshParam() const;
    virtual void setMeshParam(int value);
    virtual double getFillHoleRatio() const;
    virtual bool getSimplify() const;
    virtual int getTextureSize() const;
    // Stored as max(size, 128).
    virtual void setTextureSize(int size);
    virtual bool getTextureParameterized() const;
    virtual void setTextureParameterized(bool on);
    virtual int getIntegrationSetting() const;
    virtual void setIntegrationSetting(int value);
    virtual int getMarkerModeWord() const;
    virtual float getClipRatio() const;
    // r outside [0, 1] is refused (false).
    virtual bool setClipRatio(float r);

    // ------------------------------------------------------- frame input

    // Colour image size, channels and camera set of the next depth frames.
    virtual void setImageInfo(int width, int height, int channels, int cameraIndex);
    // Queues a depth frame (copied): pixelCount 16-bit values, starting with
    // the depth image of the frame's camera set (FrameExtraInfo::
    // cameraIndex); the rest may hold the left and right infrared images
    // (8-bit, depth size each). rgb: colour image of setImageInfo's size
    // (rgbBytes must cover it; null or 0: none). False when the manager is
    // not initialised, the camera set is unknown, the buffer is shorter
    // than the depth image, or input was closed by a job.
    virtual bool addDepthFrameToPreloadQueueEx(const std::uint16_t* depth, std::size_t pixelCount,
                                               const std::uint8_t* rgb, std::size_t rgbBytes,
                                               const FrameExtraInfo& info);
    // Queues a device point frame: x, y, z per point (mm, sensor
    // coordinates) and its markers. False when not initialised, the list is
    // not a multiple of three or the frame's camera set is unknown.
    virtual bool addDepthFrameToAddQueue(const std::vector<float>& points, const std::vector<MarkerPoint>& markers,
                                         const FrameExtraInfo& info);
    // Gets ready for the next registration while the scan waits to start:
    // the tracker for frames of camera set cameraIndex (when there is none
    // yet) is made on a worker thread, and the next fragment's pending
    // preview is made (when none is), both with the pages of their tables
    // brought in, so that the first frame of a scan costs no more than the
    // next ones. Returns at once; the first frame takes what is ready (and
    // waits for a tracker still being made). Nothing changes what a scan
    // gives: a tracker made for other settings is brought up to date, one
    // made for another camera is dropped.
    virtual void prepareRegistration(int cameraIndex);
    // Registers the next parsed frame (see above). True when a frame was
    // taken (registered or rejected: getLastRegistedPointCloud tells);
    // false when none is ready.
    virtual bool addOnePointCloudFromQueue();
    virtual void process();
    virtual bool isProcessing() const;
    // Live frames queued and not yet registered (waiting to be parsed,
    // being parsed, parsed): the intake's backlog.
    virtual int queuedFrames() const;
    // The caller has taken the render data; nothing to do for this engine.
    virtual void setRequestRender(bool on);
    // Last registered frame: the cloud in camera coordinates (null when no
    // frame was registered since the last call), error = RegDepthErrorCode,
    // pose (camera to world, the last accepted pose unless error is 0),
    // the frame's markers (camera coordinates), count = frames accepted
    // since the last call. reserved must be null.
    virtual std::shared_ptr<DIZ::PointCloud> getLastRegistedPointCloud(int& error, DIZ::Matrix4x4& pose,
                                                                       std::vector<MarkerPoint>& frameMarkers,
                                                                       int& count, void* reserved);
    // Ends the intake: registers the frames still queued, waits until every
    // registered frame is stored and ends the open fragment.
    virtual void addDepthFrameComplete();
    // Drops every queued frame and asks a running fusion or texturing to
    // stop.
    virtual void abort();

    // Undo/redo of fragments (see Fragments). rollbackStart ends the open
    // fragment; rollbackEnd ends undo/redo (the stacks stay).
    virtual void rollbackStart();
    virtual void rollbackEnd();
    // mode 1: the last frame only (shot mode, one frame a shot); any other
    // value: the whole last fragment. reserved must be null. False when
    // there is nothing to undo.
    virtual bool rollbackOneFragment(int mode, void* reserved);
    virtual bool recoverOneFragment(void* reserved);
    virtual bool canRollbackOneFragment() const;
    virtual bool canRecoverOneFragment() const;
    // Drops every stored frame, the live model, the markers and the stacks.
    virtual bool removeScanFrames();

    // Registered frames (state 3) of the scan.
    virtual unsigned int getFrameValidCount() const;
    // Spacing (mm) of the live frames' points on the surface: the stored
    // frames' pixel spacing (getDepthFrameDensity) times the front grid
    // interval (the geometric mean of its two steps). 0 without frames.
    virtual double getInputFrameDensity() const;
    // Spacing (mm) of the depth pixels on the surface (GlobalFusion::
    // recommendDensity of the stored frames); point frames: their point
    // spacing. 0 without frames.
    virtual double getDepthFrameDensity() const;
    virtual int getKeyFrameCount() const;
    // Recommended fusion pitch: live value 2 x getDepthFrameDensity.
    virtual double getRecommendDensity() const;
    // Point input: spacing of the stored point frames (hint: frames sampled,
    // at least 1), at least minimum, rounded up to the next of candidates
    // when given (ascending or not).
    virtual double getRecommendDensity(double minimum, const std::vector<double>& candidates, float hint) const;

    // ---------------------------------------------------------- render data

    // withPending false: the preview cache (see Preview); true: the whole
    // model now. Never null (possibly empty).
    virtual std::shared_ptr<DIZ::PointCloud> getPreviewCache(bool withPending) const;
    // whole false: the open fragment's frames merged on their own (empty
    // when no fragment is open); true: the whole model.
    virtual std::shared_ptr<DIZ::PointCloud> getPendPreview(bool whole) const;
    // The same with, per point, its quality and the newest frame in its
    // voxel. The open fragment's points: quality = points the fragment put
    // into the voxel / preview laser weight maximum (at most 1), frame = its
    // live frame index; other points (whole only): quality 1, frame -1.
    virtual std::shared_ptr<DIZ::PointCloud> getPendPreview(std::vector<float>& qualities, std::vector<int>& frames,
                                                            bool whole) const;
    // The open fragment's preview with qualities and frames as above
    // (whole false) without waiting for it: requestPendPreview asks for it
    // to be made, of every frame registered so far, on the fragment's own
    // worker (nothing while no fragment is open; a request while one is
    // outstanding is ignored); takePendPreview hands it over. true: the
    // request is over, and cloud holds the preview (null when none was
    // asked for or the fragment ended meanwhile) and ms the time making it
    // took; false: still being made.
    virtual void requestPendPreview();
    virtual bool takePendPreview(std::shared_ptr<DIZ::PointCloud>& cloud, std::vector<float>& qualities,
                                 std::vector<int>& frames, double& ms);
    // The whole live preview (withNormals: with normals; colours when
    // withColor and kept). Saved by the caller as the raw preview.
    virtual std::shared_ptr<DIZ::PointCloud> getFusedPointCloud(bool withNormals, bool withColor) const;
    virtual bool isPreviewCacheRenderDirty() const;
    virtual void setPreviewCacheRenderDirty(bool dirty);
    virtual bool isPreviewPendRenderDirty() const;
    virtual void setPreviewPendRenderDirty(bool dirty);
    virtual bool isPreviewMarkRenderDirty() const;
    virtual void setPreviewMarkRenderDirty(bool dirty);
    // Markers of the marker map (world coordinates): confirmed ones, and
    // candidates seen too few times.
    virtual std::vector<MarkerPoint> getAllFusedMarkers() const;
    virtual std::vector<MarkerPoint> getFilterMarkers() const;

    // ------------------------------------------------------------- jobs

    // Which poses the next fusion uses: true refines them first (pose
    // graph over key frames), false uses them as registered.
    virtual void applyFramePoseType(bool refined);
    // Fuses the registered, usable frames into the final point cloud with
    // the fusion block (type, pitch mode, pitch, extraction). With
    // removeIsolation isolated parts are removed. Live value 3 becomes the
    // pitch used. False (final cloud unchanged) on failure or abort.
    virtual bool generatePointCloud(bool removeIsolation);
    // Fuses at spacing (<= 0: automatic) with fuseType and returns the cloud
    // (not made final); ratio receives the progress 0..1 as it rises (from
    // this call's thread). Null on failure or abort.
    virtual std::shared_ptr<DIZ::PointCloud> integratePointCloud(float spacing, int fuseType, float& ratio);
    virtual void setFinalPointCloud(const std::shared_ptr<DIZ::PointCloud>& cloud);
    virtual std::shared_ptr<DIZ::PointCloud> getFinalPointCloud() const;
    // Point spacing of the final cloud (mean nearest-neighbour distance);
    // recompute false returns the value known from the fusion when there is
    // one. 0 without a cloud.
    virtual double getFinalPointCloudDensity(bool recompute) const;
    virtual void resetGlobalFuseProgress();
    virtual int getGlobalFuseProgress() const;
    // Stops a running fusion within a fraction of a second.
    virtual void abortGlobalRegistrate();
    // Seconds a fusion takes (GlobalFusion's estimate) for keyFrames key
    // frames: the fusion integrates every stored frame, so the count is
    // scaled by this scan's stored frames per key frame and by its depth
    // pixels against 640 x 400, and pose refinement is counted when the frame
    // pose type asks for it.
    virtual float estimateOptimizeAndIntegrateTime(int keyFrames, float density, float pitch, int fuseType) const;

    // Mesh of the final cloud (ModelProcess::ReconstructMesh: quality = the
    // meshing level, holes up to fillHoleRatio of the area filled, vertex
    // colours with fuse colour). With simplify, decimated to meshParam
    // percent. False (final mesh unchanged) without a cloud or on failure.
    virtual bool generateMesh(double quality, double fillHoleRatio, bool simplify);
    virtual int getMeshProgress() const;
    virtual void resetMeshProgress();
    virtual std::shared_ptr<DIZ::TriMesh> getFinalMesh() const;
    virtual void setFinalMesh(const std::shared_ptr<DIZ::TriMesh>& mesh);
    // Seconds to mesh count points at quality (the mesh level generateMesh
    // takes): 0.5 + 2e-6 x count + 0.018 x 4^quality (quality clamped to
    // -2..8; the reference machine, 8 threads). 0 for no points.
    virtual float estimateMeshReconstructTime(float quality, int count) const;
    // Keeps ratio (0 < ratio < 1) of the final mesh's triangles; ratio >= 1
    // keeps the mesh (true). False without a mesh or for ratio <= 0.
    virtual bool simplifyMesh(float ratio);

    // Textures the final mesh from the colour images of the key frames
    // (their stored colour images and poses) into a textureSize image.
    // Returns 0 or MeshTextureUtils::ErrorCode. On success the final mesh
    // carries per-corner texture coordinates and getMeshTexture the image.
    virtual int generateTexture();
    // The same from the mesh's vertex colours.
    virtual int generateTextureByVertexColor();
    virtual int getTextureProgress() const;
    virtual void resetTextureProgress();
    virtual std::shared_ptr<DIZ::ImageInfo> getMeshTexture() const;
    virtual void abortTexture();
    // The scan's colour views (its registered, usable key frames with their
    // colour cameras) for texturing one mesh from several scans
    // (TextureViewSet, each scan placed by its pose). The source reads this
    // manager's frame store: it must not outlive the manager.
    virtual std::shared_ptr<const TextureViewSource> getTextureViewSource() const;
    virtual float estimateTextureTime(int keyFrames, int size) const;

    // Exports (transform, when given, moves the written copy):
    // - exportPointCloud: the final cloud as dir/name.suffix (ply, obj);
    // - exportMeshWithSuffix: withTexture false: the final mesh without
    //   colours as dir/name.suffix and, when it has vertex colours, with them
    //   as dir/name_rgb.suffix; withTexture true: the textured mesh as
    //   dir/name_tex.suffix with the image dir/name_tex.jpg (ply, obj);
    // - exportMark: the fused markers as dir/name.suffix (MarkerMap file;
    //   only "ply").
    // comment goes into the model files' headers. False when there is
    // nothing to write or a file cannot be written.
    virtual bool exportPointCloud(const std::string& dir, const std::string& name, const std::string& suffix,
                                  const std::string& comment, const DIZ::Matrix4x4* transform = nullptr) const;
    virtual bool exportMeshWithSuffix(const std::string& dir, const std::string& name, const std::string& suffix,
                                      bool withTexture, const std::string& comment,
                                      const DIZ::Matrix4x4* transform = nullptr) const;
    virtual bool exportMark(const std::string& dir, const std::string& name, const std::string& suffix,
                            const std::string& comment, const DIZ::Matrix4x4* transform = nullptr) const;

    // ------------------------------------------------------ stored frames

    // See FrameStore::getFrameIndices (usableOnly, registeredOnly).
    virtual void getFrameIndices(std::vector<FrameIndex>& list, bool usableOnly, bool registeredOnly) const;
    // The frame's cloud in camera coordinates (mode: grid step) and pose.
    virtual bool getFramePointCloud(int fusionId, int frameId, bool withColor, int mode, DIZ::PointCloud& cloud,
                                    DIZ::Matrix4x4& pose) const;
    virtual bool getFramePointCloud(int fusionId, int frameId, bool withColor,
                                    const DepthReconstructExtraParam& extra, DIZ::PointCloud& cloud,
                                    DIZ::Matrix4x4& pose) const;
    virtual bool getFramePose(int fusionId, int frameId, DIZ::Matrix4x4& pose) const;
    // Colour image, RGB unless bgr.
    virtual bool getFrameRGB(int fusionId, int frameId, cv::Mat& out, bool bgr) const;
    virtual bool setFrameValidFlag(int fusionId, int frameId, bool valid, std::uint8_t mark);
    virtual bool removeFramePointByGrids(int fusionId, int frameId, const std::vector<GridCoord>& coords);
    virtual bool processFrameByInvalidVoxels(int fusionId, int frameId, const std::unordered_set<std::uint64_t>& keys,
                                             float voxelSize);
    virtual bool processFramesByInvalidVoxels(const std::unordered_set<std::uint64_t>& keys, float voxelSize);

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace SLAM
} // namespace AS
