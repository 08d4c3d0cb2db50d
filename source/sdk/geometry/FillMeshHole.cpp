// Hole filling: each chosen boundary loop is closed with CGAL's hole
// triangulation (refined and faired as the fill type asks) on a small
// Surface_mesh cut out around the hole; attributes and caller fields of the
// new vertices are interpolated harmonically from the hole's border.
#ifndef CGAL_EIGEN3_ENABLED
#define CGAL_EIGEN3_ENABLED 1 // fairing solves its sparse system with Eigen
#endif

#include "FillMeshHole.h"

#include "ApiProgress.h"
#include "CgalAdapter.h"
#include "ComputeMeshTopology.h"
#include "ErrorCode.h"
#include "LogSystem.h"
#include "MeshAlgoSupport.h"
#include "TriMesh.h"
#include "TriMeshInfo.h"

#include <CGAL/Polygon_mesh_processing/triangulate_hole.h>
#include <Eigen/Sparse>
#include <Eigen/SparseCholesky>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>

namespace DIZ {

namespace {

namespace PMP = CGAL::Polygon_mesh_processing;
using cgal::SurfaceMesh;

// Border loops longer than this skip CGAL's cubic fallback search (it would
// take minutes); such a hole fails when the Delaunay searches find nothing.
constexpr std::size_t kMaxLoopForCubicSearch = 300;

// Per-vertex values interpolated over a patch: the caller's fields, the
// vertex colour, the vertex texture coordinate and the texture coordinate
// of the corners along the border.
struct FieldLayout
{
    // Each entry is the first column of its block in a row of values, or -1 when the mesh lacks
    // that attribute. With caller fields, vertex colours and corner coordinates but no vertex
    // coordinates, input is 0, color 3, cornerUv 7 and columns 9.
    int input = -1;   // 3 columns
    int color = -1;   // 4 columns
    int vertexUv = -1; // 2 columns
    int cornerUv = -1; // 2 columns
    int columns = 0;
};

// Carries the state shared by all holes of one call. For a loop with pinches the order is Merge
// for every cut, Fill for every lobe, and Unmerge only when no lobe was closed. New triangles,
// touched vertices and output fields pile up over the calls of Fill, and m_vf is kept in step with
// the mesh so that a later hole sees the patches of earlier ones.
class HoleFiller
{
public:
    HoleFiller(TriMesh& mesh, int fillType, double density, const std::vector<double>* inputFields)
        : m_mesh(mesh), m_fillType(fillType), m_density(density), m_input(inputFields)
    {
        const int nv = mesh.GetVertexCount();
        m_oldVertexCount = nv;
        m_vf.resize(static_cast<std::size_t>(nv));
        const std::vector<Triangle>& tris = *mesh.GetTriangleList();
        // Triangles that fail the validity test stay out of m_vf, so they never enter a cut-out
        // and their corner indices are never used to index it.
        for (int t = 0; t < static_cast<int>(tris.size()); ++t) {
            if (meshalgo::IsValidTriangle(tris[t], nv)) {
                for (int k = 0; k < 3; ++k) {
                    m_vf[tris[t][k]].push_back(t);
                }
            }
        }
        if (inputFields) {
            m_layout.input = m_layout.columns;
            m_layout.columns += 3;
        }
        if (mesh.HasVertexColor()) {
            m_layout.color = m_layout.columns;
            m_layout.columns += 4;
        }
        if (mesh.HasVertexTexCoord()) {
            m_layout.vertexUv = m_layout.columns;
            m_layout.columns += 2;
        }
        if (mesh.HasTriangleTexCoord()) {
            m_layout.cornerUv = m_layout.columns;
            m_layout.columns += 2;
        }
    }

    // Closes one loop; false (mesh unchanged) when it cannot.
    bool Fill(const std::vector<int>& loop, const std::vector<int>& loopTriangles);
    // Makes every triangle that uses vertex `from` use `into` instead; the
    // changed corners are appended to `changes` (triangle, corner) so that
    // Unmerge can put them back.
    void Merge(int from, int into, std::vector<std::pair<int, int>>& changes);
    // Expects the same pair and the same changes that Merge produced. It restores only recorded
    // corners, so it must not be used once a patch has been built on the merged vertex.
    void Unmerge(int from, int into, const std::vector<std::pair<int, int>>& changes);

