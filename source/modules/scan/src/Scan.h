#pragma once

#include "IScan.h"
#include "MemoryPool.h"
#include "NotifyObject.h"
#include "Processor.h"
#include "ScanDeleter.h"

#include "FrameIndex.h"
#include "MarkerPoint.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace nl {

class IFrameData;
class Model;

// The scan facade over one processor: checks arguments, keeps the scan
// parameter map, converts device frames into pooled frame buffers, turns
// engine notices into owner messages and converts marker and frame records.
//
// Frame input runs on the device's receive thread; every other operation
// on one owner thread at a time. The notice bridge runs on engine threads.
class Scan : public IScan
{
public:
    Scan();
    // Stops the processor (threads joined, every frame buffer back) before
    // the pool is released.
    ~Scan() override;

    Scan(const Scan&) = delete;
    Scan& operator=(const Scan&) = delete;

    // ---- IScan -------------------------------------------------------------
    std::int32_t initScan(const ParamMap& properties, NotifyCallback callback) override;
    void addObserver(std::shared_ptr<ScanObserverBase> observer) override;
    void inputFrames(std::vector<std::shared_ptr<IFrameData>> depthFrames,
                     std::shared_ptr<IFrameData> colourFrame) override;
    void inputPointFrame(std::shared_ptr<IFrameData> frame) override;
    void inputFrame(std::shared_ptr<IFrameData> depthFrame, std::shared_ptr<IFrameData> colourFrame) override;
    void inputFrameBuffers(ScanFrameData* first, ScanFrameData* second) override;
    std::int32_t readyScan(const std::string& projectFolder, const ParamMap& params) override;
    void startScan() override;
    void setShotMode(bool on) override;
    void setShotNum(int count) override;
    int getCurShotNum() override;
    void dropPendingFrames() override;
    void setAuxOption(bool on) override;
    void stopScan() override;
    void resumePreview() override;
    bool canRollbackOneFragment() override;
    bool canRecoverOneFragment() override;
    std::int32_t rollbackOneFragment() override;
    std::int32_t recoverOneFragment() override;
    std::int32_t getRecommendPointPitch(double& pitch) override;
    std::int32_t startFuse(double pointPitch, int fuseKind) override;
    std::int32_t getMeshReconstructQuality(double& quality) override;
    std::int32_t startMesh(double quality, int fillHoles, unsigned int detail) override;
    std::int32_t startTexture(float simplifyRatio) override;

    std::int32_t getScanParams(ParamMap& out) override;
    void setScanParams(const ParamMap& params) override;
    void setScanPattern(int pattern) override;
    bool isPatternScan() override;
    bool setScanMode(int mode) override;
    int getScanMode() override;
    void setMarkerRegistMode(int mode) override;
    int getMarkerRegistMode() override;

    void setGlobalMarkers(const MarkerFramework& framework) override;
    bool getMarkerFramework(MarkerFramework& out) override;
    void getFusedMarkers(MarkerFramework& out) override;
    bool importMarkerFramework(const std::string& path, MarkerFramework& out) override;
    bool exportMarkerFramework(const std::string& path, const MarkerFramework& framework) override;

    void setTexture(int on) override;
    void setStreamResolution(int accuracy, int depthWidth, int depthHeight, int irWidth, int irHeight) override;
    void setDepthSize(int width, int height) override;
    void setIrSize(int width, int height) override;
    void setClipPlane(bool on) override;
    void setClipPlaneRatio(float ratio) override;
    float getClipPlaneRatio() override;
    void setScanBox(const std::vector<DIZ::Vector3>& corners) override;
    void setZmax(int z) override;
    void setDepthRange(double minDepth, double maxDepth) override;
    void setMarkerDetectionParams(MarkerDetectionParams params) override;
    bool setCameraParams(const std::string& folder) override;

    void exitScan() override;
    // What became of the live frames, and the frames still waiting to be
    // registered (diagnostics for tools and tests).
    Processor::IntakeCounts intakeCounts() const { return m_processor.intakeCounts(); }
    int intakeBacklog() { return m_processor.intakeBacklog(); }
    std::int32_t removeCache() override;
    std::int32_t removeScanFrames() override;
    std::int32_t removeCurrScannedData() override;
    bool objectFlag() override;
    bool reloadCameraParams() override;
    std::int32_t loadSubProject(const std::string& folder, const ParamMap& params, bool rebuildPreview) override;

