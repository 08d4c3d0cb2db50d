// Times of the mesh algorithms on a wavy, coloured, textured height field of
// about a million triangles with a few holes. Prints one line per operation;
// the decimation line also shows Open3D's quadric decimation of the same
// mesh and whether its result kept the vertex colours. With --decimate-only
// just our decimation runs.
#include "ApiProgress.h"
#include "ComputeMeshGeometry.h"
#include "ComputeMeshTopology.h"
#include "ConsolidateMesh.h"
#include "FillMeshHole.h"
#include "MeshDecimation.h"
#include "Open3DAdapter.h"
#include "ThreadCount.h"
#include "TriMesh.h"
#include "TriMeshInfo.h"
#include "UtilProcessStart.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Runs fn once, unlike a best-of-several timer: most callers change their mesh in place, so a
// second round would measure an already processed mesh.
double millis(const std::function<void()>& fn)
{
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// n x n cells, two triangles each, minus a few square holes.
DIZ::TriMesh makeTerrain(int n)
{
    // A fixed seed keeps the noise, and with it the terrain, the same from run to run.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> noise(-0.05, 0.05);
    DIZ::TriMesh mesh(true, true, true);
    // For n = 708 this is 709 * 709 = 502,681 vertices and 1,002,528 triangles. The triangle count
    // is an upper bound, as the holes take some away.
    mesh.Reserve((n + 1) * (n + 1), 2 * n * n);
    // Vertices go in row by row, so the one at column i of row j has index j * (n + 1) + i. The
    // triangles below and the brush in main both rely on this order.
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
            const double z = 5.0 * std::sin(i / 23.0) * std::cos(j / 31.0) + noise(rng);
            // The height stays within about 5.05 of zero, so the blue value runs from 27 to 229
            // and fits a byte. The normal is a placeholder; UpdateNormal is called once the
            // triangles exist.
            mesh.InsertVertex(DIZ::Vector3(i, j, z), DIZ::Vector3(0, 0, 1),
                              DIZ::Color4(static_cast<std::uint8_t>(255 * i / n), static_cast<std::uint8_t>(255 * j / n),
                                          static_cast<std::uint8_t>(128 + 20 * z)),
                              DIZ::Vector3(double(i) / n, double(j) / n, 0));
        }
    }
    // Five squares of 7 x 7 cells along the diagonal, centred for n = 708 on 118, 236, 354, 472
    // and 590. They drop 5 * 49 * 2 = 490 triangles, leaving 1,002,038. The vertices inside a hole
    // stay in the mesh without any triangle using them.
    auto hole = [n](int i, int j) {
        for (int h = 1; h <= 5; ++h) {
            const int c = h * n / 6;
            if (std::abs(i - c) < 4 && std::abs(j - c) < 4) {
                return true;
            }
        }
        return false;
    };
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            if (hole(i, j)) {
                continue;
            }
            // Both triangles share the diagonal from a to a + n + 2 and run counter-clockwise seen
            // from above. With n = 708 the first cell gives (0, 1, 710) and (0, 710, 709).
            const int a = j * (n + 1) + i;
            mesh.InsertTriangle(a, a + 1, a + n + 2);
            mesh.InsertTriangle(a, a + n + 2, a + n + 1);
        }
    }
    mesh.UpdateNormal();
    return mesh;
}

