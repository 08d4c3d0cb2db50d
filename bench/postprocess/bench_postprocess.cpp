// The point-cloud and mesh handlers on a coloured torus of 1,000,000 points
// and a torus mesh of 1,000,000 triangles, each operation next to the
// closest operation of Open3D called directly, and the memory our types
// take per point. Prints a table; run from a Release build.
#include "IPointCloudHandler.h"
#include "ITriMeshHandler.h"

#include "ApiProgress.h"
#include "PointCloudInfo.h"
#include "PointCloudNormal.h"
#include "UtilProcessStart.h"

#include <open3d/geometry/KDTreeSearchParam.h>
#include <open3d/geometry/PointCloud.h>
#include <open3d/geometry/TriangleMesh.h>
#include <open3d/t/geometry/TriangleMesh.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <string>

namespace {

// Both radii share one unit with every distance below: the torus reaches 70 from the axis, leaves
// a hole of radius 30 and spans z from -20 to 20. The noise, cell sizes and cluster heights are
// chosen against these, so changing a radius means checking them too.
constexpr double kPi = 3.14159265358979323846;
constexpr double kMajor = 50.0;
constexpr double kMinor = 20.0;

// Runs fn exactly once on a steady clock, so a change of the system time cannot distort the
// figure. There is no warm-up or averaging, and everything inside the lambda counts; callers
// therefore prepare their inputs before the call.
double seconds(const std::function<void()>& fn)
{
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// n has length 1 because cos and sin of v square to 1, so adding n * kMinor to the point on the
// centre ring lands on the surface. For u = v = 0 that is (50, 0, 0) + 20 * (1, 0, 0) = (70, 0,
// 0). A null normal means the caller does not want it.
DIZ::Vector3 torusPoint(double u, double v, DIZ::Vector3* normal)
{
    const DIZ::Vector3 n(std::cos(v) * std::cos(u), std::cos(v) * std::sin(u), std::sin(v));
    if (normal) {
        *normal = n;
    }
    return DIZ::Vector3(kMajor * std::cos(u), kMajor * std::sin(u), 0.0) + n * kMinor;
}

// 127.5 * (1 + sine) stays within 0 to 255, so the cast to a byte only cuts the fraction and
// cannot overflow: u = v = 0 gives 127, 255, 90.
DIZ::Color4 torusColor(double u, double v)
{
    return DIZ::Color4(static_cast<std::uint8_t>(127.5 * (1.0 + std::sin(3 * u))),
                       static_cast<std::uint8_t>(127.5 * (1.0 + std::cos(v))), 90);
}

// n points uniformly over the torus surface with outward normals, colours
// and noise of up to +-0.02 along the normal; plus, when clusters > 0, that
// many detached clusters of 10 points floating beside it.
std::shared_ptr<DIZ::PointCloud> torusCloud(int n, int clusters)
{
    // The fixed seed repeats the same draws on each run. The clusters are drawn after the torus,
    // so clouds with the same n have the same torus points whether or not clusters follow.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_real_distribution<double> noise(-0.02, 0.02);
    auto cloud = std::make_shared<DIZ::PointCloud>(true, true);
    cloud->Reserve(n + 10 * clusters);
    // Counts accepted points, not draws. On average 50 of 70 draws pass the test below, so a
    // million points take about 1.4 million tries.
    while (cloud->GetPointCount() < n) {
        const double u = 2 * kPi * unit(rng);
        const double v = 2 * kPi * unit(rng);
        // Area element grows with the distance from the axis: rejection.
        if (unit(rng) * (kMajor + kMinor) > kMajor + kMinor * std::cos(v)) {
            // At the outer rim the limit is 70 of 70 and every draw stays; at the inner side it is
            // 30 of 70 and only three in seven stay. Without this the inner side would be too
            // dense.
            continue;
        }
        DIZ::Vector3 normal;
        const DIZ::Vector3 p = torusPoint(u, v, &normal);
        cloud->InsertPoint(p + normal * noise(rng), normal, torusColor(u, v));
    }
    for (int c = 0; c < clusters; ++c) {
        // z lies between 40 and 60 while the torus ends near 20, so a cluster keeps about 20 units
        // clear of it wherever x and y fall.
        const DIZ::Vector3 centre(-90.0 + 180.0 * unit(rng), -90.0 + 180.0 * unit(rng), 40.0 + 20.0 * unit(rng));
        for (int k = 0; k < 10; ++k) {
            // Neighbours in a cluster are at most about 0.14 apart, well inside the 0.6 link
            // distance used in the isolation row, so each cluster holds together as one part.
            cloud->InsertPoint(centre + DIZ::Vector3(0.1 * k, 0.05 * (k % 3), 0.0), DIZ::Vector3(0, 0, 1),
                               DIZ::Color4(255, 0, 0));
        }
    }
    return cloud;
}

// A closed torus grid of rings x segments x 2 triangles with noise, colours
// and normals; holes > 0 removes that many small patches of triangles.
std::shared_ptr<DIZ::TriMesh> torusMesh(int rings, int segments, int holes)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> noise(-0.02, 0.02);
    auto mesh = std::make_shared<DIZ::TriMesh>(true, true);
    mesh->Reserve(rings * segments, 2 * rings * segments);
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < segments; ++j) {
            // The product is already a double when it is divided by rings, so no integer division
            // occurs. The last ring stops one step short of the full turn; the triangles close the
            // gap by wrapping to ring 0.
            const double u = 2 * kPi * i / rings;
            const double v = 2 * kPi * j / segments;
            DIZ::Vector3 normal;
            const DIZ::Vector3 p = torusPoint(u, v, &normal);
            // Vertices go in ring by ring, which is what makes i * segments + j the index of a
            // vertex in the triangle loop. Changing the loop order would break those indices.
            mesh->InsertVertex(p + normal * noise(rng), normal, torusColor(u, v));
        }
    }
    std::set<int> skipped;
    for (int h = 0; h < holes; ++h) {
        // Spreads the patches evenly over the rings: 1000 rings and 40 holes give 12, 37, 62 and
        // so on to 987. A patch is 3 rings wide, so 22 whole rings remain between two of them and
        // holes cannot merge.
        const int ci = (h * rings) / holes + rings / (2 * holes);
        const int cj = (h * 37) % segments;
        for (int di = 0; di < 3; ++di) {
            for (int dj = 0; dj < 3; ++dj) {
                // Stores grid cells, not triangles; both triangles of a cell go together. The
                // modulo lets a patch cross the seam: h = 27 starts at segment 499 and continues
                // at 0 and 1.
                skipped.insert(((ci + di) % rings) * segments + (cj + dj) % segments);
            }
        }
    }
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < segments; ++j) {
            // Only triangles are left out. The four vertices inside each 3 x 3 patch stay in the
            // mesh without a triangle, which keeps the index formula valid.
            if (skipped.count(i * segments + j)) {
                continue;
            }
            // The corners a, b, c, d run round the cell so that both triangles wind the same way
            // and face outwards. Swapping two corners in one of them would make its neighbours
            // disagree about the surface's side.
            const int a = i * segments + j;
            const int b = ((i + 1) % rings) * segments + j;
            const int c = ((i + 1) % rings) * segments + (j + 1) % segments;
            const int d = i * segments + (j + 1) % segments;
            mesh->InsertTriangle(a, b, c);
            mesh->InsertTriangle(a, c, d);
        }
    }
    mesh->UpdateNormal();
    return mesh;
}