    const std::vector<int>& NewTriangles() const { return m_newTriangles; }
    const std::vector<double>& OutputFields() const { return m_output; }
    const std::vector<int>& TouchedVertices() const { return m_touched; }

private:
    void Interpolate(const std::vector<int>& loop, const std::vector<int>& loopTriangles,
                     const std::vector<int>& newVertices, const std::vector<int>& newTriangles);

    TriMesh& m_mesh;
    int m_fillType;
    double m_density;
    const std::vector<double>* m_input;
    int m_oldVertexCount = 0;
    FieldLayout m_layout;
    // Triangles around each vertex, indexed by mesh vertex. Fill appends one entry for every
    // vertex it inserts.
    std::vector<std::vector<int>> m_vf;
    std::vector<int> m_newTriangles;
    // Three values per new vertex, in the order the vertices were inserted; stays empty without
    // input fields.
    std::vector<double> m_output;
    // Border and new vertices of the closed loops, the places where normals have to be updated. A
    // vertex shared by two loops can appear twice.
    std::vector<int> m_touched;
};

bool HoleFiller::Fill(const std::vector<int>& loop, const std::vector<int>& loopTriangles)
{
    // Splitting can leave a lobe of two vertices, a slit whose two edges fall together once its
    // ends are merged; there is no area in it to triangulate.
    if (loop.size() < 3) {
        return false;
    }
    const std::vector<Triangle>& tris = *m_mesh.GetTriangleList();
    const std::vector<Vector3f>& verts = *m_mesh.GetVertexList();

    // The surface around the hole: enough rings for the fairing's stencil.
    const int rings = m_fillType == FillMeshHoleSmooth ? 4 : (m_fillType == FillMeshHoleCurved ? 3 : 1);
    std::unordered_map<int, int> localOf;
    std::vector<int> globalOf;
    std::vector<int> faces;
    std::unordered_map<int, char> faceSeen;
    std::vector<int> frontier;
    // Gives a mesh vertex the next local number on first sight and queues it for the next ring.
    // For a loop 40, 17, 52 the local numbers are 0, 1 and 2, and globalOf leads back.
    auto addVertex = [&](int g) {
        if (localOf.emplace(g, static_cast<int>(globalOf.size())).second) {
            globalOf.push_back(g);
            frontier.push_back(g);
        }
    };
    for (int v : loop) {
        addVertex(v);
    }
    // Each pass takes in all triangles around the vertices found by the pass before, so the
    // cut-out grows by one ring. Vertices found in the last pass belong to the cut-out but are not
    // expanded.
    for (int ring = 0; ring < rings; ++ring) {
        std::vector<int> current;
        current.swap(frontier);
        for (int v : current) {
            for (int t : m_vf[v]) {
                if (faceSeen.emplace(t, 1).second) {
                    faces.push_back(t);
                    for (int k = 0; k < 3; ++k) {
                        addVertex(tris[t][k]);
                    }
                }
            }
        }
    }

    SurfaceMesh sm;
    // The vertices go into an empty Surface_mesh in the order of globalOf, which makes the local
    // number equal to the Surface_mesh index. Everything below depends on that.
    for (int g : globalOf) {
        sm.add_vertex(cgal::ToPoint(verts[g]));
    }
    // Sorting by triangle index makes the order of insertion independent of the order in which the
    // rings met the faces.
    std::sort(faces.begin(), faces.end());
    for (int t : faces) {
        sm.add_face(cgal::VertexIndex(localOf[tris[t][0]]), cgal::VertexIndex(localOf[tris[t][1]]),
                    cgal::VertexIndex(localOf[tris[t][2]]));
    }
    // The loop runs along its triangles, so the border half-edge of its
    // first edge runs the other way.
    const cgal::HalfedgeIndex border =
        sm.halfedge(cgal::VertexIndex(localOf[loop[1]]), cgal::VertexIndex(localOf[loop[0]]));
    // Without such a half-edge, or with a face on its other side, the cut-out has no hole here. Up
    // to the copying of the patch only sm is changed, so every return of false leaves the mesh as
    // it was.
    if (border == SurfaceMesh::null_halfedge() || !sm.is_border(border)) {
        return false;
    }
    // Where two lobes of a hole meet in one vertex (merged, see
    // SplitAtPinches), the border has two ways on at that vertex, and the
    // cut-out may have joined them crosswise: each of the loop's incoming
    // border halfedges is linked to the loop's own outgoing one, the other
    // lobe keeps the pair left over.
    const std::size_t n = loop.size();
    // The border runs against the loop, so it comes into loop[k] from loop[k + 1] and leaves
    // towards loop[k - 1]. With n = 4 and k = 0 that is in from loop[1] and out to loop[3].
    for (std::size_t k = 0; k < n; ++k) {
        const cgal::VertexIndex v(localOf[loop[k]]);
        const cgal::HalfedgeIndex in = sm.halfedge(cgal::VertexIndex(localOf[loop[(k + 1) % n]]), v);
        const cgal::HalfedgeIndex out = sm.halfedge(v, cgal::VertexIndex(localOf[loop[(k + n - 1) % n]]));
        if (in == SurfaceMesh::null_halfedge() || out == SurfaceMesh::null_halfedge() || !sm.is_border(in) ||
            !sm.is_border(out)) {
            return false;
        }
        // Swaps the two continuations: in led to was and other led to out; afterwards in leads to
        // out and other to was. Both half-edges keep exactly one successor, so the border cycles
        // stay closed.
        if (sm.next(in) != out) {
            const cgal::HalfedgeIndex was = sm.next(in);
            const cgal::HalfedgeIndex other = sm.prev(out);
            sm.set_next(in, out);
            sm.set_next(other, was);
            sm.set_halfedge(v, other); // an incoming border halfedge that stays one
        }
    }
    std::size_t borderLength = 0;
    // Counts the edges of the border cycle and gives up one step past the loop's length, so it
    // ends even if the cycle never comes back to its start. Any other length means that the border
    // is not the loop asked for, and CGAL would fill the wrong polygon.
    for (cgal::HalfedgeIndex h = border;;) {
        ++borderLength;
        h = sm.next(h);
        if (h == border || borderLength > loop.size()) {
            break;
        }
    }
    if (borderLength != loop.size()) {
        return false;
    }

    // CGAL appends the vertices it creates, so an index below this count is a cut-out vertex with
    // an entry in globalOf, and one at or above it is new.
    const std::size_t oldSmVertices = sm.number_of_vertices();
    std::vector<cgal::FaceIndex> patchFaces;
    std::vector<cgal::VertexIndex> patchVertices;
    try {
        const auto params = CGAL::parameters::use_2d_constrained_delaunay_triangulation(true)
                                .do_not_use_cubic_algorithm(loop.size() > kMaxLoopForCubicSearch)
                                .density_control_factor(m_density);
        // Plain triangulation only connects border vertices, so patchVertices stays empty and the
        // density has no effect; the other types insert vertices inside the hole.
        if (m_fillType == FillMeshHoleTriangulate) {
            PMP::triangulate_hole(sm, border, std::back_inserter(patchFaces), params);
        } else if (m_fillType == FillMeshHoleFlat) {
            PMP::triangulate_and_refine_hole(sm, border, std::back_inserter(patchFaces),
                                             std::back_inserter(patchVertices), params);
        } else {
            const unsigned int continuity = m_fillType == FillMeshHoleSmooth ? 2u : 1u;
            const auto result = PMP::triangulate_refine_and_fair_hole(
                sm, border, std::back_inserter(patchFaces), std::back_inserter(patchVertices),
                params.fairing_continuity(continuity));
            // The first element tells whether fairing succeeded. The patch exists either way, so
            // this is logged and not treated as a failure.
            if (!std::get<0>(result)) {
                LogSystem::Get()->Write(2, "FillHoles: fairing did not converge; the hole is closed unfaired");
            }
        }
    } catch (const std::exception& e) {
        // An exception leaves sm half done, but sm is local and nothing has been copied to the
        // mesh yet.
        LogSystem::Get()->Write(3, std::string("FillHoles: triangulation failed: ") + e.what());
        return false;
    }
    if (patchFaces.empty()) {
        return false;
    }

    // Copy the patch back: new vertices, then the new triangles.
    std::unordered_map<std::size_t, int> globalOfNew;
    std::vector<int> newVertices;
    for (cgal::VertexIndex v : patchVertices) {
        // Skips vertices that were already in the cut-out and repeated reports, so that each new
        // vertex is inserted into the mesh once.
        if (static_cast<std::size_t>(v) < oldSmVertices || globalOfNew.count(static_cast<std::size_t>(v))) {
            continue;
        }
        const int g = m_mesh.InsertVertex(cgal::FromPoint(sm.point(v)).ToVector3());
        globalOfNew[static_cast<std::size_t>(v)] = g;
        newVertices.push_back(g);
        // Keeps m_vf as long as the vertex list; the triangles inserted below index it with the
        // new vertex.
        m_vf.emplace_back();
    }
    std::vector<int> newTriangles;
    for (cgal::FaceIndex f : patchFaces) {
        int ids[3];
        int k = 0;
        for (cgal::HalfedgeIndex h : CGAL::halfedges_around_face(sm.halfedge(f), sm)) {
            // ids has room for three corners; this stops the walk before a fourth could be
            // written.
            if (k == 3) {
                break;
            }
            const std::size_t v = static_cast<std::size_t>(sm.target(h));
            if (v < oldSmVertices) {
                ids[k] = globalOf[v];
            } else {
                const auto it = globalOfNew.find(v);
                if (it == globalOfNew.end()) {
                    // A vertex the refinement did not report: add it too.
                    const int g = m_mesh.InsertVertex(cgal::FromPoint(sm.point(sm.target(h))).ToVector3());
                    globalOfNew[v] = g;
                    newVertices.push_back(g);
                    m_vf.emplace_back();
                    ids[k] = g;
                } else {
                    ids[k] = it->second;
                }
            }
            ++k;
        }
        // Surface_mesh's halfedge of a face ends at a corner; the cycle above
        // starts at the face's halfedge target, which keeps the winding.
        const int t = m_mesh.InsertTriangle(ids[0], ids[1], ids[2]);
        // A negative result means that the triangle was not added. It then stays out of m_vf and
        // of the reported triangles.
        if (t >= 0) {
            newTriangles.push_back(t);
            for (int c = 0; c < 3; ++c) {
                m_vf[ids[c]].push_back(t);
            }
        }
    }
    // Has to come after the insertions: the interpolation reads the patch's edges from the new
    // triangles and writes into the attribute slots of the new vertices and corners.
    Interpolate(loop, loopTriangles, newVertices, newTriangles);
    m_newTriangles.insert(m_newTriangles.end(), newTriangles.begin(), newTriangles.end());
    m_touched.insert(m_touched.end(), loop.begin(), loop.end());
    m_touched.insert(m_touched.end(), newVertices.begin(), newVertices.end());
    return true;
}

void HoleFiller::Interpolate(const std::vector<int>& loop, const std::vector<int>& loopTriangles,
                             const std::vector<int>& newVertices, const std::vector<int>& newTriangles)
{
    const int columns = m_layout.columns;
    const int n = static_cast<int>(newVertices.size());
    const std::vector<Triangle>& tris = *m_mesh.GetTriangleList();

    // Border values.
    std::unordered_map<int, std::vector<double>> known;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const int v = loop[i];
        std::vector<double> row(static_cast<std::size_t>(columns), 0.0);
        if (m_layout.input >= 0) {
            for (int k = 0; k < 3; ++k) {
                // The input has rows only for the vertices that existed before filling. That
                // suffices, because the loops were collected before the first insertion and
                // therefore name no new vertex.
                row[m_layout.input + k] = (*m_input)[3 * static_cast<std::size_t>(v) + k];
            }
        }
        if (m_layout.color >= 0) {
            const Color4 c = (*m_mesh.GetVertexColorList())[v];
            for (int k = 0; k < 4; ++k) {
                row[m_layout.color + k] = c[k];
            }
        }
        if (m_layout.vertexUv >= 0) {
            const Vector2f uv = (*m_mesh.GetVertexTexcoordList())[v];
            row[m_layout.vertexUv] = uv.u;
            row[m_layout.vertexUv + 1] = uv.v;
        }
        if (m_layout.cornerUv >= 0) {
            // Corner coordinates can differ between the triangles around a vertex, so the border
            // vertex takes them from the triangle along its outgoing loop edge. After a merge that
            // triangle names the earlier copy, which is why the comparison with v finds its
            // corner.
            const int t = loopTriangles[i];
            for (int k = 0; k < 3; ++k) {
                if (tris[t][k] == v) {
                    const Vector2f uv = (*m_mesh.GetTriangleTexcoordList())[3 * static_cast<std::size_t>(t) + k];
                    row[m_layout.cornerUv] = uv.u;
                    row[m_layout.cornerUv + 1] = uv.v;
                }
            }
        }
        known[v] = std::move(row);
    }

