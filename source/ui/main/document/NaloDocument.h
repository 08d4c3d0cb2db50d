#pragma once

#include "DocumentTypes.h"
#include "FrameDisplayState.h"
#include "HoleInfo.h"
#include "LocalSmoothData.h"
#include "NlResult.h"
#include "Vector3.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace DIZ {
class PointCloud;
class TriMesh;
} // namespace DIZ

namespace nl {
class IModelIOer;
class IPointCloudHandler;
class ITriMeshHandler;
class NaloProject;
class ProjectNode;
} // namespace nl

class LocalSmoothController;
class QUndoCommand;
class QUndoStack;

// The in-memory model of one opened sub-project: its node, point cloud,
// tri-mesh and textured mesh, two undo stacks (point cloud, mesh), the last
// detection result, cached measures of the point cloud and the mesh's hole
// list, and the post-processing handlers through which every edit runs.
// ScanDocument and ModelDocument supply loading, saving, texturing and the
// two whole-object command pushes.
//
// Threads: the document and its undo stacks belong to the GUI thread.
// Editing operations run on a worker behind a modal dialog (one at a time
// per document); a command push from a worker is handed to the GUI thread
// and waited for, so the stacks and the data pointers only change there.
// The data pointers are guarded by a mutex, so that a renderer can copy
// them while a worker reads them.
class NaloDocument : public QObject
{
    Q_OBJECT

public:
    NaloDocument();
    ~NaloDocument() override;

    NaloDocument(const NaloDocument&) = delete;
    NaloDocument& operator=(const NaloDocument&) = delete;

    // ---- Virtual operations -------------------------------------------------
    // Imports a model file as a new sub-project of project. Here: a warning
    // and false.
    virtual bool import(std::shared_ptr<nl::NaloProject> project, QString filePath);
    virtual bool load(std::shared_ptr<nl::ProjectNode> node) = 0;
    // Result code, 0 on success. Here: 0.
    virtual int save();
    virtual void releaseEngine();
    virtual bool isModified();
    // Type 1 point cloud, 2 tri-mesh, 3 textured mesh.
    virtual bool exportModel(ModelDataType type, QString path);
    virtual bool exportPointCloud(QString path);
    virtual bool exportTriMesh(QString path);
    virtual bool exportTextureMesh(QString path, QString& texturePathOut);
    virtual bool canTexture() = 0;
    virtual bool texture(double simplify, int unfoldType, int texType) = 0;
    virtual float estimateFuseTime(double pointPitch, int fuseType);
    virtual float estimateMeshTime(float quality, int count);
    virtual float estimateTextureTime(int size);
    virtual void abortRegistration();
    virtual void abortTexture();
    virtual double minFusePointPitch(int fusionChoice);
    virtual double maxMeshingLevel();
    virtual void updateMeshProperties();
    virtual void setTriMesh(std::shared_ptr<DIZ::TriMesh> mesh) = 0;
    virtual void meshingLevel(double& level, double& maxLevel);
    virtual void meshingPitchForLevel(double level, double& pitch);
    virtual void pushSmoothTriMeshCommand(std::shared_ptr<DIZ::TriMesh> mesh, LocalSmoothData before,
                                          LocalSmoothData after, QString text);
    virtual void pushTriMeshCommand(std::shared_ptr<DIZ::TriMesh> before, std::shared_ptr<DIZ::TriMesh> after,
                                    QString text, int stepBefore, int stepAfter, std::string texturePath) = 0;
    virtual void pushSmoothPointCloudCommand(std::shared_ptr<DIZ::PointCloud> cloud, LocalSmoothData before,
                                             LocalSmoothData after, QString text);
    virtual void pushPointCloudCommand(std::shared_ptr<DIZ::PointCloud> before, std::shared_ptr<DIZ::PointCloud> after,
                                       QString text, int stepBefore, int stepAfter) = 0;

