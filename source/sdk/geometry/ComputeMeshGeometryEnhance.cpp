// Sharpening of a mesh by unsharp masking along the vertex normals.
#include "ComputeMeshGeometry.h"

#include "ApiProgress.h"
#include "ErrorCode.h"
#include "MeshAlgoSupport.h"
#include "ParallelFor.h"
#include "TriMesh.h"
#include "TriMeshInfo.h"

#include <cmath>

namespace DIZ {

namespace {

// Taubin low-pass (lambda / mu pairs): removes fine detail without the
// shrinking of plain Laplacian smoothing.
constexpr double kTaubinLambda = 0.5;
// Slightly stronger than the smoothing step and of opposite sign, so each pair pushes the surface
// back out. A component with umbrella eigenvalue k is scaled by (1 - 0.5k)(1 + 0.53k) per pair: k
// = 0 stays at 1, while k = 1 gives 0.765, or about 0.07 after ten pairs.
constexpr double kTaubinMu = -0.53;
constexpr int kTaubinPairs = 10;
constexpr int kMinChunk = 4096;

} // namespace

int ComputeMeshGeometry::EnhanceDetail(TriMesh& mesh, double intensity)
{
    // Written as a negated comparison so that NaN is refused too.
    if (!(intensity > 0.0) || !std::isfinite(intensity)) {
        return ErrorCode::InvalidArgument;
    }
    if (!mesh.CheckConsistency()) {
        return ErrorCode::InconsistentData;
    }
    if (mesh.GetTriangleCount() == 0) {
        return ErrorCode::EmptyInput;
    }
    SetApiProgress(0.0);
    const int nv = mesh.GetVertexCount();
    TriMeshInfo info;
    info.CacheVertexVertexNeighbors(mesh);
    info.CacheEdgeInfos(mesh, false);
    std::vector<int> offsets;
    std::vector<int> nbrs;
    std::vector<char> border;
    meshalgo::UmbrellaStencils(mesh, info, offsets, nbrs, &border);
    info.Clear();
    SetApiProgress(0.1);

    std::vector<Vector3f>& verts = *mesh.GetVertexList();
    std::vector<Vector3> p(static_cast<std::size_t>(nv));
    for (int v = 0; v < nv; ++v) {
        p[v] = verts[v].ToVector3();
    }
    std::vector<Vector3> q = p;
    std::vector<Vector3> next(static_cast<std::size_t>(nv));
    auto step = [&](double factor) {
        ParallelFor(0, nv, [&](int first, int last) {
            for (int v = first; v < last; ++v) {
                const int n = offsets[v + 1] - offsets[v];
                // Border vertices and those without neighbours stay put, yet their positions still
                // enter the means of their neighbours.
                if (n == 0 || border[v]) {
                    next[v] = q[v];
                    continue;
                }
                Vector3 mean;
                for (int j = offsets[v]; j < offsets[v + 1]; ++j) {
                    mean += q[nbrs[j]];
                }
                mean /= static_cast<double>(n);
                next[v] = q[v] + (mean - q[v]) * factor;
            }
        }, kMinChunk);
        // All chunks read q and write next, so the result does not depend on how the range is
        // split; the swap makes the new positions the input of the next step.
        q.swap(next);
    };
    for (int i = 0; i < kTaubinPairs; ++i) {
        step(kTaubinLambda);
        step(kTaubinMu);
        SetApiProgress(0.1 + 0.7 * (i + 1) / kTaubinPairs);
    }

    // Area-weighted vertex normals of the input surface.
    std::vector<Vector3> normals(static_cast<std::size_t>(nv));
    // Runs before the loop below overwrites verts, so the normals belong to the unsharpened
    // surface.
    for (const Triangle& t : *mesh.GetTriangleList()) {
        if (meshalgo::IsValidTriangle(t, nv)) {
            const Vector3 c = meshalgo::TriangleCross(verts, t);
            for (int k = 0; k < 3; ++k) {
                normals[t[k]] += c;
            }
        }
    }
    // The old position already contains the detail once, so only the surplus is added. With
    // intensity 2 and a detail of 0.1 the vertex moves out by another 0.1; with 0.5 it moves back
    // by 0.05.
    const double gain = intensity - 1.0;
    ParallelFor(0, nv, [&](int first, int last) {
        for (int v = first; v < last; ++v) {
            if (border[v] || offsets[v + 1] == offsets[v]) {
                continue;
            }
            Vector3 n = normals[v];
            // Without a usable normal there is no direction to move along, and the vertex keeps
            // its position.
            if (!(n.Normalize() > 0.0)) {
                continue;
            }
            const double detail = (p[v] - q[v]).Dot(n);
            const Vector3 moved = p[v] + n * (gain * detail);
            if (std::isfinite(moved.x) && std::isfinite(moved.y) && std::isfinite(moved.z)) {
                verts[v] = Vector3f(moved);
            }
        }
    }, kMinChunk);
    SetApiProgress(1.0);
    return ErrorCode::Success;
}

} // namespace DIZ
