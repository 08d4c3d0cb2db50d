/*
 * Holds one sub-project's shared data and turns finished edits into undo steps. An edit arrives as
 * a new cloud or mesh; the push helpers pair it with the current object and a step, and the
 * derived class's push method takes over. Local smoothing commands are made here and go through
 * pushCommand, which runs the push on the document's thread. Readers copy the shared pointers
 * under m_dataMutex and then work without the lock, while the store methods replace them under it.
 * The meshing level is computed on first demand, and undo commands can write a recorded one back.
 */
#include "NaloDocument.h"

#include "SmoothPointCloudCommand.h"
#include "SmoothTriMeshCommand.h"

#include "LocalSmoothController.h"

#include "IPointCloudHandler.h"
#include "ITriMeshHandler.h"
#include "LogRecord.h"
#include "PointCloud.h"
#include "PostProcessProgress.h"
#include "ProjectNode.h"
#include "ProjectPropertyId.h"
#include "ScanSubProject.h"
#include "TriMesh.h"
#include "UtilModel.h"

#include <QDebug>
#include <QMetaObject>
#include <QMetaType>
#include <QThread>
#include <QUndoCommand>
#include <QUndoStack>

#include <utility>

namespace {

// The texture source chosen on the texture page, shared by every document.
std::atomic<int> g_processingMode{0};

} // namespace

NaloDocument::NaloDocument()
    : QObject(nullptr)
{
    // Qt copies the arguments of a queued signal by their registered type, so the detection and
    // index signals need these to reach receivers on another thread.
    qRegisterMetaType<ModelDataType>("ModelDataType");
    qRegisterMetaType<DetectType>("DetectType");
    qRegisterMetaType<LocalSmoothData>("LocalSmoothData");
    qRegisterMetaType<std::vector<int>>("std::vector<int>");
    m_pointCloudUndoStack = new QUndoStack();
    m_meshUndoStack = new QUndoStack();
    m_pointCloudHandler = nl::createPointCloudHandler();
    m_triMeshHandler = nl::createTriMeshHandler();
}

NaloDocument::~NaloDocument()
{
    // The worker uses this document, and destroying a std::thread that is still joinable ends the
    // program, so it is joined before anything is torn down.
    if (m_nnPrepare.joinable()) {
        m_nnPrepare.join();
    }
    // Stops and joins the local smoothing worker while the handlers and the
    // stacks still exist.
    delete m_localSmoothController;
    m_localSmoothController = nullptr;
    // The stacks were made without a parent, so they are deleted by hand; each takes its commands
    // with it.
    delete m_pointCloudUndoStack;
    m_pointCloudUndoStack = nullptr;
    delete m_meshUndoStack;
    m_meshUndoStack = nullptr;
    qDebug() << "~NaloDocument end";
}

void NaloDocument::prepareNNQueryInBackground(int modelDataType)
{
    // Assigning to a joinable std::thread ends the program, and a finished thread stays joinable
    // until joined. The caller therefore blocks here while an earlier preparation is still
    // running.
    if (m_nnPrepare.joinable()) {
        m_nnPrepare.join();
    }
    m_nnPrepare = std::thread([this, modelDataType] {
        if (modelDataType == ModelData::TriMesh) {
            initTriMeshNNQuery();
        } else if (modelDataType == ModelData::PointCloud) {
            initPointCloudNNQuery(20);
        }
    });
}

// ---- Virtual operations with a base behaviour ------------------------------

bool NaloDocument::import(std::shared_ptr<nl::NaloProject> /*project*/, QString /*filePath*/)
{
    NL_WARN << "unsupport load from file.";
    return false;
}

int NaloDocument::save()
{
    return 0;
}

void NaloDocument::releaseEngine()
{
}

bool NaloDocument::isModified()
{
    return true;
}

float NaloDocument::estimateFuseTime(double /*pointPitch*/, int /*fuseType*/)
{
    return 0.0f;
}

float NaloDocument::estimateMeshTime(float /*quality*/, int /*count*/)
{
    return 0.0f;
}

float NaloDocument::estimateTextureTime(int /*size*/)
{
    return 0.0f;
}

