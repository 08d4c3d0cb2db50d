// Tri-mesh edits: meshing, deletion, holes, isolation, sharpening,
// smoothing, simplification and cropping.
#include "NaloDocument.h"

#include "IPointCloudHandler.h"
#include "ITriMeshHandler.h"
#include "LogRecord.h"
#include "PointCloud.h"
#include "ProjectNode.h"
#include "ProjectPropertyId.h"
#include "ProjectPropertyText.h"
#include "TriMesh.h"

#include <QElapsedTimer>
#include <QUndoCommand>
#include <utility>

// A crop of the textured mesh: the two meshes swap, the texture picture
// stays the document's.
class TexturedMeshCropCommand : public QUndoCommand
{
public:
    // Keeps both meshes alive for as long as the command exists, so undo and redo swap pointers
    // and compute nothing. The document is held as a plain pointer and has to outlive the command.
    TexturedMeshCropCommand(NaloDocument* document, std::shared_ptr<DIZ::TriMesh> before,
                            std::shared_ptr<DIZ::TriMesh> after)
        : m_document(document), m_before(std::move(before)), m_after(std::move(after))
    {
    }

    // QUndoStack calls redo() when a command is pushed, so the crop takes effect there and the
    // creator of the command must not install the mesh itself.
    void redo() override { m_document->replaceTexturedMesh(m_after); }
    void undo() override { m_document->replaceTexturedMesh(m_before); }

private:
    NaloDocument* m_document;
    std::shared_ptr<DIZ::TriMesh> m_before;
    std::shared_ptr<DIZ::TriMesh> m_after;
};

// Builds a mesh from the current cloud and pushes it over the present mesh, which becomes the
// state that undo gives back. The cloud is not changed. The quality is recorded on the project
// node only once a mesh exists, so a failed run does not alter the property.
int NaloDocument::meshing(float quality, bool needFillHole, float maxHoleAreaRatio)
{
    const std::shared_ptr<DIZ::PointCloud> cloud = pointCloud();
    // The count is logged with a null check because this line comes before the test that rejects a
    // missing cloud.
    NL_INFO << "[post process] triMesh meshing begin, quality: " << quality
            << ", needFillHole: " << (needFillHole ? "true" : "false") << ", maxHoleAreaRatio: " << maxHoleAreaRatio
            << ", pcCnt: " << (cloud ? cloud->GetPointCount() : 0);
    QElapsedTimer timer;
    timer.start();
    std::shared_ptr<DIZ::TriMesh> out;
    int code = nl::FAILED;
    if (cloud) {
        nl::MeshingParam param;
        param.quality = quality;
        param.needFillHole = needFillHole;
        param.maxHoleAreaRatio = maxHoleAreaRatio;
        code = m_pointCloudHandler->reconstructMesh(cloud, param, out);
        // A mesh without triangles is no result: the old mesh stays.
        if (code == nl::SUCCESS && (!out || out->GetTriangleCount() == 0)) {
            code = nl::FAILED;
        }
    }
    if (code == nl::SUCCESS) {
        const std::shared_ptr<nl::ProjectNode> node = projectNode();
        if (node) {
            node->setProperty(nl::PropertyId::MeshQuality, nl::propertytext::fromFloat(quality));
        }
        const QString undoText = QObject::tr("构网");
        // The command also carries a step before and after: a type 0 document goes from its
        // current edit step to 3, while a type 1 document passes -1 for both.
        if (m_documentType == 1) {
            pushTriMeshCommand(triMesh(), out, undoText, -1, -1, std::string());
        } else if (m_documentType == 0) {
            pushTriMeshCommand(triMesh(), out, undoText, editStep(), 3, std::string());
        }
        // Measures the cloud afresh whether or not a pitch is cached, which also renews the
        // bounding box.
        calcPointPitch();
        calcMeshingLevel();
    }
    NL_INFO << "[post process] triMesh meshing end, duration: " << timer.elapsed() << ", result: " << code;
    return code;
}