    // ---- Accessors (copies of the shared pointers) -------------------------
    std::shared_ptr<nl::ProjectNode> projectNode() const;
    QString name() const;
    int documentType() const { return m_documentType; }
    std::shared_ptr<DIZ::PointCloud> pointCloud() const;
    std::shared_ptr<DIZ::TriMesh> triMesh() const;
    std::shared_ptr<DIZ::TriMesh> texturedMesh(std::string& texturePath) const;
    bool hasPointCloud() const;
    bool hasTriMesh() const;
    int pointCount() const;
    int vertexCount() const;
    int triangleCount() const;
    QUndoStack* pointCloudUndoStack() const { return m_pointCloudUndoStack; }
    QUndoStack* meshUndoStack() const { return m_meshUndoStack; }
    // Both stacks to index 0 (undoes every edit).
    void resetUndoStacks();
    // The cached point pitch and meshing level a whole-object command
    // records when it is made (not computed: -1 when not known yet), and
    // their write-back when it is undone or redone.
    void recordMeasures(double& pointPitch, double& meshingLevel);
    void restoreMeasures(double pointPitch, double meshingLevel);
    void detectResult(std::set<int>& out) const;
    // Empties the result and emits signalDetectChanged(NoData, -1); 0.
    int clearDetectResult();
    QHash<int, FrameDisplayState> displayStateHash() const;
    void clearSelectedDisplayState();
    bool isColorModel();
    bool isMeshBlank() const;
    int textureProgress() const { return m_textureProgress.load(); }
    static int postProcessProgress();
    static void resetPostProcessProgress();
    // The process-wide texture source: 2 and 3 vertex colours, 0 and 1
    // colour photographs.
    static int processingMode();
    static void setProcessingMode(int mode);
    // 0 -> (0, 0), 1 -> (1, 0), 2 -> (0, 1), 3 -> (1, 1); other modes leave
    // both unchanged.
    static void processingModeFlags(int& unfoldType, int& texType);

    // ---- Point-cloud operations (result codes of nl::NlResult) -------------
    int deletePointCloudIndexes(std::set<int> indices);
    int detectPointCloudIsolation(float isoRate, int neighborCnt, int angle);
    int detectOverlap(double maxOverlapDist);
    int simplifyPointCloud(float ratio, bool geometry);
    int smoothPointCloud(int neighborCount, int iterationCount);
    // Hands the selection to the document's local smoothing worker (made on
    // first use); the finished smooth becomes one undo command. 0 at once.
    int localSmoothPointCloud(int neighborCount, int iterationCount, float lambda, std::set<int> pointIndices);
    double pointPitch();
    void calcPointPitch();
    void calcMeshingLevel();
    int initPointCloudNNQuery(int neighborCount);

    // ---- Tri-mesh operations -------------------------------------------------
    int meshing(float quality, bool needFillHole, float maxHoleAreaRatio);
    int deleteTriMeshIndexes(std::set<int> indices, bool isTriangle);
    int detectHoles();
    int detectTriMeshIsolation(float isolationRate);
    int fillHoles(int fillType, std::set<int> holeIndices);
    int sharpen(float intensity);
    int smoothTriMesh(int type, double positionWeight, int iterationCount);
    int simplifyTriMesh(float factor);
    int crop(std::shared_ptr<DIZ::TriMesh> croppedMesh, std::shared_ptr<DIZ::PointCloud> croppedCloud);
    // Replaces the textured mesh by its cropped part (which must carry the
    // texture coordinates; the texture picture stays) as one undo step of
    // the mesh stack. Only a scan document writes its textured mesh, so
    // other documents refuse (nl::FAILED) rather than lose the edit on save.
    int cropTexturedMesh(std::shared_ptr<DIZ::TriMesh> croppedMesh);
    int localSmoothTriMesh(float positionWeight, int iterationCount, std::set<int> triangleIndices);
    void holes(std::vector<std::vector<int>>& out) const;
    // The mesh whose vertices the holes of the last detection name (the
    // shown mesh, or its repaired copy); the shown mesh while there is no
    // valid detection.
    std::shared_ptr<DIZ::TriMesh> holesMesh() const;
    int initTriMeshNNQuery();
    // Makes the neighbour search of the shown model (ModelData::TriMesh or
    // PointCloud) ready on a worker the document owns: the document waits
    // for it before it goes, and a second call waits for the first.
    void prepareNNQueryInBackground(int modelDataType);

    // ---- Export and save ---------------------------------------------------
    // type: 1 point cloud, 2 mesh, 3 textured mesh.
    static bool exportModelFromDisk(std::shared_ptr<nl::ProjectNode> node, int type, QString path);
    static bool exportTextureMeshFromDisk(std::shared_ptr<nl::ProjectNode> node, QString path,
                                          QString& texturePathOut);
    // Writes a copy whose bottom centre lies at the origin when asked; the
    // given object is never moved.
    static int exportPointCloudFile(std::shared_ptr<nl::IModelIOer> ioer, std::shared_ptr<DIZ::PointCloud> cloud,
                                    QString path, int format, bool moveToOrigin);
    static int exportTriMeshFile(std::shared_ptr<nl::IModelIOer> ioer, std::shared_ptr<DIZ::TriMesh> mesh,
                                 QString path, int format, QString textureReference, bool moveToOrigin);
    // nl::ModelFileSuffix of the path's suffix (case ignored); 0 for any
    // other suffix or an empty path.
    static int suffixToFormat(QString path);
    int saveTriMesh(QString path, QString texturePath);
    int savePointCloud(QString path);
    bool saveScreenCapture(QString imagePath);

signals:
    void signalLoadFinished();
    void signalDataChanged(ModelDataType type);
    void signalDataChangedByIndexs(ModelDataType type, std::vector<int> indices);
    void signalDataChangedByIndexs(ModelDataType type);
    void signalDetectChanged(ModelDataType type, DetectType detect);

protected:
    friend class SmoothPointCloudCommand;
    friend class SmoothTriMeshCommand;
    friend class LocalSmoothWork;
    friend class TexturedMeshCropCommand;

