/*
 * Implements the triangle-mesh operations: simplification, smoothing, sharpening, deletion, hole
 * detection and filling, and placement. Operations with an out mesh work on a copy and assign it
 * only on success, whereas localSmooth, repairManifold, moveBottomCenterTo and, on request,
 * detectHoles change the caller's mesh. localSmooth depends on a topology cache that initNNQuery
 * must have built for the same mesh; both hold m_mutex while they use it. Hole filling normally
 * follows detection, whose vertex lists it takes as input.
 */
#include "TriMeshHandlerConcrete.h"

#include "PostProcessProgress.h"

#include "DIZWrapper.h"
#include "MeshSimplify.h"
#include "ModelProcess.h"

#include "ComputeMeshGeometry.h"
#include "ComputeMeshTopology.h"
#include "ConsolidateMesh.h"
#include "FillMeshHole.h"
#include "GeometryEdit.h"
#include "GeometryTransform.h"
#include "Matrix4x4.h"
#include "TriMeshInfo.h"

#include "LogRecord.h"

#include <algorithm>
#include <map>

namespace nl {

namespace {

// The operations that promise an untouched input change this copy, so dropping it is all the
// clean-up a failure needs.
std::shared_ptr<DIZ::TriMesh> copyOf(const DIZ::TriMesh& mesh)
{
    return std::shared_ptr<DIZ::TriMesh>(DIZ::CopyTriMesh(mesh));
}

// True when each id lies in 0 to count - 1. An empty container passes; deleteElements and
// fillHoles refuse empty input separately.
template <typename Container>
bool idsInside(const Container& ids, int count)
{
    return std::all_of(ids.begin(), ids.end(), [count](int i) { return i >= 0 && i < count; });
}

} // namespace

TriMeshHandlerConcrete::TriMeshHandlerConcrete()
{
    registerNlResultMetaType();
    AS::DIZWrapper::LazyInit("qdPointCloudProcessing.log");
}

TriMeshHandlerConcrete::~TriMeshHandlerConcrete() = default;

// Gives the mesh normals and makes it manifold, changing it in place. simplify and fillHoles call
// it on their copies, repairManifold on the caller's own mesh.
NlResult TriMeshHandlerConcrete::ensureNormalsAndManifold(DIZ::TriMesh& mesh)
{
    if (!mesh.HasVertexNormal() || !mesh.HasTriangleNormal()) {
        mesh.UpdateNormal();
    }
    if (!DIZ::ComputeMeshTopology::IsTriMeshManifold(mesh, nullptr, nullptr)) {
        NL_DEBUG << "Mesh is non-manifold";
        std::map<int, int> vertexMap;
        const int code = DIZ::ConsolidateMesh::MakeTriMeshManifold(mesh, vertexMap, nullptr);
        if (code != 0) {
            NL_DEBUG << "The mesh is non-manifold. Holes can not be filled.%1" << code;
            return FAILED;
        }
        // The repair can add vertices, so the normals computed before it no longer cover the mesh
        // and are rebuilt.
        mesh.UpdateNormal();
    }
    return SUCCESS;
}

// Reduces a copy to the target triangle count and then repairs it, because decimation may leave
// missing normals or non-manifold parts. The repair's failure code is passed on and out stays
// empty.
NlResult TriMeshHandlerConcrete::simplify(std::shared_ptr<DIZ::TriMesh> mesh, const int& targetTriangleCount,
                                          std::shared_ptr<DIZ::TriMesh>& out)
{
    if (!mesh) {
        return FAILED;
    }
    out.reset();
    // A target equal to the present count is accepted; only a larger one is refused.
    if (mesh->GetTriangleCount() < targetTriangleCount) {
        NL_DEBUG << "The target triangle need to be less than the current meshes.";
        return TARGET_TRIANGLE_COUNT_TOO_LARGE;
    }
    PostProcessProgress& progress = PostProcessProgress::instance();
    progress.start(2, 1);
    std::shared_ptr<DIZ::TriMesh> copy = copyOf(*mesh);
    const int code = AS::MeshSimplify::quadricDecimate(*copy, targetTriangleCount);
    if (code != 0) {
        NL_DEBUG << "An error occurred while simplifying meshes.%1" << code;
        return FAILED;
    }
    // The second of two stages: progress reads at least one half from here on.
    progress.setStage(2);
    const NlResult repaired = ensureNormalsAndManifold(*copy);
    if (repaired != SUCCESS) {
        return repaired;
    }
    out = copy;
    return SUCCESS;
}

// Selects triangles through their vertices: isolation is calculated per vertex, and a triangle is
// taken as soon as one of its corners lies below the ratio. The same info object is passed to the
// calculation and then asked for the faces around each vertex, so the calculation has to come
// first.
NlResult TriMeshHandlerConcrete::detectIsolation(std::shared_ptr<DIZ::TriMesh> mesh, const float& isolationRatio,
                                                 std::set<int>& triangles)
{
    if (!mesh) {
        return FAILED;
    }
    triangles.clear();
    DIZ::TriMeshInfo info;
    PostProcessProgress::instance().start(1, 1);
    std::vector<float> values;
    const int code = DIZ::ComputeMeshTopology::CalculateTriMeshIsolation(*mesh, info, values, nullptr);
    if (code != 0) {
        NL_DEBUG << "Failed to calculate the isolation items.";
        return FAILED;
    }
    // Bounded by both lengths, so neither a short value list nor a surplus of values leads outside
    // the mesh.
    const int n = std::min(mesh->GetVertexCount(), static_cast<int>(values.size()));
    const int triangleCount = mesh->GetTriangleCount();
    const double ratio = static_cast<double>(isolationRatio);
    for (int i = 0; i < n; ++i) {
        // Strictly below: with a ratio of 0.3, a vertex at 0.3 is not isolated.
        if (static_cast<double>(values[i]) < ratio) {
            for (int t : info.GetVertexFaceNeighbors(i)) {
                if (t >= 0 && t < triangleCount) {
                    // A triangle can be reached from each of its three corners; the set keeps it
                    // once.
                    triangles.insert(t);
                }
            }
        }
    }
    // Finding nothing has its own result code, so callers can tell it from a failed calculation.
    if (triangles.empty()) {
        NL_DEBUG << "NO_DATA_DETECTED " << 0;
        return NO_DATA_DETECTED;
    }
    return SUCCESS;
}

// Smooths a copy in one library call that is steered by the position weight alone; smoothGeometry
// also takes an iteration count.
NlResult TriMeshHandlerConcrete::laplaceSmooth(std::shared_ptr<DIZ::TriMesh> mesh, const double& positionWeight,
                                               std::shared_ptr<DIZ::TriMesh>& out)
{
    if (!mesh) {
        return FAILED;
    }
    out.reset();
    PostProcessProgress::instance().start(1, 1);
    std::shared_ptr<DIZ::TriMesh> copy = copyOf(*mesh);
    const int code = DIZ::ComputeMeshGeometry::LaplaceSmooth(*copy, true, positionWeight, nullptr);
    // The normals follow the moved vertices. After an error they are left alone, since the copy is
    // thrown away.
    if (code == 0) {
        copy->UpdateNormal();
    }
    NL_DEBUG << " position weight: " << positionWeight;
    NL_DEBUG << "Result is: " << code;
    if (code != 0) {
        NL_DEBUG << "An error occurred while smoothing the meshes." << code;
        return FAILED;
    }
    out = copy;
    return SUCCESS;
}

// Smooths a copy with the iteration count and position weight from the parameters, using a
// different library routine from laplaceSmooth but the same order: copy, smooth, rebuild normals,
// hand over.
NlResult TriMeshHandlerConcrete::smoothGeometry(std::shared_ptr<DIZ::TriMesh> mesh, const TriMeshSmoothParam& param,
                                                std::shared_ptr<DIZ::TriMesh>& out)
{
    if (!mesh) {
        return FAILED;
    }
    out.reset();
    PostProcessProgress::instance().start(1, 1);
    std::shared_ptr<DIZ::TriMesh> copy = copyOf(*mesh);
    const int code = DIZ::ConsolidateMesh::SmoothGeometry(*copy, param.iterationCount, param.positionWeight);
    if (code == 0) {
        copy->UpdateNormal();
    }
    NL_DEBUG << "SmoothGeometry Smooth Mesh with param iterationCount: " << param.iterationCount
             << "; position weight: " << param.positionWeight;
    NL_DEBUG << "Result is: " << code;
    if (code != 0) {
        NL_DEBUG << "An error occurred while smoothing the meshes." << code;
        return FAILED;
    }
    out = copy;
    return SUCCESS;
}

// Smooths only the listed vertices, directly in the caller's mesh. The lock keeps initNNQuery from
// replacing the cached topology while it is in use here.
NlResult TriMeshHandlerConcrete::localSmooth(std::shared_ptr<DIZ::TriMesh> mesh, const TriMeshSmoothParam& param,
                                             const std::vector<int>& vertices)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!mesh) {
        return FAILED;
    }
    // The cached topology must belong to this very mesh with unchanged
    // counts: ids of another mesh would move the wrong vertices.
    if (!m_info || m_infoMesh.lock() != mesh || !m_info->IsValidFor(*mesh)) {
        NL_DEBUG << "Mesh local smooth without a topology cache for this mesh.";
        return FAILED;
    }
    if (!idsInside(vertices, mesh->GetVertexCount())) {
        NL_DEBUG << "Mesh local smooth: a vertex id lies outside the mesh.";
        return FAILED;
    }
    const bool ok = AS::ModelProcess::SmoothGeometryLaplacian(*mesh, m_info.get(), false, param.iterationCount,
                                                              static_cast<float>(param.positionWeight), vertices, 0);
    if (ok) {
        // With triangle normals present, only those around the moved vertices are refreshed, with
        // the help of the cached neighbours. Otherwise there is nothing to refresh in part and the
        // whole mesh is computed.
        if (mesh->HasTriangleNormal()) {
            const std::vector<int> ids(vertices);
            mesh->UpdateNormalWithSubVertices(ids, *m_info);
        } else {
            mesh->UpdateNormal();
        }
    }
    NL_DEBUG << " position weight: " << param.positionWeight;
    NL_DEBUG << "Result is: " << (ok ? 1 : 0);
    if (!ok) {
        NL_DEBUG << "An error occurred while smoothing the meshes." << 0;
        return FAILED;
    }
    return SUCCESS;
}