// The index set means triangles or vertices depending on isTriangle; the numbers alone do not show
// which, so a wrong flag deletes other parts of the mesh. The handler writes the reduced mesh to
// out, and only a successful result is pushed as an undo step.
int NaloDocument::deleteTriMeshIndexes(std::set<int> indices, bool isTriangle)
{
    NL_INFO << "[post process] triMesh delete indexes begin, isTriangle: " << (isTriangle ? "true" : "false")
            << ", index count: " << static_cast<int>(indices.size());
    QElapsedTimer timer;
    timer.start();
    const std::shared_ptr<DIZ::TriMesh> mesh = triMesh();
    std::shared_ptr<DIZ::TriMesh> out;
    const int code = editResult(isTriangle ? m_triMeshHandler->deleteTriangles(mesh, indices, out)
                                           : m_triMeshHandler->deleteVertices(mesh, indices, out),
                                out);
    NL_INFO << "[post process] triMesh delete indexes end, duration: " << timer.elapsed() << ", result: " << code;
    if (code == nl::SUCCESS) {
        pushTriMeshEdit(std::move(out), QObject::tr("删除所选择元素"));
    }
    return code;
}

namespace {

// Whether a copy still has the vertices and triangles of the mesh it was
// copied from (a manifold repair only appends vertices and removes, reorders
// or turns triangles).
bool sameTopology(const DIZ::TriMesh& a, const DIZ::TriMesh& b)
{
    // The counts are compared first, as the cheap test that settles most differences. The triangle
    // lists are compared by content and in order, so a mere reordering counts as a change.
    return a.GetVertexCount() == b.GetVertexCount() && *a.GetTriangleList() == *b.GetTriangleList();
}

} // namespace

// Finds the boundary loops and caches them with the mesh whose vertices they name. The mutex is
// held only to read and to store the cache, not during the search, so the shown mesh may change in
// between; the check at the end deals with that.
int NaloDocument::detectHoles()
{
    NL_INFO << "[post process] triMesh detect holes begin";
    QElapsedTimer timer;
    timer.start();
    const std::shared_ptr<DIZ::TriMesh> current = triMesh();
    std::shared_ptr<DIZ::TriMesh> target;
    bool repairFirst = true;
    {
        std::lock_guard<std::mutex> lock(m_dataMutex);
        // A valid cached mesh has been through the repair already, so the search runs on it
        // directly and its vertex numbers stay the same as in the last search.
        if (!m_holeInfo.holesDirty && m_holeInfo.mesh) {
            target = m_holeInfo.mesh;
            repairFirst = false;
        }
    }
    if (!target && current) {
        // The manifold repair before the search changes the mesh it runs on.
        // It runs on a copy: the shown mesh is also the one the undo steps
        // give back, so it must stay exactly as it is.
        target = std::make_shared<DIZ::TriMesh>(*current);
    }
    std::vector<std::vector<int>> holes;
    const int code = m_triMeshHandler->detectHoles(target, holes, repairFirst);
    // current is tested before target is used: with repairFirst set, target was copied from
    // current, so it is not null when current is not.
    if (code == nl::SUCCESS && repairFirst && current && sameTopology(*target, *current)) {
        target = current; // nothing needed repair: no second copy is kept
    }
    {
        std::lock_guard<std::mutex> lock(m_dataMutex);
        // The list is replaced even when the search failed. Only the block below ties it to a mesh
        // and marks it valid.
        m_holeInfo.holes = std::move(holes);
        // A mesh installed meanwhile makes the result stale at once.
        if (code == nl::SUCCESS && m_triMesh == current) {
            m_holeInfo.mesh = target;
            m_holeInfo.holesDirty = false;
        }
    }
    NL_INFO << "[post process] triMesh detect holes end, duration: " << timer.elapsed() << ", result: " << code;
    return code;
}

// The mesh to use together with the hole list. It differs from triMesh() when the search had to
// repair its copy, because the repair may append vertices that the shown mesh does not have.
std::shared_ptr<DIZ::TriMesh> NaloDocument::holesMesh() const
{
    {
        std::lock_guard<std::mutex> lock(m_dataMutex);
        if (!m_holeInfo.holesDirty && m_holeInfo.mesh) {
            return m_holeInfo.mesh;
        }
    }
    return triMesh();
}

// Flag and mesh change under one lock, so a reader such as holesMesh never sees a valid flag with
// the mesh gone. Dropping the pointer also frees a repaired copy that nothing else holds.
void NaloDocument::forgetHoles()
{
    std::lock_guard<std::mutex> lock(m_dataMutex);
    m_holeInfo.holesDirty = true;
    m_holeInfo.mesh.reset();
}

int NaloDocument::detectTriMeshIsolation(float isolationRate)
{
    NL_INFO << "[post process] triMesh detect isolated begin, isolationRate: " << isolationRate;
    QElapsedTimer timer;
    timer.start();
    std::set<int> found;
    // The mesh is only read. The result goes to the same place as the cloud detections, so its tag
    // has to say TriMesh for the indices to be taken as those of the mesh.
    const int code = m_triMeshHandler->detectIsolation(triMesh(), isolationRate, found);
    NL_INFO << "[post process] triMesh detect isolated end, duration: " << timer.elapsed() << ", result: " << code;
    if (code == nl::SUCCESS) {
        setDetectResult(std::move(found), ModelData::TriMesh, Detect::Isolation);
    }
    return code;
}

