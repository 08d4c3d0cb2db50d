/*
 * Stands in for the scan engine in tests, so that code written against nl::IScan runs without a
 * real one. Calls coming in through the interface leave text entries in one log, and answers go
 * out from tables that the test fills beforehand under a name. Render records travel the other
 * way, from the test through the emit methods to the registered observers. The log, the answers
 * and the observer list are shared between the test, the code under test and the render thread,
 * which is why one mutex is there for them.
 */
#pragma once

#include "IScan.h"
#include "ScanRenderData.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nltest {

// A scan engine that records every call as "name(arg, arg)" (thread-safe),
// answers with values a test sets (0 / false / empty by default) and hands
// render records to its registered observers, on the calling thread or on
// a thread of its own.
class RecordingScan : public nl::IScan
{
public:
    RecordingScan() = default;
    // The render thread has to be joined here: destroying a std::thread that is still joinable
    // ends the process, and a running emitter would still be using the members that are about to
    // go.
    ~RecordingScan() override;

    // ---- What was called ---------------------------------------------------
    std::vector<std::string> calls() const;
    // The calls of that name, as recorded.
    std::vector<std::string> callsOf(const std::string& name) const;
    // Entries are matched by name whatever their arguments: after startScan, stopScan, startScan
    // the count for startScan is 2. A call made on another thread may not be in the log yet, so
    // wait for that thread before relying on a count.
    int count(const std::string& name) const;
    bool called(const std::string& name) const { return count(name) > 0; }
    void clearCalls();

    // ---- Answers -----------------------------------------------------------
    void setIntResult(const std::string& name, int value);
    // Int and bool answers lie in separate maps, so an answer must be set with the setter that
    // fits the method's return type. A name is plain text that the compiler does not check: a
    // misspelt one leaves the default in place.
    void setBoolResult(const std::string& name, bool value);
    void setParams(const ParamMap& params);
    // Returned by value, so the caller holds a snapshot that later changes do not touch and that
    // needs no lock to read.
    ParamMap params() const;
    // Shot frames and the poses getFramePose gives (by frame id; a frame
    // without entry has no pose).
    void setValidFrames(std::map<int, nl::FrameListInfo> frames);
    // Poses are kept apart from the valid frames. A frame listed through setValidFrames still has
    // no pose until one is set here for its id: with a pose for 7 only, getFramePose fails for
    // frame 8.
    void setFramePose(int frameId, const DIZ::Matrix4x4& pose);
    // The framework and the result are set together but kept in two fields, so a test can also
    // pair a filled framework with false.
    void setMarkerFrameworkResult(const nl::MarkerFramework& framework, bool result);

    // ---- Callbacks ---------------------------------------------------------
    // The notice callback initScan was given (empty before).
    NotifyCallback notifyCallback() const;
    // Hands the record to every live observer on the calling thread.
    void emitRender(const nl::ScanRenderData& data);
    // Starts a thread that emits count copies of the record; join with
    // waitRenderThread (the destructor joins too).
    void emitRenderOnThread(const nl::ScanRenderData& data, int count);
    // Join before checking what the observers received; until then the thread may still be
    // delivering some of its count copies.
    void waitRenderThread();
    int observerCount() const;