    // Whether exports keep the data's own coordinates: only a global-marker
    // scan (scan mode "2") does; everything else is written with its bottom
    // centre at the origin.
    bool exportKeepsCoordinates() const;

    // Pushes command on stack on the document's (GUI) thread; from another
    // thread the push is queued there and waited for. The stack takes the
    // command and runs its first redo.
    void pushCommand(QUndoStack* stack, QUndoCommand* command);
    // Runs fn on the document's thread and waits for it.
    void runOnDocumentThread(const std::function<void()>& fn);

    // Data setters for the derived documents and the commands (no signal).
    void setNode(std::shared_ptr<nl::ProjectNode> node);
    void storePointCloud(std::shared_ptr<DIZ::PointCloud> cloud);
    void storeTriMesh(std::shared_ptr<DIZ::TriMesh> mesh);
    void storeTextureMesh(std::shared_ptr<DIZ::TriMesh> mesh, std::string texturePath);
    // The hole list no longer fits the mesh (its vertices moved in place).
    void forgetHoles();
    // The textured mesh replaced, its picture kept, and announced.
    void replaceTexturedMesh(std::shared_ptr<DIZ::TriMesh> mesh);
    void setDocumentType(int type) { m_documentType = type; }
    // A property of node as text; empty when there is no node or it does
    // not answer the id.
    static std::string propertyText(const std::shared_ptr<nl::ProjectNode>& node, int id);
    // A property that reads as a whole integer; false otherwise (no node, no
    // property, empty or other text).
    static bool intProperty(const std::shared_ptr<nl::ProjectNode>& node, int id, int& value);
    // The step recorded with a whole-object edit: -1 for a model document,
    // the scan step for a scan document.
    int editStep();
    // Pushes a whole-object edit of the point cloud or mesh with the step
    // rule of the document type (a document of type 2 pushes nothing).
    void pushPointCloudEdit(std::shared_ptr<DIZ::PointCloud> after, const QString& text);
    void pushTriMeshEdit(std::shared_ptr<DIZ::TriMesh> after, const QString& text);
    // A handler's answer to an edit: success without an output object is a
    // failure (nothing would be pushed in its place).
    template <class T>
    static int editResult(int code, const std::shared_ptr<T>& out)
    {
        return code == nl::SUCCESS && !out ? nl::FAILED : code;
    }
    // Keeps a detection's result and announces it.
    void setDetectResult(std::set<int> found, ModelDataType type, DetectType detect);

    std::shared_ptr<nl::ProjectNode> m_node;
    QUndoStack* m_pointCloudUndoStack = nullptr;
    QUndoStack* m_meshUndoStack = nullptr;
    std::shared_ptr<DIZ::PointCloud> m_pointCloud;
    std::shared_ptr<DIZ::TriMesh> m_triMesh;
    int m_documentType = 2; // 0 scan, 1 model, 2 none
    std::set<int> m_detectResult;
    std::shared_ptr<nl::IPointCloudHandler> m_pointCloudHandler;
    std::shared_ptr<nl::ITriMeshHandler> m_triMeshHandler;
    HoleInfo m_holeInfo;
    DIZ::Vector3 m_boundingBoxMin;
    DIZ::Vector3 m_boundingBoxMax;
    std::shared_ptr<DIZ::TriMesh> m_textureMesh;
    std::string m_texturePath;
    std::atomic<int> m_textureProgress{0};
    QHash<int, FrameDisplayState> m_displayStateHash;
    LocalSmoothController* m_localSmoothController = nullptr;
    std::thread m_nnPrepare; // prepareNNQueryInBackground
    // Guards m_node, m_pointCloud, m_triMesh, m_textureMesh, m_texturePath
    // and m_detectResult.
    mutable std::mutex m_dataMutex;
};