// Builds the topology that localSmooth needs. Calling it with null clears the cache and returns
// FAILED.
NlResult TriMeshHandlerConcrete::initNNQuery(std::shared_ptr<DIZ::TriMesh> mesh)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_info.reset();
    m_infoMesh.reset();
    if (!mesh) {
        return FAILED;
    }
    // All three neighbour tables are filled before the object is stored, so the member never holds
    // a partly built cache. It has to be rebuilt after an edit that changes the mesh's counts.
    auto info = std::make_unique<DIZ::TriMeshInfo>();
    info->CacheVertexVertexNeighbors(*mesh);
    info->CacheEdgeInfos(*mesh, false);
    info->CacheVertexFaceNeighbors(*mesh);
    m_info = std::move(info);
    // Held weakly, so the cache does not keep a discarded mesh in memory; an expired pointer locks
    // to null and cannot match a live mesh.
    m_infoMesh = mesh;
    return SUCCESS;
}

// Common body of deleteVertices and deleteTriangles. The vertices flag decides both what the ids
// are checked against and which library call removes them, and the two choices must stay in step.
// The mesh reference points at the wrapper's own by-value parameter, so resetting out does not
// release it.
NlResult TriMeshHandlerConcrete::deleteElements(const std::shared_ptr<DIZ::TriMesh>& mesh, const std::set<int>& ids,
                                                bool vertices, std::shared_ptr<DIZ::TriMesh>& out)
{
    if (!mesh || ids.empty()) {
        return FAILED;
    }
    // With 8 vertices and 12 triangles, id 10 is valid for triangles but refused for vertices.
    if (!idsInside(ids, vertices ? mesh->GetVertexCount() : mesh->GetTriangleCount())) {
        NL_DEBUG << "Failed to delete the isolated objects!%1" << "index out of range";
        return FAILED;
    }
    out.reset();
    PostProcessProgress::instance().start(1, 1);
    std::shared_ptr<DIZ::TriMesh> copy = copyOf(*mesh);
    const std::vector<int> list(ids.begin(), ids.end());
    const int code = vertices ? DIZ::DeleteTriMeshVertices(*copy, list, nullptr)
                              : DIZ::DeleteTriMeshTriangles(*copy, list, true, nullptr, nullptr);
    if (code != 0) {
        NL_DEBUG << "Failed to delete the isolated objects!%1" << code;
        return FAILED;
    }
    out = copy;
    return SUCCESS;
}

