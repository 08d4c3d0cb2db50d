// Feature-keeping denoising of a mesh: bilateral filtering of the triangle
// normals, then a vertex update that fits the triangles to them.
#include "ConsolidateMesh.h"

#include "ApiProgress.h"
#include "ErrorCode.h"
#include "MeshAlgoSupport.h"
#include "ParallelFor.h"
#include "TriMesh.h"
#include "TriMeshInfo.h"

#include <algorithm>
#include <cmath>

namespace DIZ {

namespace {

// The factor falls with the squared length of the difference of two unit normals. At 10 degrees
// that is about 0.03 and the factor about 0.88; at 90 degrees it is 2 and the factor about 0.0003,
// so the two sides of a sharp edge hardly mix.
constexpr double kNormalSigma = 0.35; // range width of the normal differences
constexpr int kNormalPasses = 3;
constexpr int kVertexPasses = 10;
constexpr int kMinChunk = 2048;

} // namespace

int ConsolidateMesh::SmoothGeometry(TriMesh& mesh, int iterationCount, double weight)
{
    // Written as !(weight > 0.0) so that NaN is refused too. Infinity is refused rather than cut
    // to 1.
    if (iterationCount < 1 || !(weight > 0.0) || !std::isfinite(weight)) {
        return ErrorCode::InvalidArgument;
    }
    weight = std::min(weight, 1.0);
    if (!mesh.CheckConsistency()) {
        return ErrorCode::InconsistentData;
    }
    if (mesh.GetTriangleCount() == 0) {
        return ErrorCode::EmptyInput;
    }
    SetApiProgress(0.0);
    const int nv = mesh.GetVertexCount();
    const std::vector<Triangle>& tris = *mesh.GetTriangleList();
    const int nt = static_cast<int>(tris.size());
    // Vertex ids index x directly, so every loop over triangles has to skip the ones flagged 0
    // here.
    std::vector<char> validTri(static_cast<std::size_t>(nt));
    for (int t = 0; t < nt; ++t) {
        validTri[t] = meshalgo::IsValidTriangle(tris[t], nv) ? 1 : 0;
    }
    TriMeshInfo info;
    // Only positions change below, never the triangle list, so these lists stay right for all
    // rounds.
    info.CacheVertexFaceNeighbors(mesh);

    std::vector<Vector3f>& verts = *mesh.GetVertexList();
    // The rounds work on this double copy; the mesh keeps its old positions until the final loop.
    std::vector<Vector3> x(static_cast<std::size_t>(nv));
    for (int v = 0; v < nv; ++v) {
        x[v] = verts[v].ToVector3();
    }
    std::vector<Vector3> centroid(static_cast<std::size_t>(nt));
    std::vector<Vector3> normal(static_cast<std::size_t>(nt));
    std::vector<Vector3> filtered(static_cast<std::size_t>(nt));
    std::vector<double> area(static_cast<std::size_t>(nt));
    // With false only the centroids are refreshed. The vertex passes rely on this, because normal
    // then holds the filtered normals, which recomputing from x would overwrite.
    auto updateFaces = [&](bool withNormals) {
        ParallelFor(0, nt, [&](int first, int last) {
            for (int t = first; t < last; ++t) {
                if (!validTri[t]) {
                    continue;
                }
                const Triangle& tri = tris[t];
                centroid[t] = (x[tri[0]] + x[tri[1]] + x[tri[2]]) / 3.0;
                if (withNormals) {
                    Vector3 c = (x[tri[1]] - x[tri[0]]).Cross(x[tri[2]] - x[tri[0]]);
                    area[t] = 0.5 * c.Normalize();
                    normal[t] = c;
                }
            }
        }, kMinChunk);
    };

    // Spatial width: mean distance between the centroids of triangles that
    // share a vertex.
    updateFaces(true);
    double sigmaC = 0.0;
    {
        double sum = 0.0;
        long long count = 0;
        for (int t = 0; t < nt; ++t) {
            if (!validTri[t]) {
                continue;
            }
            // Triangles that share an edge meet at two vertices, so their distance enters the mean
            // twice as often as that of triangles sharing one corner.
            for (int k = 0; k < 3; ++k) {
                for (int g : info.GetVertexFaceNeighbors(tris[t][k])) {
                    if (g != t && validTri[g]) {
                        sum += (centroid[g] - centroid[t]).Length();
                        ++count;
                    }
                }
            }
        }
        sigmaC = count > 0 ? sum / static_cast<double>(count) : 0.0;
    }
    // Without neighbouring triangles, or with all their centroids in one place, there is no width
    // to filter with, and the mesh stays as it is.
    if (!(sigmaC > 0.0)) {
        SetApiProgress(1.0);
        return ErrorCode::Success;
    }
    const double invTwoSigmaC2 = 1.0 / (2.0 * sigmaC * sigmaC);
    const double invTwoSigmaS2 = 1.0 / (2.0 * kNormalSigma * kNormalSigma);

    std::vector<Vector3> moved(static_cast<std::size_t>(nv));
    for (int round = 0; round < iterationCount; ++round) {
        const std::vector<Vector3> start = x;
        updateFaces(true);
        // Bilateral filter of the normals.
        for (int pass = 0; pass < kNormalPasses; ++pass) {
            ParallelFor(0, nt, [&](int first, int last) {
                for (int t = first; t < last; ++t) {
                    if (!validTri[t] || area[t] <= 0.0) {
                        // The buffers are swapped after each pass, so skipped triangles must be
                        // copied as well or they would get back an outdated normal.
                        filtered[t] = normal[t];
                        continue;
                    }
                    Vector3 sum;
                    for (int k = 0; k < 3; ++k) {
                        for (int g : info.GetVertexFaceNeighbors(tris[t][k])) {
                            if (!validTri[g] || area[g] <= 0.0) {
                                continue;
                            }
                            const double dc2 = (centroid[g] - centroid[t]).LengthSquared();
                            const double dn2 = (normal[g] - normal[t]).LengthSquared();
                            // Larger triangles count for more. The triangle itself is in the lists
                            // of its own corners with a factor of 1, which anchors the sum to its
                            // present normal.
                            sum += normal[g] * (area[g] * std::exp(-dc2 * invTwoSigmaC2 - dn2 * invTwoSigmaS2));
                        }
                    }
                    // Normals that cancel out leave no direction, so the old one is kept.
                    filtered[t] = sum.Normalize() > 0.0 ? sum : normal[t];
                }
            }, kMinChunk);
            normal.swap(filtered);
        }
        // Vertex update towards the planes of the filtered normals.
        for (int pass = 0; pass < kVertexPasses; ++pass) {
            // Each pass moves the vertices, so the centroids must follow before the next one; the
            // areas stay those from the start of the round.
            updateFaces(false);
            ParallelFor(0, nv, [&](int first, int last) {
                for (int v = first; v < last; ++v) {
                    Vector3 delta;
                    int count = 0;
                    for (int t : info.GetVertexFaceNeighbors(v)) {
                        if (!validTri[t] || area[t] <= 0.0) {
                            continue;
                        }
                        // The part of the offset to the centroid that lies along the normal. With
                        // normal (0,0,1), centroid height 0.3 and vertex height 0.9 this adds
                        // (0,0,-0.6), with no sideways shift.
                        delta += normal[t] * normal[t].Dot(centroid[t] - x[v]);
                        ++count;
                    }
                    // Written to a second buffer so that all vertices of a pass see the same old
                    // positions, whatever the thread split. A vertex without a usable triangle
                    // stays put.
                    moved[v] = count > 0 ? x[v] + delta / static_cast<double>(count) : x[v];
                }
            }, kMinChunk);
            x.swap(moved);
        }
        // Weight scales the move of the whole round, not of each pass: from 1.0 to 2.0 with weight
        // 0.25 gives 1.25, where the next round starts.
        for (int v = 0; v < nv; ++v) {
            x[v] = start[v] + (x[v] - start[v]) * weight;
        }
        SetApiProgress(static_cast<std::size_t>(round + 1), static_cast<std::size_t>(iterationCount));
    }
    for (int v = 0; v < nv; ++v) {
        // A vertex whose result is not finite keeps its original position.
        if (std::isfinite(x[v].x) && std::isfinite(x[v].y) && std::isfinite(x[v].z)) {
            verts[v] = Vector3f(x[v]);
        }
    }
    SetApiProgress(1.0);
    return ErrorCode::Success;
}

} // namespace DIZ
