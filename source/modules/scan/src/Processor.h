#pragma once

#include "BlockingQueue.h"
#include "ListedSubProject.h"
#include "MarkerDetectionParams.h"
#include "NotifyObject.h"
#include "Proc.h"

#include "CameraParams.h"
#include "FrameIndex.h"
#include "FrameMarkerDatasets.h"
#include "GridCoord.h"
#include "MarkerPoint.h"
#include "Matrix4x4.h"
#include "PointCloud.h"
#include "PointVoxels.h"
#include "Vector3.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace cv {
class Mat;
} // namespace cv

namespace DIZ {
class TriMesh;
class ImageInfo;
} // namespace DIZ

namespace AS {
namespace SLAM {
struct FrameExtraInfo;
class Manager;
class TextureUtils;
} // namespace SLAM
} // namespace AS

namespace nl {

class MemoryPool;
class Model;
class ScanFrameData;
class ScanObserverBase;
struct ScanRenderData;

// The processor's state mutex: a recursive mutex that counts the threads
// waiting for it. The scan loop takes it for pass after pass; it lets a
// waiting state change in first (a thread blocked in lock() is not sure to
// win against a loop that locks again at once).
class StateMutex
{
public:
    void lock()
    {
        m_waiting.fetch_add(1);
        m_mutex.lock();
        m_waiting.fetch_sub(1);
    }
    bool try_lock() { return m_mutex.try_lock(); }
    void unlock() { m_mutex.unlock(); }
    // A thread waits in lock().
    bool contended() const { return m_waiting.load() > 0; }

private:
    std::recursive_mutex m_mutex;
    std::atomic<int> m_waiting{0};
};

// The scanning pipeline behind one scan facade: it prepares a tracking
// manager for a scan of a sub-project, queues the frames the device layer
// delivers, feeds them to the manager on its own scan loop, turns the
// manager's state into live render data, runs fusion, meshing and texturing
// as jobs, keeps the result files in the sub-project folder and answers the
// frame and voxel queries of frame editing.
//
// Work states (m_workState): 0 idle, 1 preview, 2 ready, 3 scanning,
// 4 fusing, 5 fused, 6 meshing, 7 meshed, 8 texturing, 9 textured,
// 10 rollback, 11 scanned data removed.
class Processor : public Proc
{
public:
    // Creates the manager for createSLAM and createProjectSLAM; the default
    // makes a plain AS::SLAM::Manager. Tests put a recording fake here.
    using ManagerFactory = std::function<AS::SLAM::Manager*()>;

    Processor();
    ~Processor() override;

    Processor(const Processor&) = delete;
    Processor& operator=(const Processor&) = delete;

    void setManagerFactory(ManagerFactory factory);
    // The pool that dropped frame records go back to (records without a pool
    // are freed). Set by the facade before frames arrive.
    void setMemoryPool(MemoryPool* pool);

    // ---- Tracking manager preparation ------------------------------------
    // configRequired false (opening a stored scan's results): a missing or
    // unreadable tracking configuration is logged and kept in
    // m_configMissing, and the manager runs on the built-in values; its
    // results need nothing else, and resumeScan refuses to register frames
    // on it.
    bool createSLAM(bool waitForOrigin, const char* originModelPath, bool loaderFlag,
                    std::shared_ptr<DIZ::PointCloud> originCloud, bool loadFlag, bool configRequired = true);
    AS::SLAM::Manager* createProjectSLAM(const ListedSubProject& project);
    // createProjectSLAM with m_projectPath standing for the listed folder
    // only meanwhile; a failure (also a missing key) gives null.
    std::unique_ptr<AS::SLAM::Manager> createListedManager(const ListedSubProject& project);
    static int deviceClassFromScanner(const std::string& scannerName);
    static int sensorRotateForScanner(const std::string& scannerName, bool rotateFlag);
    static bool isSensorRotated(const std::string& scannerName, int rotation);
    static int scanPatternFromText(const std::string& text);
    static std::string registrationModeName(int mode);
    static std::string scanObjectName(int object);
    // Scan mode to registration mode: 0 feature, 1 and 2 mark; others keep
    // the current mode.
    static void applyScanMode(int scanMode, int& alignMode);
    // Scan object to object flag: 3 and 4 give 1, the other known objects 0,
    // unknown ones keep the flag.
    static void applyScanObject(int scanObject, int& objectClass);
    // Reads the tracking configuration file a scan of this kind runs on
    // ("slam_<mode>_<object>_<w>_<h>.cfg" in the manager's configuration
    // folder); its name goes to name. 0, or scancode::kTrackingConfigMissing
    // when it is missing or unreadable.
    static std::int32_t checkTrackingConfig(int scanMode, int scanObject, int depthWidth, int depthHeight,
                                            std::string* name = nullptr);
    // The process-wide rotation switch.
    static void setGlobalRotationSwitch(bool on);
    static bool globalRotationSwitch();
    // The process-wide depth scale.
    static float processDepthScale();
    static void setProcessDepthScale(float scale);
    void setCustomLandmarks(std::vector<AS::MarkerPoint> landmarks);