void NaloDocument::abortRegistration()
{
}

void NaloDocument::abortTexture()
{
}

double NaloDocument::minFusePointPitch(int /*fusionChoice*/)
{
    return 0.0;
}

double NaloDocument::maxMeshingLevel()
{
    double level = 0.0;
    double maxLevel = 0.0;
    // This can set off the whole level computation although only maxLevel is used afterwards. With
    // the base meshingLevel the result is 8.0, or 7.0 for the two model indexes below.
    meshingLevel(level, maxLevel);
    std::string serial;
    const std::shared_ptr<nl::ProjectNode> node = projectNode();
    if (node) {
        node->getProperty(nl::PropertyId::ScannerSn, serial);
    }
    const int modelIndex = util::modelIndexFromSerial(serial);
    if (modelIndex == 20 || modelIndex == 22) {
        return 7.0;
    }
    return maxLevel;
}

void NaloDocument::updateMeshProperties()
{
    const std::shared_ptr<nl::ProjectNode> node = projectNode();
    const std::shared_ptr<DIZ::TriMesh> mesh = triMesh();
    if (!node || !mesh) {
        return;
    }
    const std::string triangles = std::to_string(mesh->GetTriangleCount());
    const std::string vertices = std::to_string(mesh->GetVertexCount());
    // Nodes of types other than 2 and 3 are left untouched.
    if (node->type() == 2) {
        node->setProperty(nl::PropertyId::FaceCount, triangles);
        node->setProperty(nl::PropertyId::VertexCount, vertices);
        int color = 0;
        // A colour property that is absent or no integer counts as no colour, which selects the
        // plain file name.
        const bool hasColor = intProperty(node, nl::PropertyId::ColorType, color) && color != 0;
        node->setProperty(nl::PropertyId::MeshFile, hasColor ? "fuse_mesh_rgb.ply" : "fuse_mesh.ply");
        int step = 0;
        // The step is only ever raised: 1 becomes 3, while 3 or 5 stays. A step that cannot be
        // read is not written either.
        if (intProperty(node, nl::PropertyId::ScanStep, step) && step < 3) {
            node->setProperty(nl::PropertyId::ScanStep, "3");
        }
    } else if (node->type() == 3) {
        node->setProperty(nl::PropertyId::MeshFile, "model_mesh.ply");
        node->setProperty(nl::PropertyId::FaceCount, triangles);
        node->setProperty(nl::PropertyId::VertexCount, vertices);
        node->setProperty(nl::PropertyId::ModelType, "1");
    }
}

void NaloDocument::meshingLevel(double& level, double& maxLevel)
{
    maxLevel = 8.0;
    // Written as a negated test so that -1, 0 and NaN all lead to a computation.
    if (!(m_holeInfo.meshingLevel > 0.0)) {
        calcMeshingLevel();
    }
    level = m_holeInfo.meshingLevel;
}

void NaloDocument::meshingPitchForLevel(double level, double& pitch)
{
    // Levels under 0.1 mean no pitch: 0.05 gives 0.0 without asking the handler.
    if (level < 0.1) {
        pitch = 0.0;
        return;
    }
    // Equal corners count as a box not yet measured, so calcPointPitch runs before the corners go
    // to the handler.
    if (m_boundingBoxMin == m_boundingBoxMax) {
        calcPointPitch();
    }
    m_pointCloudHandler->meshingPitchForLevel(level, m_boundingBoxMin, m_boundingBoxMax, pitch);
}

void NaloDocument::pushSmoothTriMeshCommand(std::shared_ptr<DIZ::TriMesh> mesh, LocalSmoothData before,
                                            LocalSmoothData after, QString text)
{
    NL_DEBUG << "add Command --- trimesh";
    auto* command = new SmoothTriMeshCommand(this, std::move(mesh), before, after);
    // The text must be set before the push: from then on the stack owns the command and may delete
    // it after merging it into the previous one.
    command->setText(text);
    pushCommand(m_meshUndoStack, command);
}