    // ---- nl::IScan ---------------------------------------------------------
    std::int32_t initScan(const ParamMap& properties, NotifyCallback callback) override;
    // Ownership stays with the caller, since the list keeps weak pointers only. An observer passed
    // as a temporary shared_ptr dies after the call and gets no records.
    void addObserver(std::shared_ptr<nl::ScanObserverBase> observer) override;
    void inputFrames(std::vector<std::shared_ptr<nl::IFrameData>> depthFrames, std::shared_ptr<nl::IFrameData> colourFrame) override;
    void inputPointFrame(std::shared_ptr<nl::IFrameData> frame) override;
    void inputFrame(std::shared_ptr<nl::IFrameData> depthFrame, std::shared_ptr<nl::IFrameData> colourFrame) override;
    void inputFrameBuffers(nl::ScanFrameData* first, nl::ScanFrameData* second) override;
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
    // Two separate answers: the status is the return value, while the pitch comes back through the
    // reference.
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
    void setGlobalMarkers(const nl::MarkerFramework& framework) override;
    bool getMarkerFramework(nl::MarkerFramework& out) override;
    void getFusedMarkers(nl::MarkerFramework& out) override;
    bool importMarkerFramework(const std::string& path, nl::MarkerFramework& out) override;
    bool exportMarkerFramework(const std::string& path, const nl::MarkerFramework& framework) override;
    void setTexture(int on) override;
    void setStreamResolution(int accuracy, int depthWidth, int depthHeight, int irWidth, int irHeight) override;
    void setDepthSize(int width, int height) override;
    void setIrSize(int width, int height) override;
    void setClipPlane(bool on) override;
    void setClipPlaneRatio(float ratio) override;
    // No setter takes a float and no field holds one, so the ratio given to setClipPlaneRatio is
    // not kept for this getter. Check it in the recorded call instead.
    float getClipPlaneRatio() override;
    void setScanBox(const std::vector<DIZ::Vector3>& corners) override;
    void setZmax(int z) override;
    void setDepthRange(double minDepth, double maxDepth) override;
    void setMarkerDetectionParams(MarkerDetectionParams params) override;
    bool setCameraParams(const std::string& folder) override;
    void exitScan() override;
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
    // No field holds a mesh or a cloud, so what setFinalMesh or setFinalPointCloud receives is not
    // handed back by the getters. Code under test has to cope with an empty pointer here.
    std::shared_ptr<DIZ::TriMesh> getFinalMesh() override;
    void setFinalMesh(std::shared_ptr<DIZ::TriMesh> mesh) override;
    std::shared_ptr<DIZ::TriMesh> getGeneratedMesh() override;
    std::int32_t fuse(double pointPitch, int fuseKind, float spacing, float credibleRatio, int frameCount, float isolationRatio, bool poseFlag, bool keepIsolated) override;
    int getFuseProgress(bool globalOnly) override;
    int getProcessError() override;
    std::int32_t mesh(double quality, int fillHoles, unsigned int detail) override;
    // Progress does not advance by itself. Code that polls until a value above 0 appears keeps
    // reading 0 until the test sets an int answer.
    int getMeshProgress() override;
    int getRecommendedTextureSize(std::shared_ptr<DIZ::TriMesh> mesh) override;
    void setTextureSize(int size) override;
    std::int32_t texture(double simplifyRatio, int textureMapping, int byVertexColour) override;
    int getTextureProgress() override;
    std::shared_ptr<DIZ::ImageInfo> getMeshTexture() override;
    void releaseEngine() override;
    std::int32_t mergeProjectsTexture(const std::vector<nl::ListedSubProject>& projects, std::shared_ptr<DIZ::TriMesh> mesh, const std::string& outputPath, const std::vector<DIZ::Matrix4x4>& matrices, int textureMapping, int byVertexColour) override;
    int getTextureUtilsProgress() override;
    void resetTextureUtilsProgress() override;
    void waitJob() override;
    int textureJobProgress() override;
    int textureResult() override;
    void getFrameListInfos(std::vector<nl::FrameListInfo>& out, bool flag) override;
    bool getFramePointCloud(int listIndex, std::shared_ptr<DIZ::PointCloud>& cloud, DIZ::Matrix4x4& pose, int mode) override;
    bool addFrameToVoxels(int kind, int frameId, std::shared_ptr<DIZ::PointCloud> cloud, const DIZ::Matrix4x4* pose) override;
    // Shares its name with the overload above, so looking up the name alone does not separate
    // them. The argument list does: three arguments here, four when a kind is given.
    bool addFrameToVoxels(int frameId, std::shared_ptr<DIZ::PointCloud> cloud, const DIZ::Matrix4x4* pose) override;
    void removeFrameFromVoxels(int kind, int frameId, std::shared_ptr<DIZ::PointCloud> cloud, const DIZ::Matrix4x4* pose) override;
    void removeFrameFromVoxels(int frameId, std::shared_ptr<DIZ::PointCloud> cloud, const DIZ::Matrix4x4* pose) override;
    void extractVoxels(int kind, DIZ::PointCloud& cloud) override;
    void extractVoxels(DIZ::PointCloud& cloud) override;
    void setVoxelFlag(std::uint64_t voxelIndex, bool flag) override;
    void setVoxelFlagsByPoints(std::shared_ptr<DIZ::PointCloud> cloud, const std::vector<std::pair<int, bool>>& flags) override;
    void getChosenPointIndices(std::shared_ptr<DIZ::PointCloud> cloud, const std::set<int>& chosen, std::vector<int>& out) override;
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
    void mapCloudPoints(std::shared_ptr<DIZ::PointCloud> base, std::shared_ptr<DIZ::PointCloud> result, std::vector<int>& out) override;
    bool indicesToGridCoords(std::shared_ptr<DIZ::PointCloud> gridCloud, const std::vector<int>& indices, std::vector<AS::GridCoord>& out) override;
    std::map<int, nl::FrameListInfo> getValidFrames() override;
    bool getFramePose(const nl::FrameListInfo& entry, DIZ::Matrix4x4& pose) override;
    bool getFrameRGB(const nl::FrameListInfo& entry, cv::Mat& image) override;
    float estimateFuseTime(double pointPitch, int fuseKind) override;
    float estimateMeshTime(float quality, int count) override;
    float estimateTextureTime(int size) override;
    float estimateMergeTextureTime(int size, const std::vector<nl::ListedSubProject>& projects) override;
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

private:
    // Takes the arguments already turned into text, so the log keeps no reference to the caller's
    // objects and stays readable after they are gone.
    void record(const std::string& name, std::vector<std::string> args);
    // Being const, the lookup cannot use operator[] of the map, which would insert the missing
    // name. An unset name gives 0 and leaves the table as it was.
    int intResult(const std::string& name) const;
    bool boolResult(const std::string& name) const;

    // Mutable so that const readers can lock it too. It is not recursive: a method that holds it
    // must not call another one that locks it, and an observer called under the lock could not
    // call back into this object.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::map<std::string, int> m_ints;
    std::map<std::string, bool> m_bools;
    ParamMap m_params;
    std::map<int, nl::FrameListInfo> m_validFrames;
    std::map<int, DIZ::Matrix4x4> m_poses;
    nl::MarkerFramework m_framework;
    bool m_frameworkResult = false;
    NotifyCallback m_callback;
    // Weak, so that this object does not prolong an observer's life. Each entry has to be locked
    // into a shared_ptr before use, which also keeps the observer alive during its callback.
    std::vector<std::weak_ptr<nl::ScanObserverBase>> m_observers;
    // Holds one thread at a time. Assigning a new one while the old is still joinable ends the
    // process, so an earlier run must be joined first.
    std::thread m_renderThread;
};

} // namespace nltest
