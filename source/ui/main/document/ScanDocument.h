#pragma once

#include "FrameEntry.h"
#include "MarkerFramework.h"
#include "NaloDocument.h"
#include "OriginEditRecord.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace cv {
class Mat;
} // namespace cv

namespace DIZ {
class ImageInfo;
} // namespace DIZ

namespace nl {
class Scan;
class ScanSubProject;
struct FrameListInfo;
} // namespace nl

class QTemporaryDir;
class QUndoCommand;
class QUndoStack;

// The document of one scan sub-project. It reads no geometry files itself:
// it owns a scan facade of its own, loads the sub-project's cached scan
// results into it and takes from it the preview cache, the fused point
// cloud, the mesh, the textured mesh, the markers and the frames. Fusion,
// texturing and frame edits also run through that facade.
//
// Steps of a scan sub-project: 0 no results, 1 scanned, 2 fused, 3 meshed,
// 4 textured. The stored step only rises (updateStepProperties); only a
// revert lowers it.
class ScanDocument : public NaloDocument
{
    Q_OBJECT

public:
    ScanDocument();
    ~ScanDocument() override;

    // ---- NaloDocument overrides --------------------------------------------
    bool load(std::shared_ptr<nl::ProjectNode> node) override;
    int save() override;
    void releaseEngine() override;
    bool isModified() override;
    bool canTexture() override;
    bool texture(double simplify, int unfoldType, int texType) override;
    float estimateFuseTime(double pointPitch, int fuseType) override;
    float estimateMeshTime(float quality, int count) override;
    // Seconds the texture of the current mesh takes; meshSize is the mesh's
    // vertex count, as the pages hand it. The engine is asked for the texture
    // size that texture() will use.
    float estimateTextureTime(int meshSize) override;
    void abortRegistration() override;
    void abortTexture() override;
    double minFusePointPitch(int fusionChoice) override;
    void setTriMesh(std::shared_ptr<DIZ::TriMesh> mesh) override;
    void meshingLevel(double& level, double& maxLevel) override;
    void pushTriMeshCommand(std::shared_ptr<DIZ::TriMesh> before, std::shared_ptr<DIZ::TriMesh> after, QString text,
                            int stepBefore, int stepAfter, std::string texturePath) override;
    void pushPointCloudCommand(std::shared_ptr<DIZ::PointCloud> before, std::shared_ptr<DIZ::PointCloud> after,
                               QString text, int stepBefore, int stepAfter) override;

    // ---- Data, steps and properties ------------------------------------------
    // Installs the data and records the step (-1 keeps it); emits
    // signalDataChanged for the kind.
    void setPointCloudWithStep(std::shared_ptr<DIZ::PointCloud> cloud, int step);
    void setTriMeshWithStep(std::shared_ptr<DIZ::TriMesh> mesh, int step, std::string texturePath);
    // The same after writing the recorded point pitch and meshing level.
    void setPointCloudWithPitch(std::shared_ptr<DIZ::PointCloud> cloud, double pointPitch, double meshingLevel,
                                int step);
    void setTriMeshWithPitch(std::shared_ptr<DIZ::TriMesh> mesh, double pointPitch, double meshingLevel, int step,
                             std::string texturePath);
    void updateStepProperties(int step);
    std::shared_ptr<nl::ScanSubProject> scanSubProject() const { return m_scanSubProject; }
    std::shared_ptr<DIZ::PointCloud> previewCacheCloud() const;
    bool hasOriginPointCloud() const;
    bool hasFramesCloud() const;
    bool hasPlaybackCloud() const;
    // Rebuilds the frames cloud from every valid frame; signalDataChanged(Frames).
    void updatePreviewCache();
    std::shared_ptr<DIZ::PointCloud> initPreviewCacheData(std::shared_ptr<nl::Scan> scan);
    int scanMode() const;
    int frameCount();
    int fuseProgress() const { return m_fuseProgress.load(); }
    double recommendedPointPitch() const { return m_recommendedPointPitch; }
    void pointPitchLimits(double& recommended, double& minimum);
    // The smallest dot pitch of a fusion of this scan with fuseType (1
    // standard, 2 fine), by the scanning device's model index.
    double smallestFusePitch(int fuseType);
    // The rule behind smallestFusePitch. The fine fusion of model 20 is
    // bounded by the memory the fused volume takes: boxSize holds the three
    // sides of the scan's box (the two largest count), memoryBytes the
    // machine's physical memory (0 when unknown: no bound), recommended the
    // scan's recommended pitch.
    static double smallestFusePitchFor(int modelIndex, int fuseType, const DIZ::Vector3& boxSize, double memoryBytes,
                                       double recommended);
    bool isPointPitchBelowDeviceLimit(double pitch);
    bool isCameraPoseSelected(int frameIndex) const;
    void clearCameraPoseSelection();
    void resetFrameData();
    bool isOriginDirty() const { return m_framesSaved; }
    // The scan's markers as the facade gave them at load (kind = the
    // facade's marker-set flag).
    nl::MarkerFramework markerList() const { return m_markerList; }
    std::shared_ptr<nl::Scan> scan() const { return m_scan; }