void NaloDocument::pushSmoothPointCloudCommand(std::shared_ptr<DIZ::PointCloud> cloud, LocalSmoothData before,
                                               LocalSmoothData after, QString text)
{
    NL_DEBUG << "add scan doument Command --- pointcloud";
    auto* command = new SmoothPointCloudCommand(this, std::move(cloud), before, after);
    command->setText(text);
    pushCommand(m_pointCloudUndoStack, command);
}

// ---- Accessors ---------------------------------------------------------------

std::shared_ptr<nl::ProjectNode> NaloDocument::projectNode() const
{
    // The lock covers just the pointer copy. The copy keeps the object alive if another thread
    // replaces the member, but it does not guard the object's contents.
    std::lock_guard<std::mutex> lock(m_dataMutex);
    return m_node;
}

QString NaloDocument::name() const
{
    const std::shared_ptr<nl::ProjectNode> node = projectNode();
    return node ? QString::fromStdString(node->name()) : QString();
}

std::shared_ptr<DIZ::PointCloud> NaloDocument::pointCloud() const
{
    std::lock_guard<std::mutex> lock(m_dataMutex);
    return m_pointCloud;
}

std::shared_ptr<DIZ::TriMesh> NaloDocument::triMesh() const
{
    std::lock_guard<std::mutex> lock(m_dataMutex);
    return m_triMesh;
}

std::shared_ptr<DIZ::TriMesh> NaloDocument::texturedMesh(std::string& texturePath) const
{
    // Path and mesh are read under one lock, as storeTextureMesh writes them, so a caller never
    // gets the path of one texture with the mesh of another.
    std::lock_guard<std::mutex> lock(m_dataMutex);
    texturePath = m_texturePath;
    return m_textureMesh;
}

bool NaloDocument::hasPointCloud() const
{
    return pointCloud() != nullptr;
}

bool NaloDocument::hasTriMesh() const
{
    return triMesh() != nullptr;
}

int NaloDocument::pointCount() const
{
    // One local copy serves both the null test and the count, so a replacement in between cannot
    // matter.
    const std::shared_ptr<DIZ::PointCloud> cloud = pointCloud();
    return cloud ? cloud->GetPointCount() : 0;
}

int NaloDocument::vertexCount() const
{
    const std::shared_ptr<DIZ::TriMesh> mesh = triMesh();
    return mesh ? mesh->GetVertexCount() : 0;
}

int NaloDocument::triangleCount() const
{
    const std::shared_ptr<DIZ::TriMesh> mesh = triMesh();
    return mesh ? mesh->GetTriangleCount() : 0;
}

void NaloDocument::resetUndoStacks()
{
    runOnDocumentThread([this] {
        // setIndex(0) undoes the commands one by one from the newest and leaves them on the stack
        // for redo. The point cloud edits are undone before the mesh edits.
        m_pointCloudUndoStack->setIndex(0);
        m_meshUndoStack->setIndex(0);
    });
}

void NaloDocument::recordMeasures(double& pointPitch, double& meshingLevel)
{
    // The cache as it stands: an edit command must not wait for a measure
    // nobody asked for yet (seconds on a cloud of millions of points); one
    // not computed stays so and is computed on the first query after undo
    // or redo.
    pointPitch = m_holeInfo.pointPitch;
    meshingLevel = m_holeInfo.meshingLevel;
}

void NaloDocument::restoreMeasures(double pointPitch, double meshingLevel)
{
    // Writing back -1 is valid: the next meshingLevel call then computes the level again.
    m_holeInfo.pointPitch = pointPitch;
    m_holeInfo.meshingLevel = meshingLevel;
}

void NaloDocument::detectResult(std::set<int>& out) const
{
    std::lock_guard<std::mutex> lock(m_dataMutex);
    out = m_detectResult;
}

int NaloDocument::clearDetectResult()
{
    {
        // The inner scope frees the mutex before the signal goes out. A directly connected slot
        // may call detectResult, which would deadlock on this non-recursive mutex.
        std::lock_guard<std::mutex> lock(m_dataMutex);
        m_detectResult.clear();
    }
    emit signalDetectChanged(ModelData::NoData, static_cast<DetectType>(-1));
    return 0;
}

QHash<int, FrameDisplayState> NaloDocument::displayStateHash() const
{
    return m_displayStateHash;
}

