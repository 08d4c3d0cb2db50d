// Laplacian smoothing of mesh vertices: the least-squares form for whole
// meshes and the iterative form for brush strokes.
#include "ComputeMeshGeometry.h"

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

constexpr int kMinChunk = 4096;

// Sums over the listed vertices and all three coordinates together, so x, y and z share the step
// lengths of one solver run. The serial loop adds in list order, which keeps the sum independent
// of the thread count.
double dot(const std::vector<Vector3>& a, const std::vector<Vector3>& b, const std::vector<int>& ids)
{
    double s = 0.0;
    for (int i : ids) {
        s += a[i].Dot(b[i]);
    }
    return s;
}

// The umbrella operator over the moving rows and its transpose.
class UmbrellaOperator
{
public:
    // Keeps references to the three vectors, so they must outlive the operator and stay unchanged.
    // The transposed stencil is built as a counting sort: count the entries per vertex, sum the
    // counts into start offsets, then place the rows.
    UmbrellaOperator(const std::vector<int>& offsets, const std::vector<int>& nbrs, const std::vector<char>& moving)
        : m_offsets(offsets), m_nbrs(nbrs), m_moving(moving)
    {
        const int nv = static_cast<int>(moving.size());
        // Transposed stencil: for vertex k, the moving rows i that average it.
        m_tOffsets.assign(static_cast<std::size_t>(nv) + 1, 0);
        // Counts go one slot further than their vertex so that the running sum below yields start
        // offsets. If vertices 0, 1 and 2 are used by 2, 0 and 3 moving rows, the offsets become
        // 0, 2, 2, 5.
        for (int i = 0; i < nv; ++i) {
            if (moving[i]) {
                for (int j = offsets[i]; j < offsets[i + 1]; ++j) {
                    ++m_tOffsets[nbrs[j] + 1];
                }
            }
        }
        for (int k = 0; k < nv; ++k) {
            m_tOffsets[k + 1] += m_tOffsets[k];
        }
        m_tRows.resize(static_cast<std::size_t>(m_tOffsets[nv]));
        // A separate copy serves as write positions, because the start offsets are needed intact
        // afterwards.
        std::vector<int> fill(m_tOffsets.begin(), m_tOffsets.end() - 1);
        for (int i = 0; i < nv; ++i) {
            if (moving[i]) {
                for (int j = offsets[i]; j < offsets[i + 1]; ++j) {
                    m_tRows[fill[nbrs[j]]++] = i;
                }
            }
        }
    }

    // out_i = y_i - mean of y over the stencil, for moving i; 0 elsewhere.
    void Apply(const std::vector<Vector3>& y, std::vector<Vector3>& out) const
    {
        ParallelFor(0, static_cast<int>(y.size()), [&](int first, int last) {
            for (int i = first; i < last; ++i) {
                // Fixed vertices have no row of their own, but y is still read at them when they
                // are neighbours of a moving one. That is how fixed positions enter the right-hand
                // side.
                if (!m_moving[i]) {
                    out[i] = Vector3();
                    continue;
                }
                Vector3 mean;
                const int n = m_offsets[i + 1] - m_offsets[i];
                for (int j = m_offsets[i]; j < m_offsets[i + 1]; ++j) {
                    mean += y[m_nbrs[j]];
                }
                // n is not 0 here, since a vertex is marked as moving only when its stencil has
                // entries.
                out[i] = y[i] - mean / static_cast<double>(n);
            }
        }, kMinChunk);
    }

    // out = transpose applied to r (r zero outside the moving rows).
    void ApplyTransposed(const std::vector<Vector3>& r, std::vector<Vector3>& out) const
    {
        // Collects the contributions to each k instead of scattering them from each row, so a
        // thread writes only the entries of its own range and no locking is needed.
        ParallelFor(0, static_cast<int>(r.size()), [&](int first, int last) {
            for (int k = first; k < last; ++k) {
                Vector3 s = m_moving[k] ? r[k] : Vector3();
                for (int j = m_tOffsets[k]; j < m_tOffsets[k + 1]; ++j) {
                    const int i = m_tRows[j];
                    // Row i holds -1/n at each neighbour, with n the stencil size of i, not of k.
                    // The operator is therefore not symmetric: a vertex with 6 neighbours gives
                    // each -1/6, while one of them with 5 gives -1/5 back.
                    s -= r[i] / static_cast<double>(m_offsets[i + 1] - m_offsets[i]);
                }
                out[k] = s;
            }
        }, kMinChunk);
    }

private:
    const std::vector<int>& m_offsets;
    const std::vector<int>& m_nbrs;
    const std::vector<char>& m_moving;
    std::vector<int> m_tOffsets;
    std::vector<int> m_tRows;
};

} // namespace