NlResult TriMeshHandlerConcrete::deleteVertices(std::shared_ptr<DIZ::TriMesh> mesh, const std::set<int>& vertices,
                                                std::shared_ptr<DIZ::TriMesh>& out)
{
    return deleteElements(mesh, vertices, true, out);
}

NlResult TriMeshHandlerConcrete::deleteTriangles(std::shared_ptr<DIZ::TriMesh> mesh, const std::set<int>& triangles,
                                                 std::shared_ptr<DIZ::TriMesh>& out)
{
    return deleteElements(mesh, triangles, false, out);
}

// Sharpens a copy. The normals are rebuilt only after the error check, because a failed copy is
// never handed out.
NlResult TriMeshHandlerConcrete::sharpen(std::shared_ptr<DIZ::TriMesh> mesh, const float& intensity,
                                         std::shared_ptr<DIZ::TriMesh>& out)
{
    if (!mesh) {
        return FAILED;
    }
    out.reset();
    std::shared_ptr<DIZ::TriMesh> copy = copyOf(*mesh);
    PostProcessProgress::instance().start(1, 1);
    const int code = DIZ::ComputeMeshGeometry::EnhanceDetail(*copy, intensity);
    NL_INFO << "Sharp Mesh Detail with param intensity: " << intensity;
    NL_INFO << "Result is ErrorCode: " << code;
    if (code != 0) {
        NL_DEBUG << "An error occurred while sharping the meshes.%1" << code;
        return FAILED;
    }
    copy->UpdateNormal();
    out = copy;
    return SUCCESS;
}

