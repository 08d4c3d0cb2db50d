#pragma once

#include "FrameListInfo.h"
#include "ListedSubProject.h"
#include "MarkerDetectionParams.h"
#include "MarkerFramework.h"
#include "NotifyUser.h"
#include "ScanSubjectBase.h"

#include "GridCoord.h"
#include "Matrix4x4.h"
#include "Vector3.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace cv {
class Mat;
} // namespace cv

namespace DIZ {
class PointCloud;
class TriMesh;
class ImageInfo;
} // namespace DIZ

namespace nl {

class IFrameData;
class ScanFrameData;
class ScanObserverBase;

// The scan engine as the rest of the program drives it: one live scan (the
// scan workflow's facade) or the scan of one opened sub-project (a scan
// document's facade). Made by createScan.
//
// Result codes: 0 success; 0x3030001 invalid argument; 0x3030003 nothing to
// roll back; 0x3030004 nothing to restore; 0x3030005 failed; 0x3030008
// removal failed; 0x3030014 the tracking configuration file is missing or
// unreadable (readyScan, loadSubProject); 0x302FFFF no stored parameters;
// 0x3020000 no engine.
//
// The two recommended-pitch, mesh-quality and job-result queries of the
// operation table are one declaration each (identical signatures).
class IScan : public ScanSubjectBase
{
public:
    // The owner's message sink: a message and a completion callback the
    // owner calls once when it has taken the message. Called on engine
    // threads.
    using NotifyCallback = std::function<void(NotifyUser, std::function<void()>)>;
    using ParamMap = std::map<std::string, std::string>;

    ~IScan() override = default;

    // ---- Preparation and life cycle ----------------------------------------
    virtual std::int32_t initScan(const ParamMap& properties, NotifyCallback callback) = 0;
    // Registers a receiver of the live render data (held as a weak
    // reference; called on the scan loop).
    virtual void addObserver(std::shared_ptr<ScanObserverBase> observer) = 0;
    // Frame input (device receive thread).
    virtual void inputFrames(std::vector<std::shared_ptr<IFrameData>> depthFrames,
                             std::shared_ptr<IFrameData> colourFrame) = 0;
    virtual void inputPointFrame(std::shared_ptr<IFrameData> frame) = 0;
    virtual void inputFrame(std::shared_ptr<IFrameData> depthFrame, std::shared_ptr<IFrameData> colourFrame) = 0;
    // Takes ownership of each non-null buffer.
    virtual void inputFrameBuffers(ScanFrameData* first, ScanFrameData* second) = 0;
    virtual std::int32_t readyScan(const std::string& projectFolder, const ParamMap& params) = 0;
    virtual void startScan() = 0;
    virtual void setShotMode(bool on) = 0;
    virtual void setShotNum(int count) = 0;
    virtual int getCurShotNum() = 0;
    // Shot mode: drops the frames still queued (the turntable's shot frames).
    virtual void dropPendingFrames() = 0;
    // Shot readiness (the turntable stands still).
    virtual void setAuxOption(bool on) = 0;
    virtual void stopScan() = 0;
    virtual void resumePreview() = 0;
    virtual bool canRollbackOneFragment() = 0;
    virtual bool canRecoverOneFragment() = 0;
    virtual std::int32_t rollbackOneFragment() = 0;
    virtual std::int32_t recoverOneFragment() = 0;
    virtual std::int32_t getRecommendPointPitch(double& pitch) = 0;
    virtual std::int32_t startFuse(double pointPitch, int fuseKind) = 0;
    virtual std::int32_t getMeshReconstructQuality(double& quality) = 0;
    virtual std::int32_t startMesh(double quality, int fillHoles, unsigned int detail) = 0;
    virtual std::int32_t startTexture(float simplifyRatio) = 0;

    // ---- Parameters --------------------------------------------------------
    virtual std::int32_t getScanParams(ParamMap& out) = 0;
    virtual void setScanParams(const ParamMap& params) = 0;
    virtual void setScanPattern(int pattern) = 0;
    virtual bool isPatternScan() = 0;
    virtual bool setScanMode(int mode) = 0;
    virtual int getScanMode() = 0;
    virtual void setMarkerRegistMode(int mode) = 0;
    virtual int getMarkerRegistMode() = 0;