int NaloDocument::fillHoles(int fillType, std::set<int> holeIndices)
{
    std::vector<std::vector<int>> selection;
    {
        // The lock has to end before holesMesh() is called further down: it takes the same
        // std::mutex, which cannot be locked twice by one thread.
        std::lock_guard<std::mutex> lock(m_dataMutex);
        for (int index : holeIndices) {
            // Indices outside the list are skipped without an error. With three holes, the set
            // {-1, 1, 3} selects only hole 1.
            if (index >= 0 && static_cast<std::size_t>(index) < m_holeInfo.holes.size()) {
                selection.push_back(m_holeInfo.holes[static_cast<std::size_t>(index)]);
            }
        }
    }
    NL_INFO << "[post process] triMesh fill holes begin";
    QElapsedTimer timer;
    timer.start();
    // The holes name vertices of the mesh they were found on, which is the
    // fill's input; the command replaces the shown mesh, untouched, by the
    // filled copy.
    std::shared_ptr<DIZ::TriMesh> out;
    // The filled mesh derives from the repaired copy when there is one, so the pushed result may
    // contain the repair as well as the filling.
    const int code = editResult(m_triMeshHandler->fillHoles(holesMesh(), fillType, selection, out), out);
    NL_INFO << "[post process] triMesh fill holes end, duration: " << timer.elapsed() << ", result: " << code;
    if (code == nl::SUCCESS) {
        pushTriMeshEdit(std::move(out), QObject::tr("手动补洞"));
    }
    return code;
}

int NaloDocument::sharpen(float intensity)
{
    NL_INFO << "[post process] triMesh sharp begin, intensity: " << intensity;
    QElapsedTimer timer;
    timer.start();
    std::shared_ptr<DIZ::TriMesh> out;
    // The strength is passed on unchecked, so its range is the handler's to judge. A refusal comes
    // back as the code, and the mesh stays.
    const int code = editResult(m_triMeshHandler->sharpen(triMesh(), intensity, out), out);
    NL_INFO << "[post process] triMesh sharp end, duration: " << timer.elapsed() << ", result: " << code;
    if (code == nl::SUCCESS) {
        pushTriMeshEdit(std::move(out), QObject::tr("锐化"));
    }
    return code;
}

int NaloDocument::smoothTriMesh(int type, double positionWeight, int iterationCount)
{
    NL_INFO << "[post process] triMesh smooth begin, type: " << (type != 0 ? "denoise" : "geometry")
            << ", positionWeight: " << positionWeight << ", iterationCount: " << iterationCount;
    QElapsedTimer timer;
    timer.start();
    const std::shared_ptr<DIZ::TriMesh> mesh = triMesh();
    std::shared_ptr<DIZ::TriMesh> out;
    int code = nl::FAILED;
    if (type == 0) {
        // The Laplace smooth takes one weight; it runs its own number of passes.
        code = m_triMeshHandler->laplaceSmooth(mesh, 1.1 - positionWeight, out);
    } else if (type == 1) {
        nl::TriMeshSmoothParam param;
        param.positionWeight = positionWeight;
        param.iterationCount = iterationCount;
        code = m_triMeshHandler->smoothGeometry(mesh, param, out);
    }
    // Placed after both branches so that they share one check. For a type other than 0 and 1 no
    // handler ran, and code is still FAILED.
    code = editResult(code, out);
    NL_INFO << "[post process] triMesh smooth end, duration: " << timer.elapsed() << ", result: " << code;
    if (code == nl::SUCCESS) {
        pushTriMeshEdit(std::move(out), QObject::tr("平滑"));
    }
    return code;
}