    // ---- Fusion, texture and the frames cloud --------------------------------
    // A fusion pushes its "点云融合" command; with isOptimize the new cloud is
    // only installed, and the caller records the optimisation as one command
    // (ScanPointCloudOptimizeCommand).
    bool fusePointCloud(double pointPitch, bool isQuickEdit, int type, float clipMarkRadius,
                        float extractCredibleRatio, int extractPointFrameCount, float extractIsolation,
                        bool isOptimize);
    void pushOriginPointCloudCommand(std::shared_ptr<DIZ::PointCloud> before, std::shared_ptr<DIZ::PointCloud> after,
                                     QString text, std::vector<OriginEditRecord> records);
    // The stack takes the command.
    void pushPointCloudCommandObject(QUndoCommand* command);
    int deleteFramesCloudPoints(std::set<int> indices);
    int cropFramesCloud(std::shared_ptr<DIZ::PointCloud> clipped, std::set<int> removedIndices);
    void applyOriginEdit(std::shared_ptr<DIZ::PointCloud> shown, std::shared_ptr<DIZ::PointCloud> other,
                         const std::vector<OriginEditRecord>& records, bool isRedo);

    // ---- Saving and reverting --------------------------------------------------
    // Writes the textured mesh to path naming textureImageName; a picture
    // from a texturing since load is put beside it under that name (a
    // picture that cannot be written fails the save).
    int saveTextureMesh(QString path, QString textureImageName);
    bool revertToScanned();
    static bool revertNodeToScanned(std::shared_ptr<nl::ProjectNode> node);
    // The scan parameters of a scan sub-project as the scan facade takes
    // them: "param_path" (its folder) and twelve properties by key (an
    // absent property gives an empty text).
    static std::map<std::string, std::string> scanParamMap(const std::shared_ptr<nl::ScanSubProject>& sub);

    // ---- Frames --------------------------------------------------------------
    int frameEditMode() const { return m_frameEditMode; }
    void setFrameEditMode(int mode) { m_frameEditMode = mode; }
    void clearFrameData(bool clearCache);
    QUndoStack* frameUndoStack() const { return m_frameUndoStack; }
    bool isFrameDataModified() const { return m_frameDataModified; }
    void frameListInfos(std::vector<nl::FrameListInfo>& out);
    int validFrameCount();
    void rebuildDisplayStateHash();
    // 6, 7 or 8 by the scan object and the scanning device.
    double meshingLevelLimit();
    std::shared_ptr<DIZ::PointCloud> framesCloud() const;