    // ---- Camera files and marker set-up ----------------------------------
    void copyCameraFiles(const std::string& sourceFolder, const std::string& destinationParent,
                         const std::string& destinationName);
    bool setMarkerParameters();

    // ---- Initialisation, preparation and loading -------------------------
    bool initScan(const std::map<std::string, std::string>& params, std::shared_ptr<ScanObserverBase> observer,
                  ScanEventCallback callback);
    Model* readyScanFromCache(const std::string& folder, const std::map<std::string, std::string>& params,
                              std::shared_ptr<ScanObserverBase> observer);
    Model* loadSubProject(const std::string& folder, const std::map<std::string, std::string>& params,
                          std::shared_ptr<ScanObserverBase> observer, bool rebuildPreview);
    bool loadCameraParams(const std::string& folder, AS::CameraParams& params,
                          const AS::CameraStreamParam* stream);
    Model* prepareScan(const std::map<std::string, std::string>& params, std::shared_ptr<ScanObserverBase> observer);
    void writeStreamParams(int accuracy, int depthWidth, int depthHeight, int irWidth, int irHeight);
    bool addCameraParams(const std::string& dir);
    // The reload slot: the camera parameters of param_path into the
    // processor's own set.
    bool reloadCameraParams();
    static float parseFloat(const std::string& text);
    // One stage of loading a stored sub-project (0 to 4).
    void loadStage(int stage, bool rebuildPreview);
    // Body of the origin-model thread.
    void originLoader(std::string path, bool flip);
    bool exportMarkerFramework(const std::string& path, const AS::FrameMarkerDatasets& datasets);

    // ---- Work states, queues and the scan loop ---------------------------
    void setWorkState(int state);
    int workState() const { return m_workState.load(); }
    void resetFrameInput();
    void drainInputQueues();
    // The facade's queue clearing: drains only in shot mode.
    void dropPendingFrames();
    bool fetchInput(ScanFrameData*& depth, ScanFrameData*& colour, std::vector<float>& points,
                    std::vector<AS::MarkerPoint>& markers);
    void previewPass(ScanFrameData* depth, ScanFrameData* colour, std::vector<float>& points,
                     std::vector<AS::MarkerPoint>& markers);
    void readyPass(ScanFrameData* depth, ScanFrameData* colour, std::vector<float>& points,
                   std::vector<AS::MarkerPoint>& markers);
    void stopScanLoop();
    void startWorker();
    void scanLoop();
    // Between passes: returns at once when the queue of the given input
    // holds an entry, else waits for one up to 10 ms.
    void waitForInput(bool pointInput);
    void handleScanning(ScanFrameData* depth, ScanFrameData* colour, std::vector<float>& points,
                        std::vector<AS::MarkerPoint>& markers);
    bool addDepthToEngine(ScanFrameData* depth, ScanFrameData* colour, bool shot);
    // Continuous depth scanning: hands the depth frames (with their colour
    // frames) still queued to the manager while its backlog is below
    // kEngineBacklog, so that the frames wait in the manager's intake (where
    // they are parsed meanwhile) rather than being pushed out of the short
    // input queue while a registration or a render takes long.
    void handOverQueuedDepth();
    bool addPointsToEngine(std::vector<float>& points, std::vector<AS::MarkerPoint>& markers, bool shot);
    // The two hand-overs to the manager.
    bool handOverPoints(const std::vector<float>& points, const std::vector<AS::MarkerPoint>& markers,
                        const AS::SLAM::FrameExtraInfo& info);
    bool handOverDepth(const ScanFrameData* depth, const ScanFrameData* colour, const AS::SLAM::FrameExtraInfo& info);
    void rollbackPass();