int NaloDocument::simplifyTriMesh(float factor)
{
    NL_INFO << "[post process] triMesh simplify begin, factor: " << factor;
    const std::shared_ptr<DIZ::TriMesh> mesh = triMesh();
    // Tested ahead of the handler call because the target count is computed from the mesh.
    if (!mesh) {
        return nl::MESH_EMPTY;
    }
    QElapsedTimer timer;
    timer.start();
    // factor is the share of triangles to keep, with the fraction cut off: 2001 triangles at 0.25
    // give 500.25, so the target is 500. The log lines below report this target, not the count
    // actually reached.
    const int target = static_cast<int>(static_cast<float>(mesh->GetTriangleCount()) * factor);
    std::shared_ptr<DIZ::TriMesh> out;
    const int code = editResult(m_triMeshHandler->simplify(mesh, target, out), out);
    NL_INFO << "[post process] triMesh simplify end, duration: " << timer.elapsed() << ", result: " << code;
    if (code == nl::SUCCESS) {
        NL_INFO << "triSimplify success, factor is: " << factor << ", mesh count: " << target;
        pushTriMeshEdit(std::move(out), QObject::tr("简化"));
    } else {
        NL_INFO << "triSimplify failed, factor is: " << factor << ", mesh count: " << target;
    }
    return code;
}

// Takes a model that has been cut already and only installs it. The mesh has priority: when both
// arguments are given, the cloud is ignored.
int NaloDocument::crop(std::shared_ptr<DIZ::TriMesh> croppedMesh, std::shared_ptr<DIZ::PointCloud> croppedCloud)
{
    if (croppedMesh) {
        if (m_documentType != 0 && m_documentType != 1) {
            return 0;
        }
        // Works on the cropped mesh in place, before it becomes part of an undo step. Once pushed,
        // a mesh must not change any more, or undo and redo would give back something else.
        const int code = m_triMeshHandler->repairManifold(croppedMesh);
        if (code == nl::SUCCESS) {
            pushTriMeshEdit(std::move(croppedMesh), QObject::tr("裁剪"));
        }
        return code;
    }
    if (croppedCloud) {
        pushPointCloudEdit(std::move(croppedCloud), QObject::tr("裁剪"));
    }
    return 0;
}

// Installs a cut textured mesh as one undo step. All refusals come before the command is created,
// so a refused crop leaves the mesh and the undo stack as they were.
int NaloDocument::cropTexturedMesh(std::shared_ptr<DIZ::TriMesh> croppedMesh)
{
    std::string texturePath;
    std::shared_ptr<DIZ::TriMesh> before = texturedMesh(texturePath);
    // A crop that removed every triangle is refused rather than installed as an empty model.
    if (!croppedMesh || !before || croppedMesh->GetTriangleCount() == 0) {
        return nl::FAILED;
    }
    if (m_documentType != 0) {
        NL_WARN << "[post process] textured mesh crop refused: this document does not save a textured mesh";
        return nl::FAILED;
    }
    // Without texture coordinates the picture could no longer be mapped.
    if (before->HasTriangleTexCoord() != croppedMesh->HasTriangleTexCoord() ||
        before->HasVertexTexCoord() != croppedMesh->HasVertexTexCoord()) {
        NL_WARN << "[post process] textured mesh crop refused: the cropped mesh lost its texture coordinates";
        return nl::FAILED;
    }
    NL_INFO << "[post process] textured mesh crop, triangles " << before->GetTriangleCount() << " -> "
            << croppedMesh->GetTriangleCount();
    // The two counts are logged above this line because the pointers are moved away here and are
    // null afterwards.
    auto* command = new TexturedMeshCropCommand(this, std::move(before), std::move(croppedMesh));
    command->setText(QObject::tr("裁剪"));
    // The crop shares the stack of the plain mesh edits, so undo walks through both in the order
    // they were made, and saveTriMesh no longer finds the stack clean.
    pushCommand(m_meshUndoStack, command);
    return nl::SUCCESS;
}

// Called by the crop command for undo as well as redo. The signal comes after the store, so a
// receiver that asks for the textured mesh gets the new one.
void NaloDocument::replaceTexturedMesh(std::shared_ptr<DIZ::TriMesh> mesh)
{
    std::string texturePath;
    // Called only for the picture's path; the mesh it returns is dropped. The path has to be read
    // before the store, which takes mesh and path together and would otherwise get an empty one.
    texturedMesh(texturePath);
    storeTextureMesh(std::move(mesh), std::move(texturePath));
    emit signalDataChanged(ModelData::TextureMesh);
}

// Hands out a copy made under the lock, so the caller can go through it while a new search
// replaces the list. The position of a hole in this list is the index that fillHoles expects.
void NaloDocument::holes(std::vector<std::vector<int>>& out) const
{
    std::lock_guard<std::mutex> lock(m_dataMutex);
    out = m_holeInfo.holes;
}

// The mesh counterpart of initPointCloudNNQuery. It runs on the shown mesh, not on the one from
// holesMesh(), so its vertex numbers are those of triMesh().
int NaloDocument::initTriMeshNNQuery()
{
    return m_triMeshHandler->initNNQuery(triMesh());
}