    // ---- Frame edits: preview in the voxel sets, write-back, reload ----------
    // The scan facade's voxel sets by kind.
    static constexpr int kFrameEditVoxels = 1;
    static constexpr int kOriginVoxels = 2;
    static constexpr int kPlaybackVoxels = 3;
    // Voxel-set kinds: 2 the origin set (extract: the frames cloud), 3 the
    // playback set (extract: the playback cloud).
    // The frame's cloud without the chosen points, into newCloud; the voxel
    // sets (playback first while it runs, then origin) take the new cloud.
    bool removeChosenFramePoints(int frameIndex, const std::set<int>& points,
                                 std::shared_ptr<DIZ::PointCloud>& newCloud);
    bool replaceFrameCloud(int kind, int frameIndex, const FrameEntry& old, std::shared_ptr<DIZ::PointCloud> newCloud);
    // Undo of removeChosenFramePoints.
    bool restoreFramePoints(int frameIndex, std::shared_ptr<DIZ::PointCloud> oldCloud, const DIZ::Matrix4x4& oldPose);
    bool restoreFrameCloud(int kind, int frameIndex, std::shared_ptr<DIZ::PointCloud> oldCloud,
                           const DIZ::Matrix4x4& oldPose);
    // save false: preview removal from the voxel sets; save true: the frames
    // are marked invalid in the scan for good.
    void removeFrames(QList<int> frameIndices, bool save);
    void removeFramesFromVoxels(int kind, QList<int> frameIndices);
    // Undo of a preview removal (save true only logs).
    void resumeFrames(QList<int> frameIndices, bool save);
    void resumeFramesToVoxels(int kind, QList<int> frameIndices);
    // Changes the frames of the multi-frame edit (the frame-edit voxel set).
    void applyMultiFrameChanges(QList<int> added, QList<int> removed);
    // cloud without the points; false for a null cloud or a failed deletion.
    bool deleteCloudPoints(std::shared_ptr<DIZ::PointCloud> cloud, const std::set<int>& points,
                           std::shared_ptr<DIZ::PointCloud>& out);
    // Marks the voxels of the points as kept (flag true) or removed (false);
    // signalDataChanged(Frames).
    void updateFrameIndices(std::shared_ptr<DIZ::PointCloud> cloud, const std::set<int>& points, bool flag);
    // Permanent removal of points from one stored frame.
    bool removeAndSaveFramePoint(int frameIndex, const std::set<int>& points);
    bool removeAndSaveFramePoint(int frameIndex, const std::vector<int>& points);
    bool removeAndSaveFramePointHelper(int frameIndex, const std::vector<int>& points);
    // Write frame edits back to the scan; true when the frames changed and
    // every write succeeded.
    bool saveFrameData();
    bool saveMultiFrameData();
    bool saveOriginPointCloudData();
    // Reloads the scan into the facade and takes its new preview cache.
    void reloadOriginData();

    // ---- Frame-edit modes and the frame undo stack ----------------------------
    // Modes: 0 none, 1 single-frame edit, 2 origin edit (the frames cloud),
    // 3 multi-frame edit, 4 multi-frame edit entered with the single-frame
    // edits kept on the stack.
    void enterFrameEdit();
    void enterOriginPointCloudEdit();
    void enterMultiFrameEdit(bool keepSingleEdits);
    // Releases the frame-edit voxel set, drops the multi-frame cloud and
    // selection; mode 0.
    void exitFrameEdit();
    // Pushes command (the stack takes it) and makes mode the current mode;
    // commands of another mode are dropped first (the frame editors save
    // them before). A null command does nothing.
    void pushFrameCommand(QUndoCommand* command, int mode);
    bool canUndoFrame() const;
    bool canRedoFrame() const;
    void clearFrameUndoStack();
    // Undoes every frame edit and keeps the commands.
    void resetFrameUndoStack();
    // Frees the origin voxel set (rebuilt on next use).
    void releaseFrameEditData();

