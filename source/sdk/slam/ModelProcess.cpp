/*
 * Moves point clouds, measures their bounding boxes, builds meshes from them and smooths mesh
 * vertices, leaving the heavier geometry to the DIZ library. Coordinates sit in three parallel
 * float lists, so the loops here index x, y and z together and pass over points with a non-finite
 * coordinate. Parallel loops need no lock per point: each chunk writes its own index range or
 * fills its own box. Meshing and smoothing hold a ThreadCountScope until they return.
 */
#include "ModelProcess.h"

#include "ThreadCountScope.h"

#include "ComputeMeshGeometry.h"
#include "GeometryTransform.h"
#include "Matrix4x4.h"
#include "MeshReconstruction.h"
#include "ParallelFor.h"
#include "PointCloud.h"
#include "TriMesh.h"
#include "TriMeshInfo.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace AS {

namespace {

// Bounding box that grows point by point. The corners start at the opposite extremes, so the first
// point replaces both; until any is set they are not usable as coordinates.
struct Box
{
    double lo[3] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                    std::numeric_limits<double>::max()};
    double hi[3] = {std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest(),
                    std::numeric_limits<double>::lowest()};
    bool any = false;

    void add(double x, double y, double z)
    {
        const double p[3] = {x, y, z};
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
        any = true;
    }
    void add(const Box& o)
    {
        // Merging an empty box must not set any, or a cloud without valid points would report the
        // starting extremes as its box.
        if (!o.any) {
            return;
        }
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], o.lo[k]);
            hi[k] = std::max(hi[k], o.hi[k]);
        }
        any = true;
    }
};

} // namespace

bool ModelProcess::Transform(DIZ::PointCloud& cloud, const DIZ::Matrix4x4& pose, int withNormals)
{
    // The library handles every case except a cloud whose normals must stay as they are; only that
    // one reaches the loop below, which has to make the same checks itself before it writes.
    if (withNormals != 0 || !cloud.HasNormal())
        return DIZ::TransformPointCloud(cloud, pose) == 0;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (!std::isfinite(pose(r, c)))
                return false;
        }
    }
    // The loop uses the size of the x list for all three lists, so their lengths must agree first.
    if (!cloud.CheckConsistency())
        return false;
    std::vector<float>& xs = *cloud.GetCoordXList();
    std::vector<float>& ys = *cloud.GetCoordYList();
    std::vector<float>& zs = *cloud.GetCoordZList();
    DIZ::ParallelFor(0, static_cast<int>(xs.size()), [&](int first, int last) {
        for (int i = first; i < last; ++i) {
            if (!(std::isfinite(xs[i]) && std::isfinite(ys[i]) && std::isfinite(zs[i])))
                continue;
            const DIZ::Vector3 q = pose.TransformPoint(DIZ::Vector3(xs[i], ys[i], zs[i]));
            xs[i] = static_cast<float>(q.x);
            ys[i] = static_cast<float>(q.y);
            zs[i] = static_cast<float>(q.z);
        }
    });
    return true;
}