    std::shared_ptr<DIZ::PointCloud> getPreviewCachePointCloud() override;
    std::shared_ptr<DIZ::PointCloud> getFinalPointCloud() override;
    void setFinalPointCloud(std::shared_ptr<DIZ::PointCloud> cloud) override;
    DIZ::Vector3 getPreviewBoxSize() override;
    std::shared_ptr<DIZ::TriMesh> getColorMesh() override;
    std::shared_ptr<DIZ::TriMesh> getFinalMesh() override;
    void setFinalMesh(std::shared_ptr<DIZ::TriMesh> mesh) override;
    std::shared_ptr<DIZ::TriMesh> getGeneratedMesh() override;

    std::int32_t fuse(double pointPitch, int fuseKind, float spacing, float credibleRatio, int frameCount,
                      float isolationRatio, bool poseFlag, bool keepIsolated) override;
    int getFuseProgress(bool globalOnly) override;
    int getProcessError() override;
    std::int32_t mesh(double quality, int fillHoles, unsigned int detail) override;
    int getMeshProgress() override;
    int getRecommendedTextureSize(std::shared_ptr<DIZ::TriMesh> mesh) override;
    void setTextureSize(int size) override;
    std::int32_t texture(double simplifyRatio, int textureMapping, int byVertexColour) override;
    int getTextureProgress() override;
    std::shared_ptr<DIZ::ImageInfo> getMeshTexture() override;
    void releaseEngine() override;
    std::int32_t mergeProjectsTexture(const std::vector<ListedSubProject>& projects, std::shared_ptr<DIZ::TriMesh> mesh,
                                      const std::string& outputPath, const std::vector<DIZ::Matrix4x4>& matrices,
                                      int textureMapping, int byVertexColour) override;
    int getTextureUtilsProgress() override;
    void resetTextureUtilsProgress() override;
    void waitJob() override;
    int textureJobProgress() override;
    int textureResult() override;

    void getFrameListInfos(std::vector<FrameListInfo>& out, bool flag) override;
    bool getFramePointCloud(int listIndex, std::shared_ptr<DIZ::PointCloud>& cloud, DIZ::Matrix4x4& pose,
                            int mode) override;
    bool addFrameToVoxels(int kind, int frameId, std::shared_ptr<DIZ::PointCloud> cloud,
                          const DIZ::Matrix4x4* pose) override;
    bool addFrameToVoxels(int frameId, std::shared_ptr<DIZ::PointCloud> cloud, const DIZ::Matrix4x4* pose) override;
    void removeFrameFromVoxels(int kind, int frameId, std::shared_ptr<DIZ::PointCloud> cloud,
                               const DIZ::Matrix4x4* pose) override;
    void removeFrameFromVoxels(int frameId, std::shared_ptr<DIZ::PointCloud> cloud,
                               const DIZ::Matrix4x4* pose) override;
    void extractVoxels(int kind, DIZ::PointCloud& cloud) override;
    void extractVoxels(DIZ::PointCloud& cloud) override;
    void setVoxelFlag(std::uint64_t voxelIndex, bool flag) override;
    void setVoxelFlagsByPoints(std::shared_ptr<DIZ::PointCloud> cloud,
                               const std::vector<std::pair<int, bool>>& flags) override;
    void getChosenPointIndices(std::shared_ptr<DIZ::PointCloud> cloud, const std::set<int>& chosen,
                               std::vector<int>& out) override;
    void rebuildVoxelKeys() override;
    bool removePointCloudByIndexFlags(const std::vector<int>& framePositions, int mode) override;
    bool removeFramePointsByIndices(int listIndex, const std::vector<int>& pointIndices) override;
    bool removeFramePointsByGrids(int listIndex, const std::vector<AS::GridCoord>& coords) override;
    void setFrameInvalid(int listIndex, int mark) override;
    void setFrameValid(int listIndex, int mark) override;
    void buildFrameVoxels() override;
    void releaseFrameVoxels() override;
    void buildEditVoxels() override;
    void releaseEditVoxels() override;
    void releaseFrameEditData() override;
    int getVoxelKind() override;
    void mapCloudPoints(std::shared_ptr<DIZ::PointCloud> base, std::shared_ptr<DIZ::PointCloud> result,
                        std::vector<int>& out) override;
    bool indicesToGridCoords(std::shared_ptr<DIZ::PointCloud> gridCloud, const std::vector<int>& indices,
                             std::vector<AS::GridCoord>& out) override;
    std::map<int, FrameListInfo> getValidFrames() override;
    bool getFramePose(const FrameListInfo& entry, DIZ::Matrix4x4& pose) override;
    bool getFrameRGB(const FrameListInfo& entry, cv::Mat& image) override;