int ComputeMeshGeometry::LaplaceSmooth(TriMesh& mesh, bool fixBorder, double positionWeight,
                                       const std::vector<int>* vertexIds)
{
    if (!(positionWeight > 0.0) || !std::isfinite(positionWeight)) {
        return ErrorCode::InvalidArgument;
    }
    if (!mesh.CheckConsistency()) {
        return ErrorCode::InconsistentData;
    }
    if (mesh.GetTriangleCount() == 0) {
        return ErrorCode::EmptyInput;
    }
    const int nv = mesh.GetVertexCount();
    // Marking by vertex absorbs repeated ids, and an id out of range ends the call before any
    // position is changed.
    std::vector<char> listed;
    if (vertexIds) {
        listed.assign(static_cast<std::size_t>(nv), 0);
        for (int v : *vertexIds) {
            if (v < 0 || v >= nv) {
                return ErrorCode::IndexOutOfRange;
            }
            listed[v] = 1;
        }
    }
    SetApiProgress(0.0);

    TriMeshInfo info;
    info.CacheVertexVertexNeighbors(mesh);
    info.CacheEdgeInfos(mesh, false);
    std::vector<int> offsets;
    std::vector<int> nbrs;
    std::vector<char> border;
    meshalgo::UmbrellaStencils(mesh, info, offsets, nbrs, &border);
    info.Clear();

    std::vector<char> moving(static_cast<std::size_t>(nv), 0);
    std::vector<int> movingIds;
    for (int v = 0; v < nv; ++v) {
        // A null list lets every vertex qualify, whereas an empty list lets none, and the call
        // then succeeds without change.
        if (offsets[v + 1] > offsets[v] && !(fixBorder && border[v]) && (!vertexIds || listed[v])) {
            moving[v] = 1;
            movingIds.push_back(v);
        }
    }
    if (movingIds.empty()) {
        SetApiProgress(1.0);
        return ErrorCode::Success;
    }
    SetApiProgress(0.1);

    // Normal equations (L^T L + w I) x = w p - L^T L x_fixed over the moving
    // vertices, solved by conjugate gradients from x = p.
    const std::vector<Vector3f>& verts = *mesh.GetVertexList();
    std::vector<Vector3> p(static_cast<std::size_t>(nv));
    for (int v = 0; v < nv; ++v) {
        p[v] = verts[v].ToVector3();
    }
    UmbrellaOperator op(offsets, nbrs, moving);
    std::vector<Vector3> tmp(static_cast<std::size_t>(nv));
    std::vector<Vector3> tmp2(static_cast<std::size_t>(nv));
    const double w = positionWeight;
    // Positive w makes the matrix positive definite, which conjugate gradients rely on. The lambda
    // uses tmp as scratch space, so calls must not overlap. Entries of out at fixed vertices hold
    // leftovers, which is why the solver reads results through movingIds only.
    auto applyA = [&](const std::vector<Vector3>& y, std::vector<Vector3>& out) {
        // y is zero outside the moving vertices.
        op.Apply(y, tmp);
        op.ApplyTransposed(tmp, out);
        for (int i : movingIds) {
            out[i] += y[i] * w;
        }
    };

    // b = w p_M - (L^T L x_F)_M
    std::vector<Vector3> xFixed = p;
    // With the moving entries cleared, the operator yields just the pull of the fixed vertices,
    // which goes to the right-hand side. For a single moving vertex whose neighbours have mean m,
    // b is w p + m and the matrix is 1 + w, so x = (w p + m) / (1 + w): halfway to m for w = 1,
    // about 91% of the way for w = 0.1.
    for (int i : movingIds) {
        xFixed[i] = Vector3();
    }
    op.Apply(xFixed, tmp);
    op.ApplyTransposed(tmp, tmp2);
    std::vector<Vector3> b(static_cast<std::size_t>(nv));
    for (int i : movingIds) {
        b[i] = p[i] * w - tmp2[i];
    }
    xFixed.clear();
    xFixed.shrink_to_fit();

    // Fixed entries stay zero in x and d, as applyA requires. Starting from p cancels the w terms,
    // so the first residual is the negated smoothing term alone and is small where the surface is
    // already smooth.
    std::vector<Vector3> x(static_cast<std::size_t>(nv));
    for (int i : movingIds) {
        x[i] = p[i];
    }
    std::vector<Vector3> r(static_cast<std::size_t>(nv));
    std::vector<Vector3> d(static_cast<std::size_t>(nv));
    std::vector<Vector3> ad(static_cast<std::size_t>(nv));
    applyA(x, ad);
    for (int i : movingIds) {
        r[i] = b[i] - ad[i];
        d[i] = r[i];
    }
    // The floor keeps the progress formula below defined when b is zero.
    const double bNorm2 = std::max(dot(b, b, movingIds), 1e-300);
    double rr = dot(r, r, movingIds);
    // Squared norms are compared, so 1e-14 stands for a relative residual of 1e-7.
    const double tol2 = 1e-14 * bNorm2;
    const int maxIter = 1000;
    for (int it = 0; it < maxIter && rr > tol2; ++it) {
        applyA(d, ad);
        const double dad = dot(d, ad, movingIds);
        // In exact arithmetic this is positive for any nonzero direction. Rounding trouble or NaN
        // ends the loop, and x keeps the last completed step.
        if (!(dad > 0.0)) {
            break;
        }
        // Step length that minimises the quadratic along d. The residual is updated with the same
        // product instead of being recomputed, which saves a second pass of the operator.
        const double alpha = rr / dad;
        for (int i : movingIds) {
            x[i] += d[i] * alpha;
            r[i] -= ad[i] * alpha;
        }
        const double rrNew = dot(r, r, movingIds);
        // Makes the next direction conjugate to the last one, so progress already made along
        // earlier directions is not undone.
        const double beta = rrNew / rr;
        rr = rrNew;
        for (int i : movingIds) {
            d[i] = r[i] + d[i] * beta;
        }
        // Progress follows the logarithm of the residual, which tends to shrink by factors: with a
        // squared norm of b of 1 and rr at 1e-7, half of the 14 decades are done and the value is
        // 0.1 + 0.425 = 0.525.
        SetApiProgress(0.1 + 0.85 * std::min(1.0, std::log(bNorm2 / std::max(rr, 1e-300)) / std::log(1.0 / 1e-14)));
    }

    std::vector<Vector3f>& out = *mesh.GetVertexList();
    for (int i : movingIds) {
        // A vertex whose result is not finite keeps its old position. Reaching the iteration limit
        // is no error; the last iterate is written.
        if (std::isfinite(x[i].x) && std::isfinite(x[i].y) && std::isfinite(x[i].z)) {
            out[i] = Vector3f(x[i]);
        }
    }
    SetApiProgress(1.0);
    return ErrorCode::Success;
}