bool ModelProcess::ComputeAABB(const DIZ::PointCloud& cloud, DIZ::Vector3& min, DIZ::Vector3& max, int step,
                               bool parallel)
{
    min = DIZ::Vector3();
    max = DIZ::Vector3();
    const std::vector<float>& xs = *cloud.GetCoordXList();
    const std::vector<float>& ys = *cloud.GetCoordYList();
    const std::vector<float>& zs = *cloud.GetCoordZList();
    const int n = static_cast<int>(std::min({xs.size(), ys.size(), zs.size()}));
    const int stride = std::max(step, 1);
    // Rounds up so that the last partial stride counts: 10 points with stride 3 give 9 / 3 + 1 = 4
    // samples, at 0, 3, 6 and 9. Zero needs its own case, because -1 / 3 is 0 in integer division
    // and would give one sample of an empty list.
    const int samples = n == 0 ? 0 : (n - 1) / stride + 1;

    auto scan = [&](int first, int last, Box& box) {
        for (int s = first; s < last; ++s) {
            const std::size_t i = static_cast<std::size_t>(s) * static_cast<std::size_t>(stride);
            const float x = xs[i], y = ys[i], z = zs[i];
            if (std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) {
                box.add(x, y, z);
            }
        }
    };

    Box box;
    if (parallel) {
        std::mutex mutex;
        DIZ::ParallelFor(0, samples, [&](int first, int last) {
            // Each chunk collects into its own box and takes the lock once to merge. Minimum and
            // maximum do not depend on the order in which chunks finish.
            Box part;
            scan(first, last, part);
            std::lock_guard<std::mutex> lock(mutex);
            box.add(part);
        });
    } else {
        scan(0, samples, box);
    }
    if (!box.any) {
        return false;
    }
    min = DIZ::Vector3(box.lo[0], box.lo[1], box.lo[2]);
    max = DIZ::Vector3(box.hi[0], box.hi[1], box.hi[2]);
    return true;
}

std::shared_ptr<DIZ::TriMesh> ModelProcess::ReconstructMesh(const DIZ::PointCloud& cloud, double quality,
                                                            double maxHoleAreaRatio, bool withColor,
                                                            int threadCount, bool withNormals)
{
    ThreadCountScope threads(threadCount);
    auto mesh = std::make_shared<DIZ::TriMesh>();
    // A run that succeeds but yields no triangles counts as a failure too, so a returned mesh has
    // at least one.
    if (DIZ::MeshReconstruction::Poisson(cloud, quality, maxHoleAreaRatio, withColor && cloud.HasColor(),
                                         *mesh) != 0 ||
        mesh->GetTriangleCount() == 0) {
        return nullptr;
    }
    if (!withNormals) {
        mesh->SetHasVertexNormal(false);
        mesh->SetHasTriangleNormal(false);
    }
    return mesh;
}

bool ModelProcess::SmoothGeometryLaplacian(DIZ::TriMesh& mesh, const DIZ::TriMeshInfo* info, bool fixBorder,
                                           int iterations, float weight, const std::vector<int>& vertexIds,
                                           int threadCount)
{
    const int vertexCount = mesh.GetVertexCount();
    // All ids are checked before anything is built or moved, because they are used below to look
    // up neighbours.
    for (int v : vertexIds) {
        if (v < 0 || v >= vertexCount) {
            return false;
        }
    }
    ThreadCountScope threads(threadCount);
    DIZ::TriMeshInfo local;
    const DIZ::TriMeshInfo* topology = info;
    // The null test comes first, so the later calls on info are reached only with a valid pointer.
    // A cache that fits the mesh but lacks edge infos is replaced only when fixBorder needs them.
    const bool infoFits = info && info->IsValidFor(mesh) && info->HasVertexVertexNeighbors();
    if (!infoFits || (fixBorder && !info->HasEdgeInfos())) {
        local.CacheVertexVertexNeighbors(mesh);
        if (fixBorder) {
            local.CacheEdgeInfos(mesh);
        }
        // The smoothing call below reads through this pointer, so local is declared at function
        // level to live long enough.
        topology = &local;
    }
    const std::vector<int>* moving = &vertexIds;
    std::vector<int> inner;
    if (fixBorder) {
        // A vertex lies on an open border when one of its edges has a single
        // triangle.
        inner.reserve(vertexIds.size());
        for (int v : vertexIds) {
            bool border = false;
            for (int w : topology->GetVertexVertexNeighbors(v)) {
                const int e = topology->FindEdge(v, w);
                if (e >= 0 && topology->IsBorderEdge(e)) {
                    border = true;
                    break;
                }
            }
            if (!border) {
                inner.push_back(v);
            }
        }
        moving = &inner;
    }
    return DIZ::ComputeMeshGeometry::SmoothVerticesLaplacian(mesh, *topology, iterations, weight, *moving) == 0;
}

} // namespace AS