// Fills holes with one list of vertex ids per hole. With repairFirst a non-manifold mesh is
// repaired in the caller's object, not in a copy, so the ids returned refer to the mesh the caller
// still holds.
NlResult TriMeshHandlerConcrete::detectHoles(std::shared_ptr<DIZ::TriMesh> mesh,
                                             std::vector<std::vector<int>>& holes, bool repairFirst)
{
    if (!mesh) {
        return FAILED;
    }
    holes.clear();
    // An empty mesh gets its own code here, so it is not mistaken for a closed mesh without holes.
    if (mesh->GetTriangleCount() == 0) {
        NL_INFO << "Triangle mesh is empty.";
        return MESH_EMPTY;
    }
    if (repairFirst && !DIZ::ComputeMeshTopology::IsTriMeshManifold(*mesh, nullptr, nullptr)) {
        NL_INFO << "[post process] Triangle mesh detectHoles is not triMeshManifold";
        if (AS::DIZWrapper::MakeTriMeshManifold(*mesh) != 0) {
            NL_WARN << "[post process] Triangle mesh detectHoles MakeTriMeshManifold failed!!!";
            return FAILED;
        }
    }
    DIZ::TriMeshInfo info;
    PostProcessProgress::instance().start(1, 1);
    const int code =
        DIZ::ComputeMeshTopology::FindTriMeshHoles(*mesh, info, nullptr, nullptr, nullptr, true, holes);
    if (code != 0) {
        // Entries written before the error are dropped, so a failure never returns part of a list.
        holes.clear();
        NL_DEBUG << "An error occurred while detecting holes.%1" << code;
        return FAILED;
    }
    if (holes.empty()) {
        NL_INFO << "No holes detected.";
        return NO_HOLES_DETECTED;
    }
    return SUCCESS;
}