void NaloDocument::clearSelectedDisplayState()
{
    // Stops at the first selected entry, so it counts on at most one frame being selected.
    for (auto it = m_displayStateHash.begin(); it != m_displayStateHash.end(); ++it) {
        if (it.value().selected) {
            it.value().selected = false;
            return;
        }
    }
}

bool NaloDocument::isColorModel()
{
    const std::shared_ptr<nl::ProjectNode> node = projectNode();
    int value = 0;
    // The two document types keep their colour flag under different properties. A non-zero integer
    // means colour; a missing or unreadable value means none.
    if (m_documentType == 0) {
        return intProperty(node, nl::PropertyId::ColorType, value) && value != 0;
    }
    if (m_documentType == 1) {
        return intProperty(node, nl::PropertyId::ModelColorType, value) && value != 0;
    }
    NL_WARN << "not support document tpye";
    return false;
}

bool NaloDocument::isMeshBlank() const
{
    // Blank means that no examined vertex lies off the origin, so a missing mesh or one without
    // vertices is blank too.
    const std::shared_ptr<DIZ::TriMesh> mesh = triMesh();
    if (!mesh) {
        return true;
    }
    const int vertexCount = mesh->GetVertexCount();
    bool nonZeroTexcoord = false;
    if (mesh->HasVertexTexCoord()) {
        for (int v = 0; v < vertexCount; ++v) {
            if (mesh->GetVertexTexcoord(v).LengthSquared() > 0.0) {
                nonZeroTexcoord = true;
                break;
            }
        }
    }
    // Decides which vertices count. Without triangle texture coordinates, or with a non-zero
    // vertex one, all vertices are examined; otherwise only those that triangles use. In the
    // second case a loose vertex at (0, 0, 1) leaves the mesh blank, but the same vertex in a
    // triangle does not.
    if (!mesh->HasTriangleTexCoord() || nonZeroTexcoord) {
        for (int v = 0; v < vertexCount; ++v) {
            if (mesh->GetVertexCoord(v).LengthSquared() > 0.0) {
                return false;
            }
        }
        return true;
    }
    const int triangleCount = mesh->GetTriangleCount();
    for (int t = 0; t < triangleCount; ++t) {
        int ids[3];
        mesh->GetTriangleVertexIds(t, ids);
        for (int id : ids) {
            // Ids outside the vertex range are skipped rather than read.
            if (id >= 0 && id < vertexCount && mesh->GetVertexCoord(id).LengthSquared() > 0.0) {
                return false;
            }
        }
    }
    return true;
}

int NaloDocument::postProcessProgress()
{
    return static_cast<int>(nl::postProcessProgress());
}

void NaloDocument::resetPostProcessProgress()
{
    nl::resetPostProcessProgress();
}

int NaloDocument::processingMode()
{
    return g_processingMode.load();
}

void NaloDocument::setProcessingMode(int mode)
{
    g_processingMode.store(mode);
}

void NaloDocument::processingModeFlags(int& unfoldType, int& texType)
{
    // For modes 0 to 3 unfoldType is the low bit and texType the high bit, so mode 2 gives 0 and
    // 1. Callers should initialise both, since another mode writes neither.
    switch (g_processingMode.load()) {
    case 0: unfoldType = 0; texType = 0; break;
    case 1: unfoldType = 1; texType = 0; break;
    case 2: unfoldType = 0; texType = 1; break;
    case 3: unfoldType = 1; texType = 1; break;
    default: break;
    }
}

// ---- Protected helpers -------------------------------------------------------

void NaloDocument::pushCommand(QUndoStack* stack, QUndoCommand* command)
{
    // The command is taken over even when it cannot be pushed, so callers must not touch or delete
    // it afterwards.
    if (!stack || !command) {
        delete command;
        return;
    }
    // A blocking queued call to the caller's own thread would deadlock, hence the direct push.
    if (QThread::currentThread() == thread()) {
        stack->push(command);
        return;
    }
    // The worker resumes only after the first redo has run. The document's thread must be
    // processing events and not waiting for this worker, and the caller must not hold m_dataMutex,
    // or a redo that stores data would hang.
    QMetaObject::invokeMethod(this, [stack, command] { stack->push(command); }, Qt::BlockingQueuedConnection);
}