// The same data as Open3D holds it (doubles; colours as fractions).
std::shared_ptr<open3d::geometry::PointCloud> toOpen3D(const DIZ::PointCloud& cloud)
{
    auto out = std::make_shared<open3d::geometry::PointCloud>();
    const int n = cloud.GetPointCount();
    // Sized in one step rather than grown by appending, since the memory figure in main counts
    // capacity and growth would add spare room to it.
    out->points_.resize(n);
    out->normals_.resize(n);
    out->colors_.resize(n);
    for (int i = 0; i < n; ++i) {
        const DIZ::Vector3 p = cloud.GetPointCoord(i);
        const DIZ::Vector3 q = cloud.GetPointNormal(i);
        const DIZ::Color4 c = cloud.GetPointColor(i);
        out->points_[i] = Eigen::Vector3d(p.x, p.y, p.z);
        out->normals_[i] = Eigen::Vector3d(q.x, q.y, q.z);
        out->colors_[i] = Eigen::Vector3d(c.r / 255.0, c.g / 255.0, c.b / 255.0);
    }
    return out;
}

// Copies vertices in their order, including those no triangle uses, so the triangle indices carry
// over unchanged.
std::shared_ptr<open3d::geometry::TriangleMesh> toOpen3D(const DIZ::TriMesh& mesh)
{
    auto out = std::make_shared<open3d::geometry::TriangleMesh>();
    const int n = mesh.GetVertexCount();
    for (int v = 0; v < n; ++v) {
        const DIZ::Vector3 p = mesh.GetVertexCoord(v);
        const DIZ::Vector3 q = mesh.GetVertexNormal(v);
        const DIZ::Color4 c = mesh.GetVertexColor(v);
        out->vertices_.emplace_back(p.x, p.y, p.z);
        out->vertex_normals_.emplace_back(q.x, q.y, q.z);
        out->vertex_colors_.emplace_back(c.r / 255.0, c.g / 255.0, c.b / 255.0);
    }
    for (int t = 0; t < mesh.GetTriangleCount(); ++t) {
        int ids[3];
        mesh.GetTriangleVertexIds(t, ids);
        out->triangles_.emplace_back(ids[0], ids[1], ids[2]);
    }
    return out;
}

