// Memory per element of the geometry types (what an undo stack pays for
// each copy) and the time of their basic operations. Prints a table; the
// coloured point with a normal must stay within 32 bytes.
#include "GeometryEdit.h"
#include "GeometryTransform.h"
#include "PointCloud.h"
#include "PointCloudInfo.h"
#include "TriMesh.h"
#include "TriMeshInfo.h"
#include "UtilProcessStart.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace {

// Runs fn exactly once and returns the wall time in fractional milliseconds. The steady clock
// can't jump when the system time is adjusted. Since fn returns nothing, callers get results out
// through variables captured by reference.
double millis(const std::function<void()>& fn)
{
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The generator is seeded with a constant, so repeated runs of one build measure the same points.
// Normal, colour and grey are passed for every point; the three flags given to the constructor are
// what differ between kinds.
DIZ::PointCloud makeCloud(int n, bool normal, bool color, bool grey)
{
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(-100.0f, 100.0f);
    DIZ::PointCloud cloud(normal, color, grey);
    cloud.Reserve(n);
    for (int i = 0; i < n; ++i) {
        cloud.InsertPoint(DIZ::Vector3(u(rng), u(rng), u(rng)), DIZ::Vector3(0, 0, 1),
                          DIZ::Color4(1, 2, 3), 4);
    }
    return cloud;
}

// n x n vertex grid, two triangles per cell, every attribute.
DIZ::TriMesh makeMesh(int n)
{
    DIZ::TriMesh mesh(true, true, false);
    mesh.SetHasTriangleNormal(true);
    mesh.SetHasTriangleTexCoord(true);
    // A grid of n x n vertices has (n - 1) x (n - 1) cells with two triangles each: n = 4 gives 16
    // vertices and 18 triangles.
    mesh.Reserve(n * n, 2 * (n - 1) * (n - 1));
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // The height cycles through 0 to 0.06, so the surface is slightly uneven and
            // neighbouring triangles don't all share one plane.
            mesh.InsertVertex(DIZ::Vector3(x, y, 0.01 * ((x * y) % 7)), DIZ::Vector3(0, 0, 1), DIZ::Color4(9, 9, 9));
        }
    }
    for (int y = 0; y + 1 < n; ++y) {
        for (int x = 0; x + 1 < n; ++x) {
            // Index of the cell's lowest corner, relying on the row-by-row insertion above. With n
            // = 4, x = 1, y = 2 it is 9, giving triangles 9, 10, 14 and 9, 14, 13: they share the
            // diagonal 9-14 and wind the same way.
            const int a = y * n + x;
            mesh.InsertTriangle(a, a + 1, a + n + 1);
            mesh.InsertTriangle(a, a + n + 1, a + n);
        }
    }
    return mesh;
}

} // namespace