// Fills the given holes in a copy. The ids are checked first, then the copy is repaired, one seed
// vertex is taken from each hole, and the library fills from those seeds. A mesh with vertex
// colours also gets colours for the new vertices.
NlResult TriMeshHandlerConcrete::fillHoles(std::shared_ptr<DIZ::TriMesh> mesh, int fillType,
                                           const std::vector<std::vector<int>>& holes,
                                           std::shared_ptr<DIZ::TriMesh>& out)
{
    if (!mesh || holes.empty()) {
        return FAILED;
    }
    const int vertexCount = mesh->GetVertexCount();
    for (const std::vector<int>& hole : holes) {
        // Checked against the mesh before the repair, since the ids were given for that mesh.
        if (!idsInside(hole, vertexCount)) {
            NL_INFO << "An error occurred while filling holes.%1" << "vertex id out of range";
            return FAILED;
        }
    }
    out.reset();
    std::shared_ptr<DIZ::TriMesh> copy = copyOf(*mesh);
    const NlResult repaired = ensureNormalsAndManifold(*copy);
    if (repaired != SUCCESS) {
        return repaired;
    }
    // Vertex ids survive the manifold repair (it only appends copies), so
    // the seeds still name the holes' vertices.
    std::vector<int> seeds;
    for (const std::vector<int>& hole : holes) {
        if (!hole.empty()) {
            // One vertex is enough to name a hole, so the first is taken and the rest of the list
            // is not passed on. Empty lists have none to give.
            seeds.push_back(hole.front());
        }
    }
    // If every hole list was empty, a null pointer is passed instead of an empty seed list.
    const std::vector<int>* seedList = seeds.empty() ? nullptr : &seeds;
    PostProcessProgress::instance().start(1, 1);

    DIZ::FillMeshHoleReport report;
    int code = 0;
    if (copy->HasVertexColor()) {
        // Counted after the repair and before the filling, so that the difference taken later
        // covers only the vertices the filling adds.
        const int m = copy->GetVertexCount();
        const std::vector<DIZ::Color4>& colors = *copy->GetVertexColorList();
        // Colours travel as three values per vertex, red, green and blue in a row: vertex 2
        // occupies entries 6 to 8.
        std::vector<double> input(static_cast<std::size_t>(m) * 3);
        // Brings channel values into the range 0 to 1: 255 becomes 1.0 and 51 becomes 0.2.
        constexpr double kScale = 0.00392156862745098;
        for (int i = 0; i < m; ++i) {
            input[3 * i] = colors[i].r * kScale;
            input[3 * i + 1] = colors[i].g * kScale;
            input[3 * i + 2] = colors[i].b * kScale;
        }
        std::vector<double> output;
        code = DIZ::FillMeshHole::FillHoles(*copy, seedList, nullptr, fillType, &input, &output, nullptr, &report);
        if (code != 0) {
            NL_INFO << "An error occurred while filling holes.%1" << code;
            return FAILED;
        }
        // Whether a hole was filled is the library's report: a small hole
        // can close without new vertices, hence without field values.
        if (report.filledCount == 0) {
            NL_INFO << "No holes detected.";
            return NO_HOLES_DETECTED;
        }
        const int inserted = copy->GetVertexCount() - m;
        // Each new vertex needs exactly three output values, so 4 insertions require 12. Any other
        // size would make the loop below read the wrong entries or run past the end.
        if (static_cast<long long>(output.size()) != 3LL * inserted) {
            NL_DEBUG << "outputScaleFields size != insertedVertexSize * 3";
            return FILL_HOLES_COLOR_SIZE_MISMATCH;
        }
        for (int j = 0; j < inserted; ++j) {
            // The values are limited to 0 to 1 before the conversion to a colour.
            const DIZ::Vector3 rgb(std::clamp(output[3 * j], 0.0, 1.0), std::clamp(output[3 * j + 1], 0.0, 1.0),
                                   std::clamp(output[3 * j + 2], 0.0, 1.0));
            // New vertices stand after the existing ones, so the j-th inserted vertex has index m
            // + j.
            copy->SetVertexColor(m + j, DIZ::Color4::Vector3ToColor4(rgb));
        }
    } else {
        code = DIZ::FillMeshHole::FillHoles(*copy, seedList, nullptr, fillType, nullptr, nullptr, nullptr, &report);
        // An error code is not handled in this branch; it falls through to the log lines and the
        // common check below.
        if (code == 0 && report.filledCount == 0) {
            NL_INFO << "No holes detected.";
            return NO_HOLES_DETECTED;
        }
    }
    copy->UpdateNormal();
    NL_INFO << "Mesh Fill Holes with FillMeshHoleType: " << fillType;
    NL_INFO << "Result is ErrorCode: " << code;
    if (code != 0) {
        return FAILED;
    }
    out = copy;
    return SUCCESS;
}