    float estimateFuseTime(double pointPitch, int fuseKind) override;
    float estimateMeshTime(float quality, int count) override;
    float estimateTextureTime(int size) override;
    float estimateMergeTextureTime(int size, const std::vector<ListedSubProject>& projects) override;
    void abortGlobalRegistrate() override;
    void abortTexture() override;
    void setLogOpen(bool on) override;
    int setRotateState(int rotated) override;
    bool isRotated() override;
    void restartWorker() override;
    void stopWorker() override;
    bool resetAsyncJob() override;
    bool setMarkerDiameter(double diameter) override;
    void setPreviewLaserWeightMax(int value) override;
    void setPreviewInterval(double value) override;
    void setPreviewExtractWeight(double value) override;
    void setFrontDepthGridInterval(int interval) override;
    void setPatternDensityParam(int value) override;

    // ---- Conversions used by the operations above --------------------------
    // A pooled depth buffer holding the frame's bytes (followed by the
    // 80-byte motion record with gyro support); null for a frame that is not
    // a depth image (formats 0 and 7) or has no bytes.
    ScanFrameData* copyDepthFrame(IFrameData& frame);
    // A pooled colour buffer of width x height x 3 bytes (RGB); null for a
    // frame without a size.
    ScanFrameData* copyColourFrame(IFrameData& frame);
    // The points (x, y, z) and markers of a point frame whose z lies within
    // the depth window [depthMin, depthMax]; false for a frame of another
    // format.
    bool filterPointFrame(IFrameData& frame, std::vector<float>& points, std::vector<AS::MarkerPoint>& markers) const;
    // The notice bridge: the owner message for a notice (false: dropped),
    // given the processor's work state.
    static bool toNotifyUser(const notify_object& notice, int workState, NotifyUser& out);
    // Runs the bridge for one notice on the calling thread.
    void onNotice(const notify_object& notice, std::function<void()> done);
    // Appends the fused markers (id -1, tag 0) when both lists have the same
    // length; kind becomes 0.
    static void appendFusedMarkers(const std::vector<DIZ::Vector3>& positions, const std::vector<DIZ::Vector3>& normals,
                                   MarkerFramework& out);
    // The library record set of a framework as the export writes it.
    static AS::FrameMarkerDatasets toDatasets(const MarkerFramework& framework);
    // Appends the points of a record set (id, position, normal, tag 0); kind
    // from the set.
    static void appendDatasets(const AS::FrameMarkerDatasets& datasets, MarkerFramework& out);

    // The processor, for the engine's own code and tests.
    Processor& processor() { return m_processor; }
    MemoryPool& pool() { return m_pool; }
    bool supportGyro() const { return m_supportGyro; }
    int depthMin() const { return m_depthMin; }
    int depthMax() const { return m_depthMax; }
    Model* model() const { return m_model; }
    const ParamMap& storedParams() const { return m_params; }

private:
    // The cached frame entry at a list index; null (logged) outside the list.
    const AS::SLAM::FrameIndex* frameAt(int listIndex) const;
    // Copies the keys from a map into the stored map (missing keys give an
    // empty value).
    void copyKeys(const ParamMap& from, std::initializer_list<const char*> keys);
    ScanEventCallback makeBridge();

    // Everything the processor's threads reach (the pool, the owner
    // callback, the input settings) is declared before the processor, so it
    // outlives the processor: every buffer is back before the pool goes.
    std::shared_ptr<Scan> m_self;
    MemoryPool m_pool;
    std::mutex m_notifyMutex; // the owner callback is read on engine threads
    NotifyCallback m_notify;
    // Read on the device's receive thread.
    std::atomic<bool> m_supportGyro{false};
    std::atomic<int> m_depthMin{0};
    std::atomic<int> m_depthMax{1000};
    Processor m_processor;
    Model* m_model = nullptr;
    ParamMap m_params;
    std::vector<AS::SLAM::FrameIndex> m_frameIndices;
    int m_scanMode = 0;
    std::string m_scanPattern;
};

// A new facade with its own processor; binds the scan module's logger.
std::shared_ptr<Scan> createScan();

// The folder of the tracking configuration files
// ("slam_<mode>_<object>_<w>_<h>.cfg"), for every facade of the process. The
// program keeps them beside itself, in "slam".
void setTrackingConfigFolder(const std::string& folder);
std::string trackingConfigFolder();

// Reads the tracking configuration a scan with these parameters (the keys
// scan_mode, scan_object, depth_width and depth_height of readyScan) would
// run on, and logs that it was loaded; its file name goes to name. 0;
// scancode::kTrackingConfigMissing when the file is missing or unreadable;
// scancode::kInvalidArgument when a key is missing or not a number.
std::int32_t checkTrackingConfig(const IScan::ParamMap& params, std::string* name = nullptr);

} // namespace nl