int main(int argc, char** argv)
{
    util::restartWithPassiveOpenMpWait(argc, argv);
    const int n = 1000000;
    std::printf("Point cloud memory (%d points)\n", n);
    struct Kind
    {
        const char* name;
        bool normal, color, grey;
    };
    const Kind kinds[] = {{"xyz", false, false, false},
                          {"xyz + normal", true, false, false},
                          {"xyz + normal + colour", true, true, false},
                          {"xyz + normal + colour + grey", true, true, true}};
    bool withinBudget = true;
    for (const Kind& k : kinds) {
        const DIZ::PointCloud cloud = makeCloud(n, k.normal, k.color, k.grey);
        const double perPoint = double(cloud.GetMemoryBytes()) / n;
        std::printf("  %-30s %6.2f bytes/point\n", k.name, perPoint);
        // Only the kind with normal and colour but no grey is held to the limit, and exactly 32
        // bytes still passes. The other rows are informative.
        if (k.normal && k.color && !k.grey && perPoint > 32.0) {
            withinBudget = false;
        }
    }

    DIZ::PointCloud cloud = makeCloud(n, true, true, false);
    std::printf("\nPoint cloud operations (%d coloured points with normals)\n", n);
    std::unique_ptr<DIZ::PointCloud> copy;
    // The copy made here is what the transform and delete steps work on, so this must run first.
    // The source cloud stays at n points for the neighbour query below.
    std::printf("  %-30s %8.1f ms\n", "CopyPointCloud", millis([&] { copy = DIZ::CopyPointCloud(cloud); }));
    const DIZ::Matrix4x4 rot = DIZ::Matrix4x4::Rotation({1, 1, 0}, 0.3);
    std::printf("  %-30s %8.1f ms\n", "TransformPointCloud", millis([&] { DIZ::TransformPointCloud(*copy, rot); }));
    std::vector<int> every3rd;
    for (int i = 0; i < n; i += 3) {
        every3rd.push_back(i);
    }
    std::printf("  %-30s %8.1f ms\n", "DeletePointCloudElements 1/3",
                millis([&] { DIZ::DeletePointCloudElements(*copy, every3rd); }));
    DIZ::PointCloudInfo info;
    std::printf("  %-30s %8.1f ms\n", "InitNNQuery k=16", millis([&] { info.InitNNQuery(cloud, 16, 0); }));
    std::printf("  %-30s %6.2f bytes/point\n", "PointCloudInfo k=16", double(info.GetMemoryBytes()) / n);

    // Exactly 501,264 vertices and 999,698 triangles.
    const int side = 708;  // about 500,000 vertices, 1,000,000 triangles
    DIZ::TriMesh mesh = makeMesh(side);
    std::printf("\nMesh (%d vertices, %d triangles; vertex normal and colour, triangle normal and per-corner uv)\n",
                mesh.GetVertexCount(), mesh.GetTriangleCount());
    std::printf("  %-30s %6.2f bytes/triangle\n", "memory", double(mesh.GetMemoryBytes()) / mesh.GetTriangleCount());
    std::printf("  %-30s %8.1f ms\n", "UpdateNormal", millis([&] { mesh.UpdateNormal(); }));
    DIZ::TriMeshInfo topo;
    std::printf("  %-30s %8.1f ms\n", "CacheEdgeInfos", millis([&] { topo.CacheEdgeInfos(mesh, true); }));
    std::printf("  %-30s %8.1f ms\n", "CacheVertexFaceNeighbors", millis([&] { topo.CacheVertexFaceNeighbors(mesh); }));
    std::vector<int> someTriangles;
    for (int t = 0; t < mesh.GetTriangleCount(); t += 5) {
        someTriangles.push_back(t);
    }
    // Timed last because it shrinks the mesh; the steps above measure the full one.
    std::printf("  %-30s %8.1f ms\n", "DeleteTriMeshTriangles 1/5",
                millis([&] { DIZ::DeleteTriMeshTriangles(mesh, someTriangles, true); }));

    // Each triangle gets three vertices of its own, so corners shared in the grid become
    // duplicates: 536,406 vertices at only 90,000 distinct positions.
    DIZ::TriMesh soup(true, false, false);
    const DIZ::TriMesh grid = makeMesh(300);
    for (int t = 0; t < grid.GetTriangleCount(); ++t) {
        for (int k = 0; k < 3; ++k) {
            soup.InsertVertex(grid.GetVertexCoord(grid.GetTriangle(t)[k]), DIZ::Vector3(0, 0, 1));
        }
        soup.InsertTriangle(3 * t, 3 * t + 1, 3 * t + 2);
    }
    int removed = 0;
    // Timed in a separate statement because removed is also a printf argument. Arguments have no
    // fixed evaluation order, so inside one call the old 0 could be printed.
    const double fuseMs = millis([&] { removed = soup.FuseVertex(); });
    std::printf("  %-30s %8.1f ms (%d triangles, %d vertices merged away)\n", "FuseVertex on a soup", fuseMs,
                soup.GetTriangleCount(), removed);

    std::printf("\nColoured point with normal within 32 bytes: %s\n", withinBudget ? "yes" : "NO");
    // The exit code reflects the memory limit alone; timings never make the run fail.
    return withinBudget ? 0 : 1;
}
