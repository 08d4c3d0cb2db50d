#include "MeshReconstruction.h"

#include "ApiProgress.h"
#include "ComputeMeshTopology.h"
#include "ConsolidateMesh.h"
#include "ErrorCode.h"
#include "FillMeshHole.h"
#include "GeometryEdit.h"
#include "KdTree.h"
#include "Open3DAdapter.h"
#include "ParallelFor.h"
#include "PointCloud.h"
#include "PointCloudAlgoUtil.h"
#include "PointCloudDensity.h"
#include "PointCloudNormal.h"
#include "StageClock.h"
#include "ThreadCount.h"
#include "TriMesh.h"
#include "TriMeshInfo.h"

#include <open3d/geometry/TriangleMesh.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

namespace DIZ {

namespace {

constexpr int kMinPoints = 10;

bool HasUsableNormals(const PointCloud& cloud)
{
    if (!cloud.HasNormal()) {
        return false;
    }
    const int n = cloud.GetPointCount();
    int nonZero = 0;
    for (int i = 0; i < n; ++i) {
        nonZero += cloud.GetPointNormal(i).LengthSquared() > 0.0 ? 1 : 0;
    }
    // Most points need a normal; a few missing ones only lose their vote.
    return nonZero >= n / 2 && nonZero >= kMinPoints;
}

double TotalArea(const TriMesh& mesh)
{
    double area = 0.0;
    for (const Triangle& t : *mesh.GetTriangleList()) {
        const Vector3 a = mesh.GetVertexCoord(t[0]);
        const Vector3 b = mesh.GetVertexCoord(t[1]);
        const Vector3 c = mesh.GetVertexCoord(t[2]);
        area += 0.5 * (b - a).Cross(c - a).Length();
    }
    return area;
}

// Removes the triangles with a corner farther than maxDistance from every
// point of the cloud, and the vertices left without a triangle.
void TrimUnsupported(TriMesh& mesh, const PointCloud& cloud, double maxDistance)
{
    KdTree tree;
    tree.Build(cloud);
    const int nv = mesh.GetVertexCount();
    std::vector<char> far(static_cast<std::size_t>(nv), 0);
    const double limit = maxDistance * maxDistance;
    pcutil::ProgressRange progress(0.7, 0.82, static_cast<std::size_t>(nv));
    ParallelFor(0, nv, [&](int first, int last) {
        for (int v = first; v < last; ++v) {
            float sq = 0.0f;
            if (tree.SearchNearest(mesh.GetVertexCoord(v), &sq) < 0 || sq > limit) {
                far[v] = 1;
            }
        }
        progress.Add(static_cast<std::size_t>(last - first));
    }, 2048);
    std::vector<int> remove;
    const std::vector<Triangle>& triangles = *mesh.GetTriangleList();
    for (int t = 0; t < static_cast<int>(triangles.size()); ++t) {
        if (far[triangles[t][0]] || far[triangles[t][1]] || far[triangles[t][2]]) {
            remove.push_back(t);
        }
    }
    if (!remove.empty()) {
        DeleteTriMeshTriangles(mesh, remove, true);
    }
    // Vertices that no triangle used in the first place (Poisson leaves
    // none, but be safe).
    std::vector<char> used(static_cast<std::size_t>(mesh.GetVertexCount()), 0);
    for (const Triangle& t : *mesh.GetTriangleList()) {
        used[t[0]] = used[t[1]] = used[t[2]] = 1;
    }
    std::vector<int> unused;
    for (int v = 0; v < mesh.GetVertexCount(); ++v) {
        if (!used[v]) {
            unused.push_back(v);
        }
    }
    if (!unused.empty()) {
        DeleteTriMeshVertices(mesh, unused);
    }
}

// Fills the holes whose area is at most ratio x the mesh's area.
void FillSmallHoles(TriMesh& mesh, double ratio)
{
    const double limit = ratio * TotalArea(mesh);
    if (!(limit > 0.0)) {
        return;
    }
    if (!ComputeMeshTopology::IsTriMeshManifold(mesh)) {
        std::map<int, int> copies;
        ConsolidateMesh::MakeTriMeshManifold(mesh, copies);
    }
    TriMeshInfo info;
    std::vector<double> areas;
    std::vector<std::vector<int>> holes;
    if (ComputeMeshTopology::FindTriMeshHoles(mesh, info, &areas, nullptr, nullptr, true, holes) != 0) {
        return;
    }
    std::vector<int> seeds;
    for (std::size_t h = 0; h < holes.size(); ++h) {
        if (!holes[h].empty() && areas[h] <= limit) {
            seeds.push_back(holes[h].front());
        }
    }
    if (!seeds.empty()) {
        FillMeshHole::FillHoles(mesh, &seeds, nullptr, FillMeshHoleCurved, nullptr, nullptr, nullptr, nullptr);
    }
}

// The Poisson solver inside Open3D runs its loops through a thread pool of
// its own whose block size is a static of the library (128 elements). Many of
// its loops are short, and each waits for every thread it woke, so on a busy
// machine the solver spends much of its time waiting for threads to get a
// core. With blocks of 4096 short loops stay on one thread and the others
// wake less often: beside eight busy processes on eight cores meshing took
// about 2.6 times its idle time instead of 3.2, the idle time unchanged
// (bench_meshload). Found by its exported name; a library without it keeps
// its own size.
void UsePoissonBlockSize()
{
    static std::once_flag once;
    std::call_once(once, [] {
        constexpr std::size_t kBlockSize = 4096;
        if (void* symbol = dlsym(RTLD_DEFAULT, "_ZN10ThreadPool16DefaultChunkSizeE")) {
            *static_cast<std::size_t*>(symbol) = kBlockSize;
        }
    });
}

} // namespace

int MeshReconstruction::Poisson(const PointCloud& cloud, double level, double maxHoleAreaRatio, bool withColor,
                                TriMesh& mesh)
{
    mesh.Clear();
    if (!std::isfinite(level) || !std::isfinite(maxHoleAreaRatio) || maxHoleAreaRatio < 0.0) {
        return ErrorCode::InvalidArgument;
    }
    if (const int code = pcutil::CheckCloud(cloud, kMinPoints)) {
        return code;
    }
    SetApiProgress(0.0);
    Vector3 lo, hi;
    cloud.GetBoundingBox(lo, hi);
    const double extent = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
    if (!(extent > 0.0)) {
        return ErrorCode::EmptyInput;
    }

    // Normals facing outwards are Poisson's input.
    StageTimer normalsTimer("meshing normals");
    std::unique_ptr<PointCloud> oriented;
    const PointCloud* source = &cloud;
    if (!HasUsableNormals(cloud)) {
        oriented = std::make_unique<PointCloud>(cloud);
        oriented->SetHasNormal(false);
        if (const int code = PointCloudNormal::Compute(*oriented, nullptr, 16)) {
            return code;
        }
        source = oriented.get();
    }
    normalsTimer.stop();
    SetApiProgress(0.1);
    StageTimer poissonTimer("meshing Poisson (octree, solve, extraction)");
    const bool colored = withColor && cloud.HasColor();
    std::shared_ptr<open3d::geometry::PointCloud> input = ToOpen3DPointCloud(*source, true, colored);

    // The finest cells have the edge the level stands for: the octree cube
    // is scale x extent wide and split depth times.
    const double lv = std::min(8.0, std::max(-2.0, level));
    int depth = static_cast<int>(std::ceil(lv + 4.0 + std::log2(1.1) - 1e-9));
    depth = std::min(12, std::max(2, depth));
    const double scale = std::max(1.1, std::pow(2.0, depth - lv - 4.0));
    const double cell = scale * extent / std::pow(2.0, depth);

    ApplyThreadCountToOpenMP();
    UsePoissonBlockSize();
    std::shared_ptr<open3d::geometry::TriangleMesh> surface;
    try {
        auto result = open3d::geometry::TriangleMesh::CreateFromPointCloudPoisson(
            *input, static_cast<std::size_t>(depth), 0.0f, static_cast<float>(scale), false,
            GetEffectiveThreadCount());
        surface = std::get<0>(result);
    } catch (...) {
        return ErrorCode::Failed;
    }
    input.reset();
    if (!surface || surface->triangles_.empty()) {
        return ErrorCode::Failed;
    }
    SetApiProgress(0.7);
    TriMesh result;
    FromOpen3DTriangleMesh(*surface, result);
    surface.reset();
    if (!colored) {
        result.SetHasVertexColor(false);
    }
    poissonTimer.stop();

    // Keep the surface where the cloud supports it.
    StageTimer trimTimer("meshing trimming");
    double spacing = 0.0;
    PointCloudDensity::CalcDensityQuick(cloud, nullptr, spacing, 4, 1000);
    TrimUnsupported(result, cloud, std::max(spacing, cell));
    trimTimer.stop();
    if (result.GetTriangleCount() == 0) {
        return ErrorCode::Failed;
    }
    SetApiProgress(0.85);
    if (maxHoleAreaRatio > 0.0) {
        StageTimer holesTimer("meshing hole filling");
        FillSmallHoles(result, maxHoleAreaRatio);
    }
    SetApiProgress(0.97);
    StageTimer normalsAfter("meshing mesh normals");
    result.UpdateNormal();
    normalsAfter.stop();
    mesh.Swap(result);
    SetApiProgress(1.0);
    return ErrorCode::Success;
}

double MeshReconstruction::RecommendLevel(const PointCloud& cloud, double density, double defaultLevel, double lowest,
                                          double highest)
{
    int valid = 0;
    if (pcutil::CheckCloud(cloud, 2, &valid) != 0) {
        return defaultLevel;
    }
    Vector3 lo, hi;
    cloud.GetBoundingBox(lo, hi);
    double e[3] = {hi.x - lo.x, hi.y - lo.y, hi.z - lo.z};
    std::sort(e, e + 3, [](double a, double b) { return a > b; });
    const double s = std::min(e[0], 3.0 * e[1]);
    double pitch = density;
    if (!(pitch > 0.0) || !std::isfinite(pitch)) {
        if (PointCloudDensity::CalcDensity(cloud, nullptr, pitch, 5) != 0) {
            return defaultLevel;
        }
    }
    if (!(s > 0.0) || !(pitch > 0.0)) {
        return defaultLevel;
    }
    double level = std::floor((std::log2(s / pitch) - 4.0) * 100.0) / 100.0;
    level = std::min(std::max(level, lowest), highest);
    return level;
}

} // namespace DIZ
