/*
 * Copies geometry between the library's float containers and CGAL's structures. Going in, vertices
 * are added first so that triangle ids can be used directly, attributes become property maps, and
 * a triangle that cannot be added is counted and leaves no attributes behind. Coming back, the
 * maps found by name decide which attributes the result has, and vertices are renumbered without
 * gaps. The soup conversion copies everything in order, while the point-list conversion drops
 * invalid points and can record where each kept point came from.
 */
#include "CgalAdapter.h"

#include <cmath>
#include <utility>

namespace DIZ {
namespace cgal {

namespace {

Vector3K toVector(const Vector3f& v)
{
    return Vector3K(v.x, v.y, v.z);
}

// The kernel computes in doubles, so precision is lost only in the narrowing to float.
Vector3f fromVector(const Vector3K& v)
{
    return Vector3f(static_cast<float>(CGAL::to_double(v.x())), static_cast<float>(CGAL::to_double(v.y())),
                    static_cast<float>(CGAL::to_double(v.z())));
}

} // namespace

int ToSurfaceMesh(const TriMesh& mesh, SurfaceMesh& out, std::vector<int>* skipped)
{
    out.clear();
    if (skipped) {
        skipped->clear();
    }
    const std::vector<Vector3f>& vertices = *mesh.GetVertexList();
    const std::vector<Triangle>& triangles = *mesh.GetTriangleList();
    const int nv = static_cast<int>(vertices.size());
    // Three edges per triangle is the upper bound, reached when no two triangles share an edge; a
    // closed mesh needs half of that.
    out.reserve(static_cast<SurfaceMesh::size_type>(vertices.size()),
                static_cast<SurfaceMesh::size_type>(3 * triangles.size()),
                static_cast<SurfaceMesh::size_type>(triangles.size()));
    for (const Vector3f& v : vertices) {
        out.add_vertex(ToPoint(v));
    }

    // An attribute travels only when its flag is set and its list has the matching length, which
    // keeps the indexed reads below in range. Corner coordinates need three entries per triangle.
    const bool vn = mesh.HasVertexNormal() && mesh.GetVertexNormalList()->size() == vertices.size();
    const bool vc = mesh.HasVertexColor() && mesh.GetVertexColorList()->size() == vertices.size();
    const bool vt = mesh.HasVertexTexCoord() && mesh.GetVertexTexcoordList()->size() == vertices.size();
    const bool fn = mesh.HasTriangleNormal() && mesh.GetTriangleNormalList()->size() == triangles.size();
    const bool fc = mesh.HasTriangleColor() && mesh.GetTriangleColorList()->size() == triangles.size();
    const bool ht = mesh.HasTriangleTexCoord() && mesh.GetTriangleTexcoordList()->size() == 3 * triangles.size();

    if (vn) {
        auto map = out.add_property_map<VertexIndex, Vector3K>("v:normal", Vector3K(0, 0, 0)).first;
        for (int i = 0; i < nv; ++i) {
            map[VertexIndex(i)] = toVector((*mesh.GetVertexNormalList())[i]);
        }
    }
    if (vc) {
        auto map = out.add_property_map<VertexIndex, Color4>("v:color", Color4()).first;
        for (int i = 0; i < nv; ++i) {
            map[VertexIndex(i)] = (*mesh.GetVertexColorList())[i];
        }
    }
    if (vt) {
        auto map = out.add_property_map<VertexIndex, Vector2f>("v:uv", Vector2f()).first;
        for (int i = 0; i < nv; ++i) {
            map[VertexIndex(i)] = (*mesh.GetVertexTexcoordList())[i];
        }
    }
    // The face and halfedge maps are created before any face exists; Surface_mesh extends them
    // with the default value as add_face creates elements.
    SurfaceMesh::Property_map<FaceIndex, Vector3K> faceNormal;
    SurfaceMesh::Property_map<FaceIndex, Color4> faceColor;
    SurfaceMesh::Property_map<HalfedgeIndex, Vector2f> cornerUv;
    if (fn) {
        faceNormal = out.add_property_map<FaceIndex, Vector3K>("f:normal", Vector3K(0, 0, 0)).first;
    }
    if (fc) {
        faceColor = out.add_property_map<FaceIndex, Color4>("f:color", Color4()).first;
    }
    if (ht) {
        cornerUv = out.add_property_map<HalfedgeIndex, Vector2f>("h:uv", Vector2f()).first;
    }

    int failed = 0;
    for (int t = 0; t < static_cast<int>(triangles.size()); ++t) {
        const Triangle& tri = triangles[t];
        // A default-constructed index equals null_face(), so a triangle that fails the checks
        // below and never reaches add_face is handled by the same branch as one that add_face
        // rejects.
        FaceIndex f;
        const bool inRange = tri[0] >= 0 && tri[1] >= 0 && tri[2] >= 0 && tri[0] < nv && tri[1] < nv && tri[2] < nv;
        if (inRange && tri[0] != tri[1] && tri[1] != tri[2] && tri[0] != tri[2]) {
            f = out.add_face(VertexIndex(tri[0]), VertexIndex(tri[1]), VertexIndex(tri[2]));
        }
        // After a skipped triangle the face indices lag behind the triangle ids: if triangle 2 is
        // left out, triangle 3 becomes face 2. That is why attributes are read at t but written at
        // f.
        if (f == SurfaceMesh::null_face()) {
            ++failed;
            if (skipped) {
                skipped->push_back(t);
            }
            continue;
        }
        if (fn) {
            faceNormal[f] = toVector((*mesh.GetTriangleNormalList())[t]);
        }
        if (fc) {
            faceColor[f] = (*mesh.GetTriangleColorList())[t];
        }
        if (ht) {
            for (HalfedgeIndex h : CGAL::halfedges_around_face(out.halfedge(f), out)) {
                const int v = static_cast<int>(out.target(h));
                // The corner is found by vertex id because the walk around the face need not start
                // at corner 0. The ids are known to differ here, so the match is unique. For
                // triangle 5 with ids (7, 4, 9), the halfedge pointing at 9 is corner 2 and reads
                // entry 3 * 5 + 2 = 17.
                const int corner = (v == tri[0]) ? 0 : (v == tri[1] ? 1 : 2);
                cornerUv[h] = (*mesh.GetTriangleTexcoordList())[3 * static_cast<std::size_t>(t) +
                                                                 static_cast<std::size_t>(corner)];
            }
        }
    }
    return failed;
}

// The result is built in a local mesh and swapped in at the end, so dst keeps its old contents
// until the conversion is complete.
void FromSurfaceMesh(const SurfaceMesh& mesh, TriMesh& dst)
{
    const auto vn = mesh.property_map<VertexIndex, Vector3K>("v:normal");
    const auto vc = mesh.property_map<VertexIndex, Color4>("v:color");
    const auto vt = mesh.property_map<VertexIndex, Vector2f>("v:uv");
    const auto fn = mesh.property_map<FaceIndex, Vector3K>("f:normal");
    const auto fc = mesh.property_map<FaceIndex, Color4>("f:color");
    const auto ht = mesh.property_map<HalfedgeIndex, Vector2f>("h:uv");

    TriMesh out(vn.second, vc.second, vt.second);
    out.SetHasTriangleNormal(fn.second);
    out.SetHasTriangleColor(fc.second);
    out.SetHasTriangleTexCoord(ht.second);
    out.Reserve(static_cast<int>(mesh.number_of_vertices()), static_cast<int>(mesh.number_of_faces()));

    // Sized by num_vertices, which also counts removed vertices, because an index can exceed the
    // number of live ones. With vertices 0 to 3 and vertex 1 removed, the table becomes 0, -1, 1,
    // 2.
    std::vector<int> newId(mesh.num_vertices(), -1);
    for (VertexIndex v : mesh.vertices()) {
        newId[static_cast<std::size_t>(v)] = out.GetVertexCount();
        out.GetVertexList()->push_back(FromPoint(mesh.point(v)));
        if (vn.second) {
            out.GetVertexNormalList()->push_back(fromVector(vn.first[v]));
        }
        if (vc.second) {
            out.GetVertexColorList()->push_back(vc.first[v]);
        }
        if (vt.second) {
            out.GetVertexTexcoordList()->push_back(vt.first[v]);
        }
    }
    for (FaceIndex f : mesh.faces()) {
        int ids[3];
        HalfedgeIndex hs[3];
        int k = 0;
        bool triangle = true;
        for (HalfedgeIndex h : CGAL::halfedges_around_face(mesh.halfedge(f), mesh)) {
            // A fourth halfedge shows that the face is not a triangle; leaving here also keeps the
            // writes to the three-element arrays in bounds.
            if (k == 3) {
                triangle = false;
                break;
            }
            // Ids and halfedges are stored at the same position, so the texture coordinate read
            // from hs[c] below belongs to corner ids[c]. The triangle may begin at another corner
            // than it did before the conversion, but its orientation stays.
            hs[k] = h;
            ids[k] = newId[static_cast<std::size_t>(mesh.target(h))];
            ++k;
        }
        if (!triangle || k != 3) {
            continue;
        }
        out.GetTriangleList()->emplace_back(ids[0], ids[1], ids[2]);
        if (fn.second) {
            out.GetTriangleNormalList()->push_back(fromVector(fn.first[f]));
        }
        if (fc.second) {
            out.GetTriangleColorList()->push_back(fc.first[f]);
        }
        if (ht.second) {
            for (int c = 0; c < 3; ++c) {
                out.GetTriangleTexcoordList()->push_back(ht.first[hs[c]]);
            }
        }
    }
    dst.Swap(out);
}

// Entry t is triangle t with its corners in the same order. Ids are cast as they stand, so they
// must not be negative.
void ToPolygonSoup(const TriMesh& mesh, std::vector<Point3>& points,
                   std::vector<std::array<std::size_t, 3>>& triangles)
{
    points.clear();
    triangles.clear();
    points.reserve(mesh.GetVertexList()->size());
    for (const Vector3f& v : *mesh.GetVertexList()) {
        points.push_back(ToPoint(v));
    }
    triangles.reserve(mesh.GetTriangleList()->size());
    for (const Triangle& t : *mesh.GetTriangleList()) {
        triangles.push_back({static_cast<std::size_t>(t[0]), static_cast<std::size_t>(t[1]),
                             static_cast<std::size_t>(t[2])});
    }
}

void ToPointList(const PointCloud& cloud, std::vector<Point3>& points, std::vector<Vector3K>* normals,
                 std::vector<int>* sourceIndex)
{
    points.clear();
    if (normals) {
        normals->clear();
    }
    if (sourceIndex) {
        sourceIndex->clear();
    }
    const int n = cloud.GetPointCount();
    points.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Skipping shifts the positions in the output: with only points 0 and 3 valid, the lists
        // have two entries and sourceIndex holds 0, 3. The optional lists grow together with
        // points, so one index fits all of them.
        if (!cloud.IsPointValid(i)) {
            continue;
        }
        const Vector3 p = cloud.GetPointCoord(i);
        points.emplace_back(p.x, p.y, p.z);
        if (normals) {
            const Vector3 nrm = cloud.GetPointNormal(i);
            normals->emplace_back(nrm.x, nrm.y, nrm.z);
        }
        if (sourceIndex) {
            sourceIndex->push_back(i);
        }
    }
}

} // namespace cgal
} // namespace DIZ