    // Frame input (device receive threads); each takes ownership.
    void addPointFrame(std::vector<float> points, std::vector<AS::MarkerPoint> markers);
    void addDepthFrame(ScanFrameData* depth, ScanFrameData* colour);
    void addFrame(ScanFrameData* frame);
    void addFrameGroup(std::vector<ScanFrameData*> depthFrames, ScanFrameData* colour);
    // Releases a record to its pool (or frees it).
    void releaseFrame(ScanFrameData* frame);
    std::vector<int> depthImageHistogram(const std::uint16_t* depth, std::size_t pixelCount) const;
    std::vector<int> pointDepthHistogram(const std::vector<float>& points) const;

    bool takeFrame(BlockingQueue<ScanFrameData*>& queue, ScanFrameData*& out);
    bool takePoints(BlockingQueue<std::vector<float>>& queue, std::vector<float>& out);
    bool takeMarkers(BlockingQueue<std::vector<AS::MarkerPoint>>& queue, std::vector<AS::MarkerPoint>& out);

    // ---- Queries answered from members -----------------------------------
    int getCurShotNum();
    int inputMode() const { return m_inputMode; }
    // 1 (point frames) for the laser-line patterns 1 to 3, else 0 (depth images).
    static int inputModeOfPattern(int pattern);
    int markerRegistMode() const { return m_markerRegistMode; }
    int cameraParamSetCount() const { return m_cameraParamSetCount; }
    int nextCameraIndex() const { return m_nextCameraIndex; }
    double validFrames() const;
    double frameDensity() const;
    std::string fusePath() const;
    std::string meshPath() const;
    double recommendDensity(double defaultValue) const;
    float liveParamValue() const;
    std::shared_ptr<DIZ::PointCloud> previewCacheCloud() const;
    std::shared_ptr<DIZ::TriMesh> resultMeshA() const;
    std::shared_ptr<DIZ::TriMesh> resultMeshB() const;
    std::shared_ptr<DIZ::TriMesh> generatedMesh() const;
    Model* model() const { return m_model.get(); }
    bool hasManager() const;
    AS::SLAM::Manager* manager() const { return m_pSLAM.get(); }

    // ---- Fusion, meshing and texture -------------------------------------
    bool startFuse(int type);
    bool fuse(int type, double pitch, float extractRatio, int extractFrameCount, float isolationRatio,
              bool poseFlag, bool keepIsolated);
    int fuseProgress(bool globalOnly);
    int meshProgress();
    int textureProgress();
    int textureToolProgress();
    double meshReconstructQuality(double defaultValue);
    double finalPointCloudDensity(double defaultValue);
    float estimateMeshTime(float density, int count);
    float estimateFuseTime(double pitch, int type);
    float estimateTextureTime(int size);
    float estimateMergedTextureTime(int size, const std::vector<ListedSubProject>& projects);
    int recommendedTextureSize(std::shared_ptr<DIZ::TriMesh> mesh);
    void abortGlobalRegistrate();
    void abortTexture();
    std::shared_ptr<DIZ::PointCloud> finalPointCloud() const;
    std::shared_ptr<DIZ::TriMesh> finalMesh() const;
    std::shared_ptr<DIZ::ImageInfo> meshTexture() const;
    int jobResult() const { return m_jobResult.load(); }
    double recordedMeshQuality() const { return m_meshQuality.load(); }
    // Job bodies.
    void startFuseJob();
    void fuseJob(bool poseFlag, float isolationRatio, bool keepIsolated);
    void meshJob(int fillHoles, double quality);
    void documentMeshJob(int fillHoles, double quality);
    // Scan-loop passes of the job states 4 to 9. They return at once; the
    // loop waits out their period after it has let go of the state mutex.
    void fusingPass();
    void fusedPass();
    void meshingPass();
    void meshedPass();
    void texturingPass();
    void texturedPass();
    // Sends a job's progress event when progress rose above the highest one
    // sent; answers whether it did.
    bool raiseJobProgress(int progress);