    // Harmonic values of the new vertices: each is the mean of its
    // neighbours in the patch (uniform Laplace equation, border fixed).
    std::unordered_map<int, int> unknownIndex;
    for (int i = 0; i < n; ++i) {
        unknownIndex[newVertices[i]] = i;
    }
    // At least one row and one column, even when there is nothing to solve; in that case no entry
    // is read.
    Eigen::MatrixXd values = Eigen::MatrixXd::Zero(std::max(n, 1), std::max(columns, 1));
    if (n > 0 && columns > 0) {
        std::vector<std::pair<int, int>> edges;
        for (int t : newTriangles) {
            for (int k = 0; k < 3; ++k) {
                const int a = tris[t][k];
                const int b = tris[t][(k + 1) % 3];
                // Ordering the two ends gives an edge the same pair from both of its triangles.
                // After sorting and removing repeats each edge counts once, whether it lies inside
                // the patch or on its rim.
                edges.emplace_back(std::min(a, b), std::max(a, b));
            }
        }
        std::sort(edges.begin(), edges.end());
        edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
        std::vector<Eigen::Triplet<double>> entries;
        Eigen::MatrixXd rhs = Eigen::MatrixXd::Zero(n, columns);
        std::vector<double> degree(static_cast<std::size_t>(n), 0.0);
        // Builds degree * x - (sum of new neighbours) = (sum of border neighbours) for each new
        // vertex. One with three border neighbours of values 0, 3 and 6 gets degree 3 and right
        // side 9, hence the value 3.
        for (const auto& e : edges) {
            const auto ia = unknownIndex.find(e.first);
            const auto ib = unknownIndex.find(e.second);
            const bool ua = ia != unknownIndex.end();
            const bool ub = ib != unknownIndex.end();
            if (ua) {
                degree[ia->second] += 1.0;
            }
            if (ub) {
                degree[ib->second] += 1.0;
            }
            // Two new vertices are each other's unknown, so both entries are written; this keeps
            // the matrix symmetric, as the LDLT solver requires.
            if (ua && ub) {
                entries.emplace_back(ia->second, ib->second, -1.0);
                entries.emplace_back(ib->second, ia->second, -1.0);
            } else if (ua || ub) {
                const int unknown = ua ? ia->second : ib->second;
                const int other = ua ? e.second : e.first;
                const auto kv = known.find(other);
                if (kv != known.end()) {
                    for (int c = 0; c < columns; ++c) {
                        rhs(unknown, c) += kv->second[c];
                    }
                } else {
                    degree[unknown] -= 1.0; // not a border vertex: no value
                }
            }
        }
        bool solved = false;
        bool connected = true;
        for (int i = 0; i < n; ++i) {
            // A new vertex without usable neighbours would give a zero row and a singular matrix.
            // One such vertex sends the whole patch to the mean below.
            if (degree[i] <= 0.0) {
                connected = false;
            }
            entries.emplace_back(i, i, degree[i]);
        }
        if (connected) {
            Eigen::SparseMatrix<double> a(n, n);
            a.setFromTriplets(entries.begin(), entries.end());
            Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> solver(a);
            if (solver.info() == Eigen::Success) {
                values = solver.solve(rhs);
                // A solve can report success and still return infinities or NaN, so the values are
                // checked as well.
                solved = solver.info() == Eigen::Success && values.allFinite();
            }
        }
        if (!solved) {
            // Mean of the border as a safe fallback.
            values = Eigen::MatrixXd::Zero(n, columns);
            // Row 0 serves as the accumulator; it exists because n is positive here.
            for (const auto& kv : known) {
                for (int c = 0; c < columns; ++c) {
                    values.row(0)(c) += kv.second[c];
                }
            }
            // The mean gets its own vector because the loop below overwrites row 0, from which it
            // is computed.
            const Eigen::RowVectorXd mean = values.row(0) / static_cast<double>(known.size());
            for (int i = 0; i < n; ++i) {
                values.row(i) = mean;
            }
        }
    }