// Unit icosphere: 20 * 4^level triangles.
DIZ::TriMesh makeSphere(int level)
{
    // The golden ratio: with it the twelve points below are the corners of a regular icosahedron.
    // They all have length sqrt(1 + t * t), about 1.902, until they are normalized.
    const double t = (1.0 + std::sqrt(5.0)) / 2.0;
    std::vector<DIZ::Vector3> pts = {{-1, t, 0}, {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                                     {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    for (auto& p : pts) {
        p = p.Normalized();
    }
    std::vector<std::array<int, 3>> faces = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                             {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                             {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                             {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    // Each round splits every face into four; level 0 keeps the 20 faces of the icosahedron. Level
    // 7 gives 20 * 16384 = 327,680 triangles.
    for (int l = 0; l < level; ++l) {
        // Starts empty in each round, because the edges of the previous level no longer exist
        // after the split.
        std::map<std::pair<int, int>, int> mid;
        auto midpoint = [&](int a, int b) {
            // Neighbouring faces walk their shared edge in opposite directions. Ordering the pair
            // gives both the same key, (5, 11) for 11-5 as for 5-11, so they share one new vertex
            // and the surface stays closed.
            const auto key = std::make_pair(std::min(a, b), std::max(a, b));
            const auto it = mid.find(key);
            if (it != mid.end()) {
                return it->second;
            }
            // The middle of a chord lies inside the sphere, so it is pushed back out to radius 1.
            pts.push_back(((pts[a] + pts[b]) * 0.5).Normalized());
            return mid[key] = static_cast<int>(pts.size()) - 1;
        };
        std::vector<std::array<int, 3>> next;
        for (const auto& f : faces) {
            const int a = midpoint(f[0], f[1]);
            const int b = midpoint(f[1], f[2]);
            const int c = midpoint(f[2], f[0]);
            // Three corner triangles and the middle one, all wound like the parent face.
            next.push_back({f[0], a, c});
            next.push_back({f[1], b, a});
            next.push_back({f[2], c, b});
            next.push_back({a, b, c});
        }
        faces.swap(next);
    }
    DIZ::TriMesh mesh(true, true);
    for (const auto& p : pts) {
        // On a unit sphere around the origin the position is also the outward normal.
        mesh.InsertVertex(p, p, DIZ::Color4(200, 100, 50));
    }
    for (const auto& f : faces) {
        mesh.InsertTriangle(f[0], f[1], f[2]);
    }
    return mesh;
}

// The vertex error alone misses flattening: a large triangle with all corners exactly on the
// sphere still has its centroid inside it, and the second figure shows that. A mesh without
// triangles gets 0 for the mean.
void sphereError(const DIZ::TriMesh& mesh, double& largest, double& meanCentroid)
{
    largest = 0.0;
    for (int v = 0; v < mesh.GetVertexCount(); ++v) {
        largest = std::max(largest, std::abs(mesh.GetVertexCoord(v).Length() - 1.0));
    }
    double sum = 0.0;
    for (int t = 0; t < mesh.GetTriangleCount(); ++t) {
        const DIZ::Triangle tri = mesh.GetTriangle(t);
        const DIZ::Vector3 c =
            (mesh.GetVertexCoord(tri[0]) + mesh.GetVertexCoord(tri[1]) + mesh.GetVertexCoord(tri[2])) / 3.0;
        sum += std::abs(c.Length() - 1.0);
    }
    meanCentroid = mesh.GetTriangleCount() > 0 ? sum / mesh.GetTriangleCount() : 0.0;
}

} // namespace

int main(int argc, char** argv)
{
    util::restartWithPassiveOpenMpWait(argc, argv);
    const bool decimateOnly = argc > 1 && std::string(argv[1]) == "--decimate-only";
    DIZ::EnableApiProgress();
    // The size is tied to the brush further down, which uses 709 as the row length.
    const DIZ::TriMesh terrain = makeTerrain(708);
    std::printf("mesh: %d vertices, %d triangles, %d threads\n", terrain.GetVertexCount(),
                terrain.GetTriangleCount(), DIZ::GetEffectiveThreadCount());

    {
        // Decimation works in place, so it gets a copy; terrain is still needed for Open3D and the
        // later blocks.
        DIZ::TriMesh mesh = terrain;
        const int target = mesh.GetTriangleCount() / 10;
        int code = 0;
        const double ours = millis([&] { code = DIZ::MeshDecimation::QuadricDecimate(mesh, target); });
        // With --decimate-only Open3D gets an empty mesh, so its figures in the printed line then
        // mean nothing. The conversion is kept out of the measured time.
        const auto o3d = DIZ::ToOpen3DTriangleMesh(decimateOnly ? DIZ::TriMesh() : terrain);
        DIZ::ApplyThreadCountToOpenMP();
        std::shared_ptr<open3d::geometry::TriangleMesh> simplified;
        const double theirs = millis([&] {
            // An infinite error limit leaves the triangle count as the only goal, as in our call.
            simplified = o3d->SimplifyQuadricDecimation(target, std::numeric_limits<double>::infinity(), 1.0);
        });
        std::printf("QuadricDecimate to %d: %.0f ms (code %d, %d triangles, manifold %d); Open3D %.0f ms "
                    "(%zu triangles, colours kept: %s, per-corner uvs kept: %s)\n",
                    target, ours, code, mesh.GetTriangleCount(), DIZ::ComputeMeshTopology::IsTriMeshManifold(mesh),
                    theirs, simplified->triangles_.size(), simplified->HasVertexColors() ? "yes" : "no",
                    simplified->HasTriangleUvs() ? "yes" : "no");
    }
    {
        // Shape error on a unit sphere (largest |radius - 1| of the vertices
        // and mean of the centroids' distance from the sphere), ours against
        // Open3D's.
        DIZ::TriMesh sphere = makeSphere(7);
        const int target = sphere.GetTriangleCount() / 10;
        // Has to come before our decimation, which overwrites sphere.
        const auto o3d = DIZ::ToOpen3DTriangleMesh(sphere);
        DIZ::MeshDecimation::QuadricDecimate(sphere, target);
        const auto simplified = o3d->SimplifyQuadricDecimation(target, std::numeric_limits<double>::infinity(), 1.0);
        DIZ::TriMesh theirs;
        // Converted back so that the same sphereError measures both results.
        DIZ::FromOpen3DTriangleMesh(*simplified, theirs);
        double oursMax = 0.0, theirsMax = 0.0, oursMean = 0.0, theirsMean = 0.0;
        sphereError(sphere, oursMax, oursMean);
        sphereError(theirs, theirsMax, theirsMean);
        // 20 << 14 is the starting count, 20 * 4^7, and has to follow the level passed to
        // makeSphere.
        std::printf("sphere %d -> %d triangles: largest vertex error ours %.2e, Open3D %.2e; mean centroid error "
                    "ours %.2e, Open3D %.2e\n",
                    20 << 14, target, oursMax, theirsMax, oursMean, theirsMean);
    }
    if (decimateOnly) {
        return 0;
    }
    {
        // The operations of this block run one after another on this copy, so each starts from the
        // result of the one before. Reordering them changes what is measured.
        DIZ::TriMesh mesh = terrain;
        int code = 0;
        std::printf("LaplaceSmooth w 0.5: %.0f ms\n",
                    millis([&] { code = DIZ::ComputeMeshGeometry::LaplaceSmooth(mesh, true, 0.5); }));
        std::printf("ConsolidateMesh::SmoothGeometry 3 rounds: %.0f ms\n",
                    millis([&] { code = DIZ::ConsolidateMesh::SmoothGeometry(mesh, 3, 1.0); }));
        std::printf("EnhanceDetail 2: %.0f ms\n", millis([&] { code = DIZ::ComputeMeshGeometry::EnhanceDetail(mesh, 2.0); }));
        DIZ::TriMeshInfo info;
        // Fills the neighbour tables of info that SmoothVerticesLaplacian is given below, so it
        // has to run before it and on the same mesh.
        std::printf("topology cache (vv, edges, vf): %.0f ms\n", millis([&] {
                        info.CacheVertexVertexNeighbors(mesh);
                        info.CacheEdgeInfos(mesh, false);
                        info.CacheVertexFaceNeighbors(mesh);
                    }));
        // A block of 100 x 100 vertices, from index 300 * 709 + 300 = 213,000 to 283,290. It
        // contains the hole around cell (354, 354), so border vertices are among them.
        std::vector<int> brush;
        for (int j = 300; j < 400; ++j) {
            for (int i = 300; i < 400; ++i) {
                brush.push_back(j * 709 + i);
            }
        }
        std::printf("SmoothVerticesLaplacian 10k vertices x 10: %.1f ms\n", millis([&] {
                        code = DIZ::ComputeMeshGeometry::SmoothVerticesLaplacian(mesh, info, 10, 1.0, brush);
                    }));
        (void)code;
    }
    {
        DIZ::TriMesh mesh = terrain;
        std::vector<float> values;
        DIZ::TriMeshInfo info;
        std::printf("CalculateTriMeshIsolation: %.0f ms\n", millis([&] {
                        DIZ::ComputeMeshTopology::CalculateTriMeshIsolation(mesh, info, values);
                    }));
        bool manifold = false;
        // Timed in a statement of its own: as arguments of one printf call, manifold could be read
        // before the lambda has set it. The hole search and the filling below follow the same
        // pattern.
        const double tManifold = millis([&] { manifold = DIZ::ComputeMeshTopology::IsTriMeshManifold(mesh); });
        std::printf("IsTriMeshManifold: %.0f ms (%d)\n", tManifold, manifold);
        std::map<int, int> map;
        // The inner edges of that triangle now have three faces, which gives the repair something
        // to find. It is added after the manifold check, which sees the terrain as built.
        mesh.InsertTriangle(mesh.GetTriangle(10)); // one duplicate
        std::printf("MakeTriMeshManifold (one duplicate): %.0f ms\n",
                    millis([&] { DIZ::ConsolidateMesh::MakeTriMeshManifold(mesh, map); }));
        std::vector<std::vector<int>> holes;
        const double tHoles = millis([&] {
            DIZ::ComputeMeshTopology::FindTriMeshHoles(mesh, info, nullptr, nullptr, nullptr, true, holes);
        });
        std::printf("FindTriMeshHoles: %.0f ms (%zu holes)\n", tHoles, holes.size());
        DIZ::FillMeshHoleReport report;
        // Filling changes the mesh, so it stays behind the hole search.
        const double tFill = millis([&] {
            DIZ::FillMeshHole::FillHoles(mesh, nullptr, nullptr, DIZ::FillMeshHoleCurved, nullptr, nullptr, nullptr,
                                         &report);
        });
        std::printf("FillHoles curved, all holes: %.0f ms (%d filled)\n", tFill, report.filledCount);
    }
    return 0;
}