    // ---- Frame data ----------------------------------------------------------
    // The frame's current entry, from the cache or fetched from the scan (and
    // cached); an entry without a cloud when the scan has no data for it.
    FrameEntry framePointCloud(int frameIndex);
    QList<FrameEntry> framePointClouds(QList<int> frameIndices);
    // An entry with a cloud replaces the cached one; without a cloud the
    // frame leaves the cache.
    void setFrameEntry(int frameIndex, const FrameEntry& entry);
    // The frame as the scan stores it, bypassing the cache.
    bool originalFramePointCloud(int frameIndex, std::shared_ptr<DIZ::PointCloud>& out);
    std::shared_ptr<DIZ::PointCloud> frameCloudHolder() const;
    void setFrameDisplayCloud(std::shared_ptr<DIZ::PointCloud> cloud);
    std::shared_ptr<DIZ::PointCloud> playbackCloud() const;
    // The frames whose points share voxels with the chosen points of the
    // frames cloud.
    void chosenPointFrames(const std::set<int>& pointIndices, std::vector<int>& frameIndices);

    // ---- Playback --------------------------------------------------------------
    void beginFramePlayback();
    void pauseFramePlayback();
    void endFramePlayback();
    // Adds the frame to the playback and refreshes the playback cloud.
    void selectFrame(int frameIndex);

    // ---- Images and markers ----------------------------------------------------
    // The colour image of a registered frame; false for a frame without a
    // display state or without an image.
    bool frameRGB(int frameIndex, cv::Mat& image);
    void frameIndexList(nl::MarkerFramework& out) const;
    bool hasFrameIndexList() const;
    int markerCount() const;

private:
    // Takes frames out of (add false) or puts them back into (add true) the
    // running playback set and the origin set, or one set by kind, and
    // extracts that set's cloud again.
    void changeFramesInVoxels(const QList<int>& frameIndices, bool add);
    void changeFramesInVoxels(int kind, const QList<int>& frameIndices, bool add);
    // Extracts the set of kind (origin or playback) into a new frames or
    // playback cloud.
    void extractVoxelCloud(int kind, bool afterRemoval);
    // Writes the picture of a texturing as a JPEG under a new name into the
    // document's scratch folder (made on first use, removed with the
    // document); the path, or empty when it cannot be written.
    std::string writeScratchTexture(const DIZ::ImageInfo& picture);
    // Side of the texture picture that texturing mesh gives: 8192 for the
    // scanner model that asks for it, else the engine's recommendation.
    int textureJobSize(const std::shared_ptr<DIZ::TriMesh>& mesh) const;
    // Forgets and removes the scratch picture.
    void dropScratchTexture();

    std::shared_ptr<nl::ScanSubProject> m_scanSubProject;
    std::shared_ptr<DIZ::PointCloud> m_previewCacheCloud;
    std::shared_ptr<DIZ::PointCloud> m_framesCloud;
    nl::MarkerFramework m_markerList;
    QUndoStack* m_frameUndoStack = nullptr;
    std::atomic<int> m_fuseProgress{0};
    double m_recommendedPointPitch = 0.0;
    QHash<int, FrameEntry> m_frameCache;
    QHash<int, int> m_framePositions;
    QSet<int> m_multiFramePositions;
    std::shared_ptr<DIZ::PointCloud> m_playbackCloud;
    std::shared_ptr<DIZ::PointCloud> m_multiFrameCloud;
    bool m_framesSaved = false;
    // Set by a frame save whose write to the scan failed; the document's
    // save reports it.
    bool m_frameSaveFailed = false;
    bool m_frameDataModified = false;
    int m_frameEditMode = 0;
    std::shared_ptr<nl::Scan> m_scan;
    // The picture of the last texturing lives outside the project until a
    // save puts it beside the textured mesh's file.
    std::unique_ptr<QTemporaryDir> m_textureScratch;
    std::string m_scratchTexturePath;
    int m_scratchTextureCount = 0;
};