    for (int i = 0; i < n; ++i) {
        const int v = newVertices[i];
        if (m_layout.input >= 0) {
            for (int k = 0; k < 3; ++k) {
                // Appended in the order of newVertices, which is the order of insertion, so the
                // output rows line up with the new vertices of the mesh.
                m_output.push_back(values(i, m_layout.input + k));
            }
        }
        if (m_layout.color >= 0) {
            Color4 c;
            for (int k = 0; k < 4; ++k) {
                // Rounded first and then clamped, so the conversion to a byte cannot wrap: 127.6
                // becomes 128, and a solver result of 255.7 becomes 255.
                const double x = std::min(255.0, std::max(0.0, std::round(values(i, m_layout.color + k))));
                c[k] = static_cast<std::uint8_t>(x);
            }
            (*m_mesh.GetVertexColorList())[v] = c;
        }
        if (m_layout.vertexUv >= 0) {
            (*m_mesh.GetVertexTexcoordList())[v] =
                Vector2f(static_cast<float>(values(i, m_layout.vertexUv)),
                         static_cast<float>(values(i, m_layout.vertexUv + 1)));
        }
    }
    if (m_layout.cornerUv >= 0) {
        std::vector<Vector2f>& cornerUv = *m_mesh.GetTriangleTexcoordList();
        // A corner at a new vertex takes the solved value and one at a border vertex the value
        // collected above, so the patch meets the coordinates of the triangles along the loop. A
        // corner with neither gets a default Vector2f.
        for (int t : newTriangles) {
            for (int k = 0; k < 3; ++k) {
                const int v = tris[t][k];
                Vector2f uv;
                const auto iu = unknownIndex.find(v);
                if (iu != unknownIndex.end()) {
                    uv = Vector2f(static_cast<float>(values(iu->second, m_layout.cornerUv)),
                                  static_cast<float>(values(iu->second, m_layout.cornerUv + 1)));
                } else {
                    const auto kv = known.find(v);
                    if (kv != known.end()) {
                        uv = Vector2f(static_cast<float>(kv->second[m_layout.cornerUv]),
                                      static_cast<float>(kv->second[m_layout.cornerUv + 1]));
                    }
                }
                cornerUv[3 * static_cast<std::size_t>(t) + k] = uv;
            }
        }
    }
    if (m_mesh.HasTriangleColor() && !loopTriangles.empty()) {
        std::vector<Color4>& colors = *m_mesh.GetTriangleColorList();
        // There is one colour per triangle and nothing to interpolate, so the whole patch takes
        // the colour of the triangle along the loop's first edge.
        const Color4 c = colors[loopTriangles[0]];
        for (int t : newTriangles) {
            colors[t] = c;
        }
    }
}

void HoleFiller::Merge(int from, int into, std::vector<std::pair<int, int>>& changes)
{
    std::vector<Triangle>& tris = *m_mesh.GetTriangleList();
    // from and into must differ, since the loop walks one list while it appends to the other. The
    // vertex from stays in the vertex list, but none of the triangles recorded for it uses it any
    // more.
    for (int t : m_vf[from]) {
        for (int k = 0; k < 3; ++k) {
            if (tris[t][k] == from) {
                tris[t][k] = into;
                changes.emplace_back(t, k);
            }
        }
        m_vf[into].push_back(t);
    }
    m_vf[from].clear();
}

void HoleFiller::Unmerge(int from, int into, const std::vector<std::pair<int, int>>& changes)
{
    std::vector<Triangle>& tris = *m_mesh.GetTriangleList();
    // Each recorded corner goes back to from, and its triangle returns to that vertex's list.
    for (const auto& change : changes) {
        tris[change.first][change.second] = from;
        m_vf[from].push_back(change.first);
    }
    std::vector<int>& faces = m_vf[into];
    // Takes the triangles that Merge added out of the list of into again; the remaining ones keep
    // their order.
    faces.erase(std::remove_if(faces.begin(), faces.end(),
                               [&](int t) {
                                   return std::any_of(changes.begin(), changes.end(),
                                                      [t](const std::pair<int, int>& c) { return c.first == t; });
                               }),
                faces.end());
}

// One simple piece of a border loop, with the border triangle of each of its
// edges (entry i: the triangle along the edge from vertex i to vertex i + 1).
struct Lobe
{
    std::vector<int> loop;
    std::vector<int> triangles;
};

// A loop that passes twice through one place (the manifold repair makes two
// copies of a vertex where two fans of triangles met, and a hole on both
// sides of it runs through both) is a figure of eight: filled as one
// polygon, its patch would fold over itself. It is cut there into simple
// lobes; merges receives (later copy, earlier copy) for every cut, the
// vertices the lobes name in place of the later copies.
std::vector<Lobe> SplitAtPinches(const std::vector<Vector3f>& verts, const std::vector<int>& loop,
                                 const std::vector<int>& loopTriangles, std::vector<std::pair<int, int>>& merges)
{
    std::vector<Lobe> lobes;
    Lobe open;
    // Maps a position to its index in the open piece. Positions are compared exactly, so two
    // vertices count as one place only if all three coordinates are equal.
    std::map<std::tuple<float, float, float>, std::size_t> at;
    auto key = [&](int v) { return std::make_tuple(verts[v].x, verts[v].y, verts[v].z); };
    // Take the loop a b c a' d e with triangles t0 to t5, where a' lies on a. At a' the piece a b
    // c with t0 t1 t2 is cut off, the open piece shrinks to a, now with t3, and (a', a) is
    // recorded. The end leaves a d e with t3 t4 t5.
    for (std::size_t k = 0; k < loop.size(); ++k) {
        const int v = loop[k];
        const auto found = at.find(key(v));
        // Only a different vertex at the same place is a cut. If the very same vertex comes round
        // again it is appended like any other, and the map keeps its first index.
        if (found == at.end() || open.loop[found->second] == v) {
            at.emplace(key(v), open.loop.size());
            open.loop.push_back(v);
            open.triangles.push_back(loopTriangles[k]);
            continue;
        }
        const std::size_t first = found->second;
        Lobe lobe;
        lobe.loop.assign(open.loop.begin() + static_cast<std::ptrdiff_t>(first), open.loop.end());
        lobe.triangles.assign(open.triangles.begin() + static_cast<std::ptrdiff_t>(first), open.triangles.end());
        // The vertices of the finished lobe leave the map, because their indices no longer fit the
        // shortened open piece. The pinch itself stays, so a third copy at that place is cut as
        // well.
        for (std::size_t j = first + 1; j < open.loop.size(); ++j) {
            at.erase(key(open.loop[j]));
        }
        open.loop.resize(first + 1);
        open.triangles.resize(first + 1);
        open.triangles[first] = loopTriangles[k]; // the edge on leaves from the later copy
        merges.emplace_back(v, open.loop[first]);
        lobes.push_back(std::move(lobe));
    }
    // What remains is the last lobe; without a pinch it is the whole loop, and merges stays empty.
    lobes.push_back(std::move(open));
    return lobes;
}

} // namespace