    // ---- Markers -----------------------------------------------------------
    virtual void setGlobalMarkers(const MarkerFramework& framework) = 0;
    virtual bool getMarkerFramework(MarkerFramework& out) = 0;
    virtual void getFusedMarkers(MarkerFramework& out) = 0;
    virtual bool importMarkerFramework(const std::string& path, MarkerFramework& out) = 0;
    virtual bool exportMarkerFramework(const std::string& path, const MarkerFramework& framework) = 0;

    // ---- More parameters ---------------------------------------------------
    virtual void setTexture(int on) = 0;
    virtual void setStreamResolution(int accuracy, int depthWidth, int depthHeight, int irWidth, int irHeight) = 0;
    virtual void setDepthSize(int width, int height) = 0;
    virtual void setIrSize(int width, int height) = 0;
    virtual void setClipPlane(bool on) = 0;
    virtual void setClipPlaneRatio(float ratio) = 0;
    virtual float getClipPlaneRatio() = 0;
    virtual void setScanBox(const std::vector<DIZ::Vector3>& corners) = 0;
    virtual void setZmax(int z) = 0;
    virtual void setDepthRange(double minDepth, double maxDepth) = 0;
    virtual void setMarkerDetectionParams(MarkerDetectionParams params) = 0;
    virtual bool setCameraParams(const std::string& folder) = 0;

    // ---- Exit, removal, loading --------------------------------------------
    virtual void exitScan() = 0;
    virtual std::int32_t removeCache() = 0;
    virtual std::int32_t removeScanFrames() = 0;
    // Drops the frames scanned since a continued scan was readied; the
    // sub-project's earlier frames stay. 0, or 0x3020000 without engine.
    virtual std::int32_t removeCurrScannedData() = 0;
    // True when the scan object last set is neither 0 nor 4.
    virtual bool objectFlag() = 0;
    virtual bool reloadCameraParams() = 0;
    virtual std::int32_t loadSubProject(const std::string& folder, const ParamMap& params, bool rebuildPreview) = 0;

    // ---- Results -----------------------------------------------------------
    virtual std::shared_ptr<DIZ::PointCloud> getPreviewCachePointCloud() = 0;
    virtual std::shared_ptr<DIZ::PointCloud> getFinalPointCloud() = 0;
    virtual void setFinalPointCloud(std::shared_ptr<DIZ::PointCloud> cloud) = 0;
    virtual DIZ::Vector3 getPreviewBoxSize() = 0;
    virtual std::shared_ptr<DIZ::TriMesh> getColorMesh() = 0;
    virtual std::shared_ptr<DIZ::TriMesh> getFinalMesh() = 0;
    // Hands the engine a deep copy; the caller's mesh is never shared.
    virtual void setFinalMesh(std::shared_ptr<DIZ::TriMesh> mesh) = 0;
    virtual std::shared_ptr<DIZ::TriMesh> getGeneratedMesh() = 0;

    // ---- Document jobs -----------------------------------------------------
    virtual std::int32_t fuse(double pointPitch, int fuseKind, float spacing, float credibleRatio, int frameCount,
                              float isolationRatio, bool poseFlag, bool keepIsolated) = 0;
    virtual int getFuseProgress(bool globalOnly) = 0;
    virtual int getProcessError() = 0;
    virtual std::int32_t mesh(double quality, int fillHoles, unsigned int detail) = 0;
    virtual int getMeshProgress() = 0;
    virtual int getRecommendedTextureSize(std::shared_ptr<DIZ::TriMesh> mesh) = 0;
    virtual void setTextureSize(int size) = 0;
    virtual std::int32_t texture(double simplifyRatio, int textureMapping, int byVertexColour) = 0;
    virtual int getTextureProgress() = 0;
    virtual std::shared_ptr<DIZ::ImageInfo> getMeshTexture() = 0;
    virtual void releaseEngine() = 0;
    virtual std::int32_t mergeProjectsTexture(const std::vector<ListedSubProject>& projects,
                                              std::shared_ptr<DIZ::TriMesh> mesh, const std::string& outputPath,
                                              const std::vector<DIZ::Matrix4x4>& matrices, int textureMapping,
                                              int byVertexColour) = 0;
    virtual int getTextureUtilsProgress() = 0;
    virtual void resetTextureUtilsProgress() = 0;
    // Waits until the document's fusion job has ended.
    virtual void waitJob() = 0;
    // The document texture job: progress 0 to 100 (100 once it has ended,
    // also on failure) and its result (0 success, 0x3030013 while it runs,
    // else the failure code).
    virtual int textureJobProgress() = 0;
    virtual int textureResult() = 0;

