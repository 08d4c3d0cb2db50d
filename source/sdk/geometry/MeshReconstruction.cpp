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
#include "PointSetSurface.h"
#include "StageClock.h"
#include "ThreadCount.h"
#include "TriMesh.h"
#include "TriMeshInfo.h"

#include <open3d/geometry/TriangleMesh.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>

namespace DIZ {

namespace {

constexpr int kMinPoints = 10;
// About how many points Poisson's octree, solve and extraction take a
// second, for the progress of a stage that reports none.
constexpr double kPoissonPointsPerSecond = 100000.0;

// Moves the step's progress from `from` toward `ceiling` while a stage that
// reports nothing runs: every tick closes a share of what remains, so the
// bar keeps moving for as long as the stage takes (about two thirds of the
// way after the expected time) and never reaches the ceiling before the
// stage ends. The thread ends with the object.
class ProgressCreep
{
public:
    ProgressCreep(double from, double ceiling, double expectedSeconds)
        : m_from(from), m_ceiling(ceiling),
          m_share(std::min(0.5, kTick.count() / 1000.0 / std::max(0.5, expectedSeconds))),
          m_thread([this] { run(); })
    {
    }
    ProgressCreep(const ProgressCreep&) = delete;
    ProgressCreep& operator=(const ProgressCreep&) = delete;
    ~ProgressCreep()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    static constexpr std::chrono::milliseconds kTick{250};

    void run()
    {
        double value = m_from;
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_wake.wait_for(lock, kTick, [this] { return m_stop; })) {
            value += (m_ceiling - value) * m_share;
            SetApiProgress(value);
        }
    }

    const double m_from;
    const double m_ceiling;
    const double m_share;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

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

// Keeps the vertices of small clusters of far vertices (connected through
// edges) that lie inside the surface: a cluster of at most maxCount
// vertices none of which is on an open border of the mesh.
void KeepSmallGaps(const TriMesh& mesh, int maxCount, std::vector<char>& far)
{
    if (std::find(far.begin(), far.end(), 1) == far.end()) {
        return;
    }
    const int nv = mesh.GetVertexCount();
    std::vector<int> parent(static_cast<std::size_t>(nv));
    for (int v = 0; v < nv; ++v) {
        parent[v] = v;
    }
    const auto root = [&](int v) {
        while (parent[v] != v) {
            parent[v] = parent[parent[v]];
            v = parent[v];
        }
        return v;
    };
    // Edges between far vertices join their clusters; an edge of a single
    // triangle marks its vertices as border vertices.
    std::vector<std::int64_t> edges;
    const std::vector<Triangle>& triangles = *mesh.GetTriangleList();
    edges.reserve(triangles.size() * 3);
    for (const Triangle& t : triangles) {
        for (int k = 0; k < 3; ++k) {
            const int a = std::min(t[k], t[(k + 1) % 3]);
            const int b = std::max(t[k], t[(k + 1) % 3]);
            edges.push_back(static_cast<std::int64_t>(a) * nv + b);
            if (far[a] && far[b]) {
                parent[root(a)] = root(b);
            }
        }
    }
    std::sort(edges.begin(), edges.end());
    std::vector<char> border(static_cast<std::size_t>(nv), 0);
    for (std::size_t e = 0; e < edges.size();) {
        std::size_t next = e + 1;
        while (next < edges.size() && edges[next] == edges[e]) {
            ++next;
        }
        if (next - e == 1) {
            border[edges[e] / nv] = 1;
            border[edges[e] % nv] = 1;
        }
        e = next;
    }
    std::vector<int> size(static_cast<std::size_t>(nv), 0);
    std::vector<char> open(static_cast<std::size_t>(nv), 0);
    for (int v = 0; v < nv; ++v) {
        if (far[v]) {
            const int r = root(v);
            ++size[r];
            open[r] = open[r] || border[v];
        }
    }
    for (int v = 0; v < nv; ++v) {
        if (far[v]) {
            const int r = root(v);
            if (!open[r] && size[r] <= maxCount) {
                far[v] = 0;
            }
        }
    }
}

// Removes the triangles with a corner farther than maxDistance from every
// point of the cloud, and the vertices left without a triangle. With
// keepGaps > 0, clusters of up to keepGaps far vertices inside the surface
// stay (KeepSmallGaps).
void TrimUnsupported(TriMesh& mesh, const PointCloud& cloud, double maxDistance, int keepGaps = 0)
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
    if (keepGaps > 0) {
        KeepSmallGaps(mesh, keepGaps, far);
    }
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
    const bool colored = withColor && cloud.HasColor();