// Finds the border loops, chooses which to close, and fills them one after another in the mesh
// itself. Holes closed before a later one fails stay closed. With seeds, a loop is chosen when it
// passes through at least one of them, and the option for outer borders plays no part.
int FillMeshHole::FillHoles(TriMesh& mesh, const std::vector<int>* seedVertexIds, const FillMeshHoleOptions* options,
                            int fillType, const std::vector<double>* inputFields, std::vector<double>* outputFields,
                            std::vector<int>* newTriangleIds, FillMeshHoleReport* report)
{
    // Results are emptied before any check, so an early return leaves no old data in them. The
    // output vector must therefore not be the same object as the input fields.
    if (outputFields) {
        outputFields->clear();
    }
    if (newTriangleIds) {
        newTriangleIds->clear();
    }
    if (report) {
        *report = FillMeshHoleReport();
    }
    const FillMeshHoleOptions defaults;
    const FillMeshHoleOptions& opt = options ? *options : defaults;
    // The range test relies on Flat being the lowest fill type and Triangulate the highest. The
    // negated comparison catches a NaN density, and isfinite catches infinity.
    if (fillType < FillMeshHoleFlat || fillType > FillMeshHoleTriangulate || !(opt.densityFactor > 0.0) ||
        !std::isfinite(opt.densityFactor)) {
        return ErrorCode::InvalidArgument;
    }
    if (!mesh.CheckConsistency()) {
        return ErrorCode::InconsistentData;
    }
    const int nv = mesh.GetVertexCount();
    if (inputFields && inputFields->size() != 3 * static_cast<std::size_t>(nv)) {
        return ErrorCode::InvalidArgument;
    }
    if (seedVertexIds) {
        for (int v : *seedVertexIds) {
            if (v < 0 || v >= nv) {
                return ErrorCode::IndexOutOfRange;
            }
        }
    }
    if (mesh.GetTriangleCount() == 0) {
        return ErrorCode::EmptyInput;
    }
    SetApiProgress(0.0);

    std::vector<std::vector<int>> loops;
    std::vector<std::vector<int>> loopTriangles;
    {
        // The edge data describes the mesh before filling, so it is confined to this block and
        // gone before the mesh changes.
        TriMeshInfo info;
        info.CacheEdgeInfos(mesh, false);
        meshalgo::BoundaryLoops(mesh, info, loops, &loopTriangles);
    }
    std::vector<char> chosen(loops.size(), 0);
    if (seedVertexIds) {
        std::vector<char> isSeed(static_cast<std::size_t>(nv), 0);
        for (int v : *seedVertexIds) {
            isSeed[v] = 1;
        }
        // An empty seed list is not the same as none: it chooses no loop, and the call succeeds
        // without changing a triangle.
        for (std::size_t i = 0; i < loops.size(); ++i) {
            chosen[i] = std::any_of(loops[i].begin(), loops[i].end(), [&](int v) { return isSeed[v] != 0; });
        }
    } else {
        // Without seeds every loop is taken except those flagged as outer borders; with
        // fillOuterBorders set no flag is raised and all are filled.
        const std::vector<char> outer = opt.fillOuterBorders
                                            ? std::vector<char>(loops.size(), 0)
                                            : meshalgo::OuterBorderFlags(mesh, loops,
                                                                         ComputeMeshTopology::kOuterBorderAreaRatio);
        for (std::size_t i = 0; i < loops.size(); ++i) {
            chosen[i] = !outer[i];
        }
    }
    const int holeCount = static_cast<int>(std::count(chosen.begin(), chosen.end(), 1));
    SetApiProgress(0.05);

    // One filler serves all loops. It indexes the triangles once here and then updates that index
    // itself, so the mesh must not be changed behind its back until the last loop is done.
    HoleFiller filler(mesh, fillType, opt.densityFactor, inputFields);
    int filled = 0;
    int failed = 0;
    for (std::size_t i = 0; i < loops.size(); ++i) {
        if (!chosen[i]) {
            continue;
        }
        std::vector<std::pair<int, int>> merges;
        const std::vector<Lobe> lobes = SplitAtPinches(*mesh.GetVertexList(), loops[i], loopTriangles[i], merges);
        std::vector<std::vector<std::pair<int, int>>> changes(merges.size());
        // All merges come before the first Fill, because the lobes already name the earlier copies
        // while the triangles still use the later ones.
        for (std::size_t m = 0; m < merges.size(); ++m) {
            filler.Merge(merges[m].first, merges[m].second, changes[m]);
        }
        bool closed = false;
        for (const Lobe& lobe : lobes) {
            // Fill stands on the left of the || on purpose: the other way round, the first closed
            // lobe would keep the remaining ones from being tried. One closed lobe is enough for
            // the hole to count as filled.
            closed = filler.Fill(lobe.loop, lobe.triangles) || closed;
        }
        if (!closed) {
            // Undone in reverse order, the last merge first. This happens only when no lobe was
            // closed, so no new triangle refers to the merged vertices.
            for (std::size_t m = merges.size(); m-- > 0;) {
                filler.Unmerge(merges[m].first, merges[m].second, changes[m]);
            }
        }
        if (closed) {
            ++filled;
        } else {
            ++failed;
            LogSystem::Get()->Write(3, "FillHoles: could not close the hole through vertex " +
                                           std::to_string(loops[i].empty() ? -1 : loops[i][0]) + " (" +
                                           std::to_string(loops[i].size()) + " border vertices)");
        }
        // Filling covers the span from 0.05 to 0.95; after one of four holes the value is 0.275.
        SetApiProgress(0.05 + 0.9 * (filled + failed) / std::max(1, holeCount));
    }

    if (filled > 0 && (mesh.HasVertexNormal() || mesh.HasTriangleNormal())) {
        // Neighbours are collected afresh because the patches added vertices and triangles. Only
        // normals around the touched vertices and new triangles are updated, and only if the mesh
        // has normals at all.
        TriMeshInfo info;
        info.CacheVertexFaceNeighbors(mesh);
        meshalgo::UpdateNormalsLocally(mesh, info, filler.TouchedVertices(), filler.NewTriangles());
    }
    // Holds the rows of the new vertices alone, not those of the whole mesh.
    if (outputFields && inputFields) {
        *outputFields = filler.OutputFields();
    }
    if (newTriangleIds) {
        *newTriangleIds = filler.NewTriangles();
    }
    if (report) {
        report->holeCount = holeCount;
        report->filledCount = filled;
        report->failedCount = failed;
        // Counts growth only: later copies that a merge left without triangles are not removed
        // from the vertex list and do not lower this number.
        report->newVertexCount = mesh.GetVertexCount() - nv;
        report->newTriangleCount = static_cast<int>(filler.NewTriangles().size());
    }
    SetApiProgress(1.0);
    // Fails only when holes were chosen and none could be closed. A partial result counts as
    // success, and the report shows how many failed.
    return (holeCount > 0 && filled == 0) ? ErrorCode::Failed : ErrorCode::Success;
}

} // namespace DIZ