    int startMesh(int fillHoles, double quality);
    int mesh(int fillHoles, double quality);
    void stopScan(bool completeIntake);
    void continueScan();
    void requestRedo();
    bool removeCache();
    bool setFrameInvalid(int fusionId, int frameId, int reason);
    void removeFramePoints(int mode, int frameIndex, std::shared_ptr<DIZ::PointCloud> cloud,
                           const DIZ::Matrix4x4* pose);
    void removeFramePoints(int frameIndex, std::shared_ptr<DIZ::PointCloud> cloud, const DIZ::Matrix4x4* pose);

    void startScanTexture(float simplifyRatio, int parameterised, int byVertexColour);
    void startDocumentTexture(float simplifyRatio, int parameterised, int byVertexColour);
    void scanTextureJob(float simplifyRatio, int parameterised, int byVertexColour);
    // The engine's texture, or its "aborted" code when a cancel was asked
    // for before it began or while it ran.
    int runTextureUnlessAborted(AS::SLAM::Manager& slam, float simplifyRatio, int parameterised, int byVertexColour,
                                bool libraryLog);
    void documentTextureJob(float simplifyRatio, int parameterised, int byVertexColour);
    std::int32_t textureMergedProjects(const std::vector<ListedSubProject>& projects,
                                       std::shared_ptr<DIZ::TriMesh> mesh, const std::string& outputPath,
                                       const std::vector<DIZ::Matrix4x4>& matrices, int parameterised,
                                       int byVertexColour);
    void resetTextureUtilsProgress();
    // Writes the manager's textured mesh into the sub-project folder and
    // keeps its texture image.
    void exportTexturedMesh();
    void setTextureSize(int size);
    int textureStatus() const { return m_textureStatus.load(); }
    int documentTextureProgress() const { return m_textureProgress.load(); }
    // Runs fn on a job thread that exit and the destructor join (mesh and
    // texture jobs). Finished job threads are joined on the next start.
    void startJobThread(std::function<void()> fn);
    // Every job start waits for a fusion still finishing (its report of 100
    // can come before its switch to the fused state), so that the earlier
    // job's end cannot overwrite the new job's state or result.
    void waitForFuseJob();
    void joinJobThreads();

    // ---- Frame queries, voxel sets and frame editing ---------------------
    void frameList(std::vector<AS::SLAM::FrameIndex>& list, bool flag) const;
    bool framePointCloud(int fusionId, int frameId, DIZ::PointCloud& cloud, DIZ::Matrix4x4& pose, int mode) const;
    bool framePose(int fusionId, int frameId, DIZ::Matrix4x4& pose) const;
    bool frameRGB(int fusionId, int frameId, cv::Mat& image) const;
    bool addFrameToVoxels(int kind, int frameIndex, std::shared_ptr<DIZ::PointCloud> cloud,
                          const DIZ::Matrix4x4* pose);
    void extractVoxels(int kind, DIZ::PointCloud& cloud);
    void buildPlaybackVoxels();
    void buildMultiFrameVoxels();
    void releaseAllVoxels();
    void releasePlaybackVoxels();
    void releaseMultiFrameVoxels();
    int voxelMode() const { return m_voxelMode; }
    void copyVoxelMap();
    void chosenPointFrames(std::shared_ptr<DIZ::PointCloud> cloud, std::vector<int>& frames);
    bool gridCoords(std::shared_ptr<DIZ::PointCloud> gridCloud, const std::vector<int>& indices,
                    std::vector<AS::GridCoord>& coords) const;
    DIZ::Vector3 previewCacheExtent() const;
    void fusedMarkerLists(std::vector<DIZ::Vector3>& points, std::vector<DIZ::Vector3>& normals) const;
    bool markerDatasets(AS::FrameMarkerDatasets& out) const;
    std::shared_ptr<DIZ::PointCloud> pointsToCloud(const std::vector<float>& points) const;
    // Model index of the scanners that deliver points and markers in axes of
    // their own, and the fixed matrix that turns them into the engine's.
    static constexpr int kAxisFlippedModel = 23;
    static DIZ::Matrix4x4 deviceAxisMatrix(bool rotated);