// Turns the vertices into a new cloud and leaves the mesh as it is. A mesh without vertices gives
// NO_POINTS_EXTRACTED and an empty out.
NlResult TriMeshHandlerConcrete::extractPointCloud(std::shared_ptr<DIZ::TriMesh> mesh,
                                                   std::shared_ptr<DIZ::PointCloud>& out)
{
    if (!mesh) {
        return FAILED;
    }
    out.reset();
    // Point i is vertex i, with its normal and, when the mesh has vertex
    // colours, its colour.
    std::shared_ptr<DIZ::PointCloud> cloud(mesh->ExtractPointCloud(true, mesh->HasVertexColor()));
    if (cloud->GetPointCount() <= 0) {
        NL_DEBUG << "The point extracted is 0.";
        return NO_POINTS_EXTRACTED;
    }
    out = cloud;
    return SUCCESS;
}

// Repairs the caller's mesh itself. Vertices may be added, so a topology cache built earlier by
// initNNQuery may no longer fit it.
NlResult TriMeshHandlerConcrete::repairManifold(std::shared_ptr<DIZ::TriMesh> mesh)
{
    if (!mesh) {
        return FAILED;
    }
    PostProcessProgress::instance().start(1, 1);
    return ensureNormalsAndManifold(*mesh);
}

// Moves the caller's mesh in place by the difference between target and its bottom centre, without
// rotating or scaling it. From (4, 4, 1) to (0, 0, 0) each vertex moves by (-4, -4, -1).
NlResult TriMeshHandlerConcrete::moveBottomCenterTo(std::shared_ptr<DIZ::TriMesh> mesh, const DIZ::Vector3& target)
{
    if (!mesh) {
        return FAILED;
    }
    const DIZ::Vector3 c = bottomCenter(mesh);
    if (DIZ::TransformTriMesh(*mesh, DIZ::Matrix4x4::Translation(target - c)) != 0) {
        return FAILED;
    }
    return SUCCESS;
}

// Centre of the bounding box in x and y, at its lowest z: a box from (2, 0, 1) to (6, 4, 9) gives
// (4, 2, 1). A null mesh, or one for which no box can be found, gives the default vector, which
// callers cannot tell from a real centre there.
DIZ::Vector3 TriMeshHandlerConcrete::bottomCenter(std::shared_ptr<DIZ::TriMesh> mesh)
{
    if (!mesh) {
        return DIZ::Vector3();
    }
    // The box of the vertices, as the extracted point cloud would give it,
    // without copying them.
    DIZ::Vector3 low;
    DIZ::Vector3 high;
    if (!mesh->GetBoundingBox(low, high, 1)) {
        return DIZ::Vector3();
    }
    return DIZ::Vector3(high.x - (high.x - low.x) * 0.5, high.y - (high.y - low.y) * 0.5, low.z);
}

std::shared_ptr<ITriMeshHandler> createTriMeshHandler()
{
    return std::make_shared<TriMeshHandlerConcrete>();
}

} // namespace nl