void NaloDocument::runOnDocumentThread(const std::function<void()>& fn)
{
    if (!fn) {
        return;
    }
    if (QThread::currentThread() == thread()) {
        fn();
        return;
    }
    // Capturing fn by reference is sound because the call returns only after fn has finished.
    QMetaObject::invokeMethod(this, [&fn] { fn(); }, Qt::BlockingQueuedConnection);
}

void NaloDocument::setNode(std::shared_ptr<nl::ProjectNode> node)
{
    std::lock_guard<std::mutex> lock(m_dataMutex);
    m_node = std::move(node);
}

void NaloDocument::storePointCloud(std::shared_ptr<DIZ::PointCloud> cloud)
{
    std::lock_guard<std::mutex> lock(m_dataMutex);
    m_pointCloud = std::move(cloud);
}

void NaloDocument::storeTriMesh(std::shared_ptr<DIZ::TriMesh> mesh)
{
    std::lock_guard<std::mutex> lock(m_dataMutex);
    // Must be compared before the move below empties mesh. Storing the same pointer again keeps
    // the hole list, so vertices moved in place need forgetHoles.
    if (mesh != m_triMesh) {
        // The hole list names vertices of the mesh it was found on.
        m_holeInfo.holesDirty = true;
        m_holeInfo.mesh.reset();
    }
    m_triMesh = std::move(mesh);
}

void NaloDocument::storeTextureMesh(std::shared_ptr<DIZ::TriMesh> mesh, std::string texturePath)
{
    std::lock_guard<std::mutex> lock(m_dataMutex);
    m_textureMesh = std::move(mesh);
    m_texturePath = std::move(texturePath);
}

std::string NaloDocument::propertyText(const std::shared_ptr<nl::ProjectNode>& node, int id)
{
    std::string value;
    // A result other than 0 is a failure; clearing drops whatever the call may have written.
    if (!node || node->getProperty(id, value) != 0) {
        value.clear();
    }
    return value;
}

bool NaloDocument::intProperty(const std::shared_ptr<nl::ProjectNode>& node, int id, int& value)
{
    bool ok = false;
    // " 3 " reads as 3, while "3.5", empty text or a number too large for int fails. On failure
    // value keeps what the caller put in it.
    const int v = QString::fromStdString(propertyText(node, id)).trimmed().toInt(&ok);
    if (ok) {
        value = v;
    }
    return ok;
}

int NaloDocument::editStep()
{
    if (m_documentType == 0) {
        auto scan = std::dynamic_pointer_cast<nl::ScanSubProject>(projectNode());
        // A scan document whose node is missing or is no ScanSubProject records step 0.
        return scan ? scan->scanStep() : 0;
    }
    return -1;
}

void NaloDocument::setDetectResult(std::set<int> found, ModelDataType type, DetectType detect)
{
    {
        std::lock_guard<std::mutex> lock(m_dataMutex);
        // Stored before the signal, so a slot that calls detectResult already sees the new set.
        m_detectResult = std::move(found);
    }
    emit signalDetectChanged(type, detect);
}

void NaloDocument::pushPointCloudEdit(std::shared_ptr<DIZ::PointCloud> after, const QString& text)
{
    if (m_documentType == 1) {
        // The current cloud becomes the before state, so after must be a separate object: a cloud
        // edited in place would leave undo nothing to return to.
        pushPointCloudCommand(pointCloud(), std::move(after), text, -1, -1);
    } else if (m_documentType == 0) {
        const int step = editStep();
        pushPointCloudCommand(pointCloud(), std::move(after), text, step, step);
    }
}

void NaloDocument::pushTriMeshEdit(std::shared_ptr<DIZ::TriMesh> after, const QString& text)
{
    if (m_documentType == 1) {
        pushTriMeshCommand(triMesh(), std::move(after), text, -1, -1, std::string());
    } else if (m_documentType == 0) {
        // The same step goes in as before and after, since a whole-object edit does not move the
        // scan to another step.
        const int step = editStep();
        pushTriMeshCommand(triMesh(), std::move(after), text, step, step, std::string());
    }
}