    bool removeInvalidVoxelPoints(const std::vector<int>& framePositions, int kind);
    bool removeScanFrames();
    // Rolls back every fragment scanned since the scan was readied (the
    // frames a continued scan added); the loaded frames stay. The count.
    int removeCurrScannedData();
    bool removeFramePointsByIndices(int fusionId, int frameId, const std::vector<int>& indices);
    bool removeFramePointsByGrids(int fusionId, int frameId, const std::vector<AS::GridCoord>& coords);
    bool setFrameValid(int fusionId, int frameId, int reason);
    void setChosenVoxelFlag(std::uint64_t entryIndex, bool flag);
    void setVoxelFlagsByPoints(std::shared_ptr<DIZ::PointCloud> cloud,
                               const std::vector<std::pair<int, bool>>& flags);

    // ---- Live render data -------------------------------------------------
    void addObserver(std::shared_ptr<ScanObserverBase> observer);
    void renderScanReady(ScanFrameData* depth, ScanFrameData* colour);
    void renderPointPreview(std::vector<float>& points, std::vector<AS::MarkerPoint>& markers);
    void renderReadyDepth(ScanFrameData* depth, ScanFrameData* colour);
    void renderReadyPoints(std::vector<float>& points, std::vector<AS::MarkerPoint>& markers);
    void renderScanning();
    void renderFusedResult();
    void renderMeshResult();
    void renderRollback();
    void renderRemoval();
    void setColorRender(bool on);
    void notifyObservers(ScanRenderData& data);
    void postRegStatus(int errorCode);
    void postScanStatus(std::int32_t code);
    // Sends a notice through the event callback (nothing without one).
    void postMessage(std::int32_t code, std::int32_t value = 0, float extra = 1.0f, std::vector<int> data = {});
    // Counts depth frames the input queue dropped because the loop fell
    // behind; while scanning with registration on, the drop notice
    // (scancode::kStatusFrameDropped, value = frames dropped since the last
    // one) goes at most once per kDropNoticeIntervalMs.
    void noteDroppedFrames(int count, std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
    static constexpr int kDropNoticeIntervalMs = 1000;
    // Frames the manager may hold unregistered before the input queue keeps
    // them (and drops the oldest): about 0.4 s of a 20 fps stream.
    static constexpr int kEngineBacklog = 8;
    // A scanning pass goes on registering frames that are ready (and renders
    // once after them) for at most this long: a loop that fell behind
    // catches up without a render per frame, and state changes wait no
    // longer than that.
    static constexpr int kRegisterBatchMs = 150;

    // What became of the live frames of this processor (diagnostics; every
    // count only grows). Frames arriving while registration is off are not
    // counted.
    struct IntakeCounts
    {
        int received = 0;       // depth frames or point lists queued while scanning
        int droppedBehind = 0;  // pushed out of the input queue: the loop fell behind
        int handed = 0;         // handed to the manager
        int notHanded = 0;      // taken from the queue but refused by the hand-over
        int taken = 0;          // taken into registration by the manager (accepted or refused)
        int renders = 0;        // render updates sent while scanning
    };
    IntakeCounts intakeCounts() const;
    // Frames waiting: in the input queue and in the manager's intake.
    int intakeBacklog();

    // ---- Exit -------------------------------------------------------------
    void exit();
    void releaseManager();
    // The trace line printed whenever a manager is let go.
    static void traceManagerFreed(int line);
    // Joins the origin-model thread (never from that thread itself).
    void joinLoadThread();

    // ---- Scan control and settings ---------------------------------------
    void resumeScan();
    void requestUndo();
    bool waitBackgroundJob();
    bool resetAsyncJob();
    bool saveFusedPreview();
    void setFinalMesh(std::shared_ptr<DIZ::TriMesh> mesh);
    void setFinalPointCloud(std::shared_ptr<DIZ::PointCloud> cloud);
    void setShotNum(int n);
    void setCountValidFrames(bool on);
    void setInputMode(int mode);
    bool setAlignMode(int mode);
    void setMarkerRegistMode(int mode);
    void setTextureOn(bool on);
    bool textureOn() const { return m_textureOn != 0; }
    void setMarkerParams(const MarkerDetectionParams& params);
    void setClipPlane(bool on);
    void setClipPlaneRatio(float ratio);
    float clipPlaneRatio() const;
    void setScanBox(const std::vector<DIZ::Vector3>& corners);
    void setZmax(int z);
    void setDepthRange(double minDepth, double maxDepth);
    void setFusePitch(double pitch, bool lower);
    void setMeshParam(int value);
    void setFrontDepthGridInterval(int n);
    void setLogOpen(bool on);
    // Stores the rotate flag and the process-wide switch; answers the
    // resulting sensor rotation.
    int setRotationSwitch(bool on);
    bool isRotated() const;
    bool setMarkerDiameter(double diameter);
    void setPreviewLaserWeightMax(int value) { m_previewLaserWeightMax = value; }
    void setPreviewInterval(double value) { m_previewInterval = value; }
    void setPreviewExtractWeight(double value) { m_previewExtractWeight = value; }
    void setDensityHint(float value) { m_densityHint = value; }
    void setAuxOption(bool on) { m_auxOption = on; }
    // The scan object last set is neither 0 nor 4.
    bool objectFlag() const { return m_scanObject != 0 && m_scanObject != 4; }
    void setPatternFlag(int on) { m_patternFlag = on; }
    int patternFlag() const { return m_patternFlag; }
    void setDepthSize(int width, int height);
    void setIrSize(int width, int height);
    bool canRollbackOneFragment() const;
    bool canRecoverOneFragment() const;

    // ---------------------------------------------------------------------
    // Members. The operations above share them; they are public to the
    // engine's own code and tests, not to the rest of the program, which
    // goes through the facade.
    // ---------------------------------------------------------------------

    // Synchronisation and threads.
    StateMutex m_slamMutex; // state mutex: work-state switches and loop passes
    std::mutex m_undoMutex;
    std::condition_variable m_undoCondition;
    std::mutex m_colorTrimMutex;
    std::mutex m_colorMutex;
    std::vector<ScanFrameData*> m_colorFrames;
    BlockingQueue<ScanFrameData*> m_depthFrames;
    BlockingQueue<std::vector<float>> m_pointFrames;
    BlockingQueue<std::vector<AS::MarkerPoint>> m_markerFrames;
    int m_colorLimit = 3;
    int m_depthLimit = 3;
    int m_listLimit = 10;
    std::thread m_workerThread;
    std::thread m_loadThread;
    std::future<void> m_job;
    bool m_jobWaitSwitch = false;
    std::mutex m_jobThreadsMutex;
    std::vector<std::pair<std::thread, std::shared_ptr<std::atomic<bool>>>> m_jobThreads;
    ScanEventCallback m_eventCallback;
    std::vector<std::weak_ptr<ScanObserverBase>> m_observers;
    MemoryPool* m_pool = nullptr;
    ManagerFactory m_managerFactory;

    // The tracking manager and the results it feeds.
    std::unique_ptr<AS::SLAM::Manager> m_pSLAM;
    std::unique_ptr<AS::SLAM::TextureUtils> m_textureUtils;
    std::unique_ptr<Model> m_model;
    std::shared_ptr<DIZ::ImageInfo> m_meshTexture;
    std::shared_ptr<DIZ::PointCloud> m_previewCacheCloud;
    std::shared_ptr<DIZ::TriMesh> m_resultMeshA;
    std::shared_ptr<DIZ::TriMesh> m_resultMeshB;
    std::shared_ptr<DIZ::TriMesh> m_generatedMesh;
    mutable std::mutex m_resultMutex; // guards the shared result pointers above

    // Work state and flags shared between threads.
    std::atomic<int> m_workState{0};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_registering{false};
    std::atomic<bool> m_engineReady{true};
    // Why the last createSLAM failed (scancode::kTrackingConfigMissing,
    // kCreateManagerFailed); 0 after one that succeeded.
    std::atomic<std::int32_t> m_setupError{0};
    // The tracking configuration the manager was made without (it opened a
    // stored scan's results); empty when it has its configuration. Guarded
    // by m_slamMutex.
    std::string m_configMissing;
    std::atomic<bool> m_resultPending{true};
    std::atomic<bool> m_resumeBlocked{false};
    std::atomic<bool> m_slamReleased{false};
    std::atomic<bool> m_initialised{false};
    std::atomic<bool> m_removalSent{false};
    std::atomic<bool> m_countValidFrames{false};
    std::atomic<int> m_remainingShots{0};
    std::atomic<int> m_validFrameCount{0};
    std::atomic<int> m_undoRequest{0};
    std::atomic<int> m_timeSync{2};
    std::atomic<int> m_jobResult{0x3030013};
    std::atomic<int> m_reportedProgress{0};
    std::atomic<float> m_integrateProgress{0.0f};
    std::atomic<bool> m_jobDone{false};
    std::atomic<bool> m_texturedMeshWritten{false}; // by the running or last texture job
    std::atomic<int> m_textureStatus{0x3030013};
    std::atomic<int> m_textureProgress{0};
    // Set by abortTexture, cleared when a texture is asked for (on the
    // caller's thread): a cancel that comes before the job's thread has
    // started is not lost.
    std::atomic<bool> m_textureAbortRequested{false};
    std::atomic<double> m_meshQuality{5.0};
    std::atomic<std::int32_t> m_lastPostedStatus{0}; // status codes are posted only when they change
    std::mutex m_dropMutex; // guards the drop tally below
    int m_droppedSinceNotice = 0;
    bool m_dropNoticeSent = false;
    std::chrono::steady_clock::time_point m_lastDropNotice;
    int m_progressMax = -1;
    int m_registeredFrames = 0;
    int m_fragmentBase = 0;
    unsigned int m_pointRenderCount = 0; // registered point frames; every third is not rendered
    std::atomic<int> m_intakeReceived{0};
    std::atomic<int> m_intakeDropped{0};
    std::atomic<int> m_intakeHanded{0};
    std::atomic<int> m_intakeNotHanded{0};
    std::atomic<int> m_intakeTaken{0};
    std::atomic<int> m_intakeRenders{0};
    // The pending preview is taken from the manager at most this often while
    // scanning (extracting it costs time that registration needs: the
    // loop's for the whole model, the manager's worker's for the fragment's
    // own); its dirty flag keeps a skipped change for the next update.
    int m_pendingRenderIntervalMs = 300;
    std::chrono::steady_clock::time_point m_lastPendingRender;
    // How long the last take of the pending preview took (it grows with the
    // scan): the next take waits at least kPendingRenderCostFactor times as
    // long, so that the preview never takes more than a fifth of the time.
    std::chrono::milliseconds m_pendingRenderCost{0};
    // The fragment's quality preview is asked of the manager and not taken yet.
    bool m_pendRequested = false;
    static constexpr int kPendingRenderCostFactor = 4;
    unsigned int m_engineValidFrames = 0;
    double m_frameDensity = 0.0;
    float m_recommendDensity = 0.0f;
    float m_densityHint = 30.0f;
    int m_fusedMarkerCount = 0;

    // Result paths.
    std::string m_fusePath;
    std::string m_markerPath;
    std::string m_meshPath;

    // Scan settings.
    std::string m_projectPath;
    std::string m_projectName = "project";
    std::string m_modelPath;
    std::string m_paramPath;
    std::string m_cameraParamDir;
    std::string m_scannerName;
    bool m_rotateFlag = true;
    int m_alignMode = 0;
    int m_markerRegistMode = 0;
    int m_objectClass = 0;
    int m_inputMode = 0;
    int m_scanObject = 0;
    int m_scanPattern = 0;
    int m_patternFlag = 0;
    // The frame sizes and the histogram range are set on the GUI thread
    // (readyScan, initScan, the setters) while the camera thread bins each
    // frame and the engine thread parses it: atomics, like the flags above.
    std::atomic<std::uint16_t> m_depthWidth{0};
    std::atomic<std::uint16_t> m_depthHeight{0};
    std::atomic<std::uint16_t> m_irWidth{0};
    std::atomic<std::uint16_t> m_irHeight{0};
    std::uint16_t m_rgbWidth = 1280;
    std::uint16_t m_rgbHeight = 800;
    int m_pixelCount = 0;
    int m_deviceClass = 0;
    std::uint8_t m_textureOn = 0;
    int m_sensorRotate = -1;
    std::uint8_t m_clipPlaneOn = 0;
    float m_clipRatio = 0.9f;
    std::uint8_t m_logOpen = 0;
    double m_depthMin = 0.0;
    double m_depthMax = 9999.0;
    double m_previewExtractWeight = 1.2;
    int m_previewLaserWeightMax = 30;
    double m_previewInterval = 0.3;
    int m_frontDepthGridInterval = 2;
    int m_laserWeightMax = 30;
    std::atomic<int> m_depthZmax{0};
    float m_depthScale = 0.0f;
    bool m_gyroSupport = false;
    std::uint16_t m_gyroVersion = 0;
    bool m_rgbAlignDepth = false;
    int m_currentCameraIndex = 0;
    int m_nextCameraIndex = 1;
    int m_exportFormat = 0;
    int m_scanAccuracy = 1;
    bool m_lowMemory = false;
    int m_nonRigidSize = 0;
    int m_scanStep = 0;
    bool m_colorRender = false;
    bool m_auxOption = true;
    MarkerDetectionParams m_markerParams;
    DIZ::Matrix4x4 m_depthToColor;

    // Camera parameters and markers.
    std::map<int, AS::CameraParams> m_pendingCameraParams;
    AS::CameraParams m_cameraParams;
    int m_cameraParamSetCount = 0;
    std::vector<AS::MarkerPoint> m_customLandmarks;
    AS::FrameMarkerDatasets m_markerDatasets;
    std::vector<AS::MarkerPoint> m_fusedMarkers;

    // Frame state of the live scan.
    DIZ::Matrix4x4 m_lastPose = DIZ::Matrix4x4::Identity();
    DIZ::Vector3 m_previewMin;
    DIZ::Vector3 m_previewMax;

    // Voxel sets of frame editing (kind 1 frame-edit, 2 origin, 3 playback).
    int m_voxelMode = 0;
    float m_voxelSize = 0.2f;
    std::unique_ptr<AS::PointVoxels<float>> m_frameVoxels;
    std::unique_ptr<AS::PointVoxels<float>> m_allVoxels;
    std::unique_ptr<AS::PointVoxels<float>> m_playbackVoxels;
    std::vector<std::pair<int, DIZ::PointCloud>> m_multiFrameClouds;
    std::vector<AS::PointVoxels<float>::VoxelEntry> m_chosenVoxels;
    AS::PointVoxels<float>::VoxelMap m_voxelMapCopy;
};

// Indices of the base points that no point of the result matches within
// 1e-6 on each coordinate, appended in ascending order.
void removedPointIndices(std::shared_ptr<DIZ::PointCloud> base, std::shared_ptr<DIZ::PointCloud> result,
                         std::vector<int>& indices);
// True when both lists have the same length and every pair of elements
// differs by less than the tolerance.
bool pointsEqual(const std::vector<float>& a, const std::vector<float>& b, float tolerance);

} // namespace nl