    // ---- Frames and voxel sets ---------------------------------------------
    virtual void getFrameListInfos(std::vector<FrameListInfo>& out, bool flag) = 0;
    virtual bool getFramePointCloud(int listIndex, std::shared_ptr<DIZ::PointCloud>& cloud, DIZ::Matrix4x4& pose,
                                    int mode) = 0;
    virtual bool addFrameToVoxels(int kind, int frameId, std::shared_ptr<DIZ::PointCloud> cloud,
                                  const DIZ::Matrix4x4* pose) = 0;
    virtual bool addFrameToVoxels(int frameId, std::shared_ptr<DIZ::PointCloud> cloud,
                                  const DIZ::Matrix4x4* pose) = 0;
    virtual void removeFrameFromVoxels(int kind, int frameId, std::shared_ptr<DIZ::PointCloud> cloud,
                                       const DIZ::Matrix4x4* pose) = 0;
    virtual void removeFrameFromVoxels(int frameId, std::shared_ptr<DIZ::PointCloud> cloud,
                                       const DIZ::Matrix4x4* pose) = 0;
    virtual void extractVoxels(int kind, DIZ::PointCloud& cloud) = 0;
    virtual void extractVoxels(DIZ::PointCloud& cloud) = 0;
    virtual void setVoxelFlag(std::uint64_t voxelIndex, bool flag) = 0;
    // Pairs {point index, kept}: false marks the voxel holding that point of
    // cloud (in the current set) as removed, true as kept.
    virtual void setVoxelFlagsByPoints(std::shared_ptr<DIZ::PointCloud> cloud,
                                       const std::vector<std::pair<int, bool>>& flags) = 0;
    virtual void getChosenPointIndices(std::shared_ptr<DIZ::PointCloud> cloud, const std::set<int>& chosen,
                                       std::vector<int>& out) = 0;
    virtual void rebuildVoxelKeys() = 0;
    virtual bool removePointCloudByIndexFlags(const std::vector<int>& framePositions, int mode) = 0;
    virtual bool removeFramePointsByIndices(int listIndex, const std::vector<int>& pointIndices) = 0;
    virtual bool removeFramePointsByGrids(int listIndex, const std::vector<AS::GridCoord>& coords) = 0;
    virtual void setFrameInvalid(int listIndex, int mark) = 0;
    virtual void setFrameValid(int listIndex, int mark) = 0;
    virtual void buildFrameVoxels() = 0;
    virtual void releaseFrameVoxels() = 0;
    virtual void buildEditVoxels() = 0;
    virtual void releaseEditVoxels() = 0;
    virtual void releaseFrameEditData() = 0;
    virtual int getVoxelKind() = 0;
    virtual void mapCloudPoints(std::shared_ptr<DIZ::PointCloud> base, std::shared_ptr<DIZ::PointCloud> result,
                                std::vector<int>& out) = 0;
    virtual bool indicesToGridCoords(std::shared_ptr<DIZ::PointCloud> gridCloud, const std::vector<int>& indices,
                                     std::vector<AS::GridCoord>& out) = 0;
    virtual std::map<int, FrameListInfo> getValidFrames() = 0;
    virtual bool getFramePose(const FrameListInfo& entry, DIZ::Matrix4x4& pose) = 0;
    virtual bool getFrameRGB(const FrameListInfo& entry, cv::Mat& image) = 0;

    // ---- Estimates, aborts and engine settings -----------------------------
    virtual float estimateFuseTime(double pointPitch, int fuseKind) = 0;
    virtual float estimateMeshTime(float quality, int count) = 0;
    virtual float estimateTextureTime(int size) = 0;
    virtual float estimateMergeTextureTime(int size, const std::vector<ListedSubProject>& projects) = 0;
    virtual void abortGlobalRegistrate() = 0;
    virtual void abortTexture() = 0;
    virtual void setLogOpen(bool on) = 0;
    virtual int setRotateState(int rotated) = 0;
    virtual bool isRotated() = 0;
    virtual void restartWorker() = 0;
    virtual void stopWorker() = 0;
    virtual bool resetAsyncJob() = 0;
    virtual bool setMarkerDiameter(double diameter) = 0;
    virtual void setPreviewLaserWeightMax(int value) = 0;
    virtual void setPreviewInterval(double value) = 0;
    virtual void setPreviewExtractWeight(double value) = 0;
    virtual void setFrontDepthGridInterval(int interval) = 0;
    virtual void setPatternDensityParam(int value) = 0;
};

} // namespace nl