int ComputeMeshGeometry::SmoothVerticesLaplacian(TriMesh& mesh, const TriMeshInfo& info, int iterations,
                                                 double weight, const std::vector<int>& vertexIds)
{
    if (iterations < 1 || !(weight > 0.0) || !std::isfinite(weight)) {
        return ErrorCode::InvalidArgument;
    }
    // A weight above 1 would carry vertices past the centroid.
    weight = std::min(weight, 1.0);
    if (!mesh.CheckConsistency()) {
        return ErrorCode::InconsistentData;
    }
    const int nv = mesh.GetVertexCount();
    for (int v : vertexIds) {
        if (v < 0 || v >= nv) {
            return ErrorCode::IndexOutOfRange;
        }
    }
    if (vertexIds.empty()) {
        return ErrorCode::Success;
    }
    SetApiProgress(0.0);

    // The cached topology, or a temporary one when it does not fit.
    const bool cacheFits = info.IsValidFor(mesh) && info.HasVertexVertexNeighbors() &&
                           (info.HasEdgeInfos() || info.HasVertexFaceNeighbors());
    TriMeshInfo local;
    // The temporary cache holds vertex-face lists instead of edge records, so the edge test below
    // takes its counting path.
    if (!cacheFits) {
        local.CacheVertexVertexNeighbors(mesh);
        local.CacheVertexFaceNeighbors(mesh);
    }
    const TriMeshInfo& topo = cacheFits ? info : local;
    const std::vector<Triangle>& tris = *mesh.GetTriangleList();
    // Tells border edges (one triangle) from inner ones. Without edge records it counts the
    // triangles around v that also contain u: with (4, 7, 9) and (4, 9, 2) around vertex 4, edge
    // 4-9 counts 2 and edge 4-7 counts 1.
    auto triangleCountOfEdge = [&](int v, int u) {
        if (topo.HasEdgeInfos()) {
            const int e = topo.FindEdge(v, u);
            return e >= 0 ? static_cast<int>(topo.GetEdgeTriangles(e).size()) : 0;
        }
        int count = 0;
        for (int t : topo.GetVertexFaceNeighbors(v)) {
            const Triangle& tri = tris[t];
            count += (tri[0] == u || tri[1] == u || tri[2] == u) ? 1 : 0;
        }
        return count;
    };

    // Unique ids and their stencils.
    std::vector<int> ids = vertexIds;
    // Repeated ids would only compute the same stencil and position again.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    const int n = static_cast<int>(ids.size());
    std::vector<int> offsets(static_cast<std::size_t>(n) + 1, 0);
    std::vector<int> nbrs;
    std::vector<int> borderNbrs;
    for (int k = 0; k < n; ++k) {
        const int v = ids[k];
        const IndexRange vv = topo.GetVertexVertexNeighbors(v);
        borderNbrs.clear();
        for (int u : vv) {
            if (triangleCountOfEdge(v, u) == 1) {
                borderNbrs.push_back(u);
            }
        }
        // With no border edge all neighbours are averaged; with exactly two, only the neighbours
        // along the border. Other counts, such as four where two borders touch, leave the stencil
        // empty and the vertex stays in place.
        if (borderNbrs.empty()) {
            nbrs.insert(nbrs.end(), vv.begin(), vv.end());
        } else if (borderNbrs.size() == 2) {
            nbrs.insert(nbrs.end(), borderNbrs.begin(), borderNbrs.end());
        }
        offsets[k + 1] = static_cast<int>(nbrs.size());
    }

    std::vector<Vector3f>& verts = *mesh.GetVertexList();
    // Each iteration reads verts and writes next, so neither the order of the ids nor the split
    // into chunks affects the result. Neighbours that are not listed keep their positions and
    // anchor the patch.
    std::vector<Vector3f> next(static_cast<std::size_t>(n));
    for (int it = 0; it < iterations; ++it) {
        ParallelFor(0, n, [&](int first, int last) {
            for (int k = first; k < last; ++k) {
                const Vector3 x = verts[ids[k]].ToVector3();
                const int count = offsets[k + 1] - offsets[k];
                // The entry must be filled even without a move, because the copy below writes back
                // every one.
                if (count == 0) {
                    next[k] = verts[ids[k]];
                    continue;
                }
                Vector3 mean;
                for (int j = offsets[k]; j < offsets[k + 1]; ++j) {
                    mean += verts[nbrs[j]].ToVector3();
                }
                mean /= static_cast<double>(count);
                // With x at 0, the mean at 4 and weight 0.5, the vertex goes to 2, and to 3 in the
                // next iteration if the mean stays.
                next[k] = Vector3f(x + (mean - x) * weight);
            }
        }, kMinChunk);
        // Written back only after the parallel loop has finished, since the other chunks may still
        // be reading these vertices as neighbours.
        for (int k = 0; k < n; ++k) {
            verts[ids[k]] = next[k];
        }
        SetApiProgress(static_cast<std::size_t>(it + 1), static_cast<std::size_t>(iterations));
    }
    return ErrorCode::Success;
}

} // namespace DIZ