    // The finest cells have the edge the level stands for: the octree cube
    // is scale x extent wide and split depth times.
    const double lv = std::min(8.0, std::max(-2.0, level));
    int depth = static_cast<int>(std::ceil(lv + 4.0 + std::log2(1.1) - 1e-9));
    depth = std::min(12, std::max(2, depth));
    const double scale = std::max(1.1, std::pow(2.0, depth - lv - 4.0));
    const double cell = scale * extent / std::pow(2.0, depth);
    double spacing = 0.0;
    PointCloudDensity::CalcDensityQuick(cloud, nullptr, spacing, 4, 1000);

    TriMesh result;
    // Without holes to fill, the surface is the zero set of the points'
    // moving-least-squares distance on the level's cells: the same
    // surface where the points are, found in a fraction of Poisson's time.
    // Poisson stays for filling holes (its surface closes them) and for
    // cells much finer than the points' pitch.
    const double radius = 2.0 * std::max(spacing, cell);
    bool meshed = false;
    if (maxHoleAreaRatio == 0.0 && spacing > 0.0 && radius <= PointSetSurface::kMaxRadiusCells * cell) {
        StageTimer surfaceTimer("meshing point-set surface");
        std::mutex progressMutex;
        double reached = 0.0;
        meshed = PointSetSurface::Mesh(*source, cell, radius, colored, result, [&](double share) {
            std::lock_guard<std::mutex> lock(progressMutex);
            if (share > reached) {
                reached = share;
                SetApiProgress(0.1 + 0.6 * share);
            }
        });
    }
    if (!meshed) {
        StageTimer poissonTimer("meshing Poisson (octree, solve, extraction)");
        // Poisson reports nothing while it runs: the bar moves on by itself.
        const ProgressCreep creep(0.1, 0.7, static_cast<double>(source->GetPointCount()) / kPoissonPointsPerSecond);
        std::shared_ptr<open3d::geometry::PointCloud> input = ToOpen3DPointCloud(*source, true, colored);
        ApplyThreadCountToOpenMP();
        UsePoissonBlockSize();
        std::shared_ptr<open3d::geometry::TriangleMesh> surface;
        try {
            auto poisson = open3d::geometry::TriangleMesh::CreateFromPointCloudPoisson(
                *input, static_cast<std::size_t>(depth), 0.0f, static_cast<float>(scale), false,
                GetEffectiveThreadCount());
            surface = std::get<0>(poisson);
        } catch (...) {
            return ErrorCode::Failed;
        }
        input.reset();
        if (!surface || surface->triangles_.empty()) {
            return ErrorCode::Failed;
        }
        FromOpen3DTriangleMesh(*surface, result);
        surface.reset();
        if (!colored) {
            result.SetHasVertexColor(false);
        }
    }
    oriented.reset();
    SetApiProgress(0.7);

    // Keep the surface where the cloud supports it.
    StageTimer trimTimer("meshing trimming");
    // The point-set surface has a vertex in every cell it crosses, so where
    // the points leave a gap of a pitch or two, a few of its vertices lie
    // farther than the trimming distance from every point; Poisson's octree
    // spans such gaps with larger triangles. The surface stays there: far
    // vertices in clusters that fit in a square of two pitches, inside the
    // surface, are kept.
    const double pitch = std::max(spacing, cell);
    const int gapVertices = meshed ? static_cast<int>(std::ceil(4.0 * pitch * pitch / (cell * cell))) : 0;
    TrimUnsupported(result, cloud, pitch, gapVertices);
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