// A ratio above 1 means ours took longer: 0.5 s against 0.25 s prints 2.00. A zero reference time
// prints 0.00 instead of dividing by it. The flush shows a finished row while the next slow
// operation runs.
void row(const char* operation, double ours, double theirs, const std::string& note)
{
    std::printf("%-26s %10.3f %10.3f %8.2f   %s\n", operation, ours, theirs, theirs > 0.0 ? ours / theirs : 0.0,
                note.c_str());
    std::fflush(stdout);
}

// Reports a failure and goes on, so the row is still printed with the time the failed call took.
// Notes that read a result through out test it for null first.
void check(nl::NlResult result, const char* what)
{
    if (result != nl::SUCCESS) {
        std::printf("!! %s returned 0x%x\n", what, static_cast<unsigned>(result));
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Stands before any parallel work because OpenMP runtimes read the wait policy when they
    // start; setting it later would change nothing.
    util::restartWithPassiveOpenMpWait(argc, argv);
    std::printf("Post-processing on 1,000,000 points / 1,000,000 triangles (seconds; ratio = ours / Open3D)\n");
    std::printf("MeshLab and CloudCompare are not installed on this machine: Open3D is the only reference.\n");
    // Open3D's Poisson solver runs many short OpenMP loops; with OpenMP's
    // busy waiting it crawls when the machine is loaded. The start above
    // makes it passive unless the caller chose otherwise.
    const char* waitPolicy = std::getenv("OMP_WAIT_POLICY");
    std::printf("OMP_WAIT_POLICY=%s\n\n", waitPolicy ? waitPolicy : "(unset)");
    std::fflush(stdout);

    const auto pcHandler = nl::createPointCloudHandler();
    const auto meshHandler = nl::createTriMeshHandler();

    const std::shared_ptr<DIZ::PointCloud> cloud = torusCloud(1000000, 0);
    const std::shared_ptr<open3d::geometry::PointCloud> o3dCloud = toOpen3D(*cloud);

    // Memory per point of our types.
    {
        const double perPoint = static_cast<double>(cloud->GetMemoryBytes()) / cloud->GetPointCount();
        // Three vectors of 24-byte elements make 72 bytes a point when capacity equals size; spare
        // capacity would raise the figure.
        const double o3dPerPoint =
            static_cast<double>((o3dCloud->points_.capacity() + o3dCloud->normals_.capacity() +
                                 o3dCloud->colors_.capacity()) *
                                sizeof(Eigen::Vector3d)) /
            static_cast<double>(o3dCloud->points_.size());
        std::printf("Memory per coloured point with normal: ours %.1f bytes (target <= 32), Open3D %.1f bytes\n\n",
                    perPoint, o3dPerPoint);
    }

    std::printf("%-26s %10s %10s %8s   %s\n", "operation", "ours", "Open3D", "ratio", "what is compared");

    // Normals: re-estimate keeping orientation, 16 neighbours.
    {
        // Both calls rewrite normals in place, so each gets its own copy, made outside the timing.
        // The Poisson block later still reads the original normals.
        DIZ::PointCloud ours(*cloud);
        open3d::geometry::PointCloud theirs(*o3dCloud);
        const double a = seconds([&] { DIZ::PointCloudNormal::Update(ours, nullptr, 16); });
        const double b = seconds([&] { theirs.EstimateNormals(open3d::geometry::KDTreeSearchParamKNN(16)); });
        row("normals (k = 16)", a, b, "PointCloudNormal::Update vs EstimateNormals (both keep orientation)");
    }

    // Grid sampling.
    {
        // Results are declared outside the lambdas so that their counts can be printed and freeing
        // them is not timed.
        std::shared_ptr<DIZ::PointCloud> out;
        std::shared_ptr<open3d::geometry::PointCloud> theirs;
        const double a = seconds([&] { check(pcHandler->gridSample(cloud, 0.5f, out), "gridSample"); });
        const double b = seconds([&] { theirs = o3dCloud->VoxelDownSample(0.5); });
        row("grid sampling (0.5)", a, b,
            "gridSample " + std::to_string(out ? out->GetPointCount() : 0) + " pts vs VoxelDownSample " +
                std::to_string(theirs->points_.size()) + " pts");
    }

    // Isolation: detached clusters beside the torus.
    {
        const std::shared_ptr<DIZ::PointCloud> noisy = torusCloud(1000000, 200);
        const auto o3dNoisy = toOpen3D(*noisy);
        std::set<int> isolated;
        std::vector<int> labels;
        const double a = seconds([&] {
            check(pcHandler->detectIsolation(noisy, nl::IsolationParam{0.05f, 16, 90}, isolated), "detectIsolation");
        });
        // With a minimum of 1 every point is a core point and none is labelled noise, so this is
        // plain linking of points within 0.6. The torus has about 25 points per square unit, dense
        // enough to join up at that distance.
        const double b = seconds([&] { labels = o3dNoisy->ClusterDBSCAN(0.6, 1, false); });
        row("isolation", a, b,
            "detectIsolation (" + std::to_string(isolated.size()) +
                " found of 2000) vs ClusterDBSCAN(eps 0.6, min 1) connected parts");
    }

    // Poisson reconstruction at meshing level 5 (octree depth 9).
    {
        std::shared_ptr<DIZ::TriMesh> out;
        std::shared_ptr<open3d::geometry::TriangleMesh> theirs;
        const double a =
            seconds([&] { check(pcHandler->reconstructMesh(cloud, nl::MeshingParam{5.0f, false, 0.0f}, out),
                                "reconstructMesh"); });
        // Depth 9 allows up to 512 cells along an axis. Only the mesh is taken from the returned
        // pair; the densities are dropped, so nothing is trimmed on this side.
        const double b = seconds([&] {
            theirs = std::get<0>(open3d::geometry::TriangleMesh::CreateFromPointCloudPoisson(*o3dCloud, 9));
        });
        row("Poisson (level 5/depth 9)", a, b,
            "reconstructMesh " + std::to_string(out ? out->GetTriangleCount() : 0) + " tris (trimmed, coloured) vs " +
                "CreateFromPointCloudPoisson " + std::to_string(theirs->triangles_.size()) + " tris");
    }

    const std::shared_ptr<DIZ::TriMesh> mesh = torusMesh(1000, 500, 0);
    const std::shared_ptr<open3d::geometry::TriangleMesh> o3dMesh = toOpen3D(*mesh);
    std::printf("\nmesh: %d vertices, %d triangles\n", mesh->GetVertexCount(), mesh->GetTriangleCount());

    // Decimation to 10 %.
    {
        const int target = mesh->GetTriangleCount() / 10;
        std::shared_ptr<DIZ::TriMesh> out;
        std::shared_ptr<open3d::geometry::TriangleMesh> theirs;
        const double a = seconds([&] { check(meshHandler->simplify(mesh, target, out), "simplify"); });
        // The infinite error limit leaves the triangle count as the stopping rule, 100,000 here,
        // the same target as ours. The boundary weight of 1.0 has no edge to act on, as this torus
        // is closed.
        const double b = seconds([&] { theirs = o3dMesh->SimplifyQuadricDecimation(target, std::numeric_limits<double>::infinity(), 1.0); });
        row("decimation to 10 %", a, b,
            "simplify (+ manifold check) " + std::to_string(out ? out->GetTriangleCount() : 0) +
                " vs SimplifyQuadricDecimation " + std::to_string(theirs->triangles_.size()));
    }

    // Laplace smoothing.
    {
        std::shared_ptr<DIZ::TriMesh> out;
        std::shared_ptr<open3d::geometry::TriangleMesh> theirs;
        const double a = seconds([&] { check(meshHandler->laplaceSmooth(mesh, 0.5, out), "laplaceSmooth"); });
        // The 0.5 is a step factor applied in each of 10 passes here, but a weight in one
        // least-squares problem on our side, so the row compares times and not equal results.
        const double b = seconds([&] { theirs = o3dMesh->FilterSmoothLaplacian(10, 0.5); });
        row("Laplace smoothing", a, b,
            "laplaceSmooth (least squares, weight 0.5) vs FilterSmoothLaplacian(10 iterations, 0.5)");
    }

    // Hole filling: 40 holes punched into the torus.
    {
        // Each patch removes 9 cells or 18 triangles, so 999,280 remain and each hole has a rim of
        // 12 edges.
        const std::shared_ptr<DIZ::TriMesh> holed = torusMesh(1000, 500, 40);
        const open3d::t::geometry::TriangleMesh tHoled =
            open3d::t::geometry::TriangleMesh::FromLegacy(*toOpen3D(*holed));
        std::vector<std::vector<int>> holes;
        std::shared_ptr<DIZ::TriMesh> out;
        // Detection and filling are timed together because FillHoles does both in one call. The
        // order matters: fillHoles takes the list that detectHoles wrote.
        const double a = seconds([&] {
            check(meshHandler->detectHoles(holed, holes, false), "detectHoles");
            check(meshHandler->fillHoles(holed, 1, holes, out), "fillHoles");
        });
        open3d::t::geometry::TriangleMesh filled;
        // The size limit of 1e6 is far beyond the 140 units the torus measures across, so it
        // excludes no hole.
        const double b = seconds([&] { filled = tHoled.FillHoles(1e6); });
        row("hole filling (40 holes)", a, b,
            "detectHoles + fillHoles curved (" + std::to_string(holes.size()) + " holes, coloured) vs t::FillHoles");
    }
    return 0;
}
