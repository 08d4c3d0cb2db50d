#pragma once

#include "Color4.h"
#include "ITriMesh.h"
#include "PointCloud.h"
#include "Triangle.h"
#include "Vector2f.h"
#include "Vector3.h"
#include "Vector3f.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace DIZ {

class TriMeshInfo;

// A triangle mesh stored as lists: vertex positions (three floats), optional
// vertex normals, colours (Color4) and texture coordinates (two floats);
// triangles (three int vertex ids), optional triangle normals, per-corner
// texture coordinates (three per triangle, entry 3t + corner) and triangle
// colours.
//
// Which attributes exist is a flag per attribute, set at construction or
// with the SetHas... operations; switching one on sizes its list with
// default values, switching it off frees it. The vertex and triangle counts
// are the lengths of the vertex and triangle lists. The list getters hand
// out the lists themselves; a caller that resizes one keeps the others of
// the existing attributes at the same length (CheckConsistency tells
// whether that holds; the library's operations refuse inconsistent meshes).
//
// Not thread-safe: concurrent readers are fine, a writer needs exclusive
// access.
class TriMesh final : public ITriMesh
{
public:
    explicit TriMesh(bool hasVertexNormal = false, bool hasVertexColor = false,
                     bool hasVertexTexCoord = false);
    TriMesh(const TriMesh&) = default;
    TriMesh(TriMesh&&) noexcept = default;
    TriMesh& operator=(const TriMesh&) = default;
    TriMesh& operator=(TriMesh&&) noexcept = default;
    ~TriMesh() override = default;

    // --- ITriangleList / ITriMesh
    int GetTriangleCount() const override { return static_cast<int>(m_triangles.size()); }
    void GetTriangleVertexIds(int t, int ids[3]) const override;
    int GetVertexCount() const override { return static_cast<int>(m_vertices.size()); }
    Vector3 GetVertexCoord(int v) const override { return m_vertices[v].ToVector3(); }
    bool HasVertexNormal() const override { return m_hasVertexNormal; }
    bool HasVertexColor() const override { return m_hasVertexColor; }
    bool HasVertexTexCoord() const override { return m_hasVertexTexCoord; }
    bool HasTriangleNormal() const override { return m_hasTriangleNormal; }
    bool HasTriangleTexCoord() const override { return m_hasTriangleTexCoord; }
    bool HasTriangleColor() const override { return m_hasTriangleColor; }
    Vector3 GetVertexNormal(int v) const override;
    Color4 GetVertexColor(int v) const override;
    Vector3 GetVertexTexcoord(int v) const override;
    Vector3 GetTriangleNormal(int t) const override;
    Vector3 GetTriangleTexcoord(int t, int corner) const override;
    Color4 GetTriangleColor(int t) const override;

    bool IsEmpty() const { return m_vertices.empty(); }
    Triangle GetTriangle(int t) const { return m_triangles[t]; }

    // --- attribute flags
    void SetHasVertexNormal(bool on);
    void SetHasVertexColor(bool on);
    void SetHasVertexTexCoord(bool on);
    void SetHasTriangleNormal(bool on);
    void SetHasTriangleTexCoord(bool on);
    void SetHasTriangleColor(bool on);

    // --- building. InsertVertex appends a vertex and returns its id;
    // attributes the mesh has take the given values (or their defaults),
    // the others are ignored.
    int InsertVertex(const Vector3& coord);
    int InsertVertex(const Vector3& coord, const Vector3& normal);
    int InsertVertex(const Vector3& coord, const Vector3& normal, const Color4& color);
    int InsertVertex(const Vector3& coord, const Vector3& normal, const Color4& color,
                     const Vector3& texcoord);
    // Appends a triangle over existing vertices and returns its index, or -1
    // (nothing added) when an id is outside the vertex range. Triangle
    // attributes the mesh has start at their defaults.
    int InsertTriangle(int a, int b, int c);
    int InsertTriangle(const Triangle& t) { return InsertTriangle(t[0], t[1], t[2]); }

    // --- per element setters (ids not range-checked; the attribute setters
    // write only when the attribute exists)
    void SetVertexCoord(int v, const Vector3& p);
    void SetVertexNormal(int v, const Vector3& n);
    void SetVertexColor(int v, const Color4& c);
    void SetVertexTexcoord(int v, const Vector3& uv);
    void SetTriangleVertexIds(int t, int a, int b, int c);
    void SetTriangleNormal(int t, const Vector3& n);
    void SetTriangleTexcoord(int t, int corner, const Vector3& uv);
    void SetTriangleColor(int t, const Color4& c);

    // Removes all vertices and triangles; attribute flags stay.
    void Clear();
    void Reserve(int vertexCount, int triangleCount);
    void Swap(TriMesh& other) noexcept;

    // --- normals
    // Triangle normals (unit, zero for a degenerate triangle) and vertex
    // normals (sum of the adjacent triangles' cross products, i.e. weighted
    // by area, normalised). A vertex without a non-degenerate triangle keeps
    // its previous normal (zero when it had none). Sets both normal flags.
    void UpdateNormal();
    // The same, limited to what the listed vertices touch: the normals of
    // their triangles and the vertex normals of every vertex of those
    // triangles. Ids outside the vertex range are ignored. Without vertex
    // or triangle normals it runs UpdateNormal. The second form takes the
    // triangles around each vertex from a TriMeshInfo whose vertex-face
    // neighbours were cached for this mesh (falls back to the first form
    // when they were not or the counts differ).
    void UpdateNormalWithSubVertices(const std::vector<int>& vertexIds);
    void UpdateNormalWithSubVertices(const std::vector<int>& vertexIds, const TriMeshInfo& info);

    // Merges vertices with exactly the same position (as STL files store one
    // copy of a vertex per triangle). The merged vertex keeps the attributes
    // of its first copy; when copies differ in vertex texture coordinates
    // and the mesh has no per-corner ones yet, per-corner texture
    // coordinates are made from the vertex ones first so that the mapping
    // stays. Triangles that collapse (two corners on one vertex) are
    // removed. Order of the surviving vertices and triangles is kept.
    // Returns the number of vertices removed.
    int FuseVertex();

    // A new point cloud of the vertices (same order), with normals when
    // withNormal (the vertex normals, or area-weighted ones computed on the
    // fly when the mesh has none; the mesh is not changed) and with colours
    // when withColor and the mesh has vertex colours.
    std::unique_ptr<PointCloud> ExtractPointCloud(bool withNormal, bool withColor) const;

    // Axis-aligned box of the vertices (every stride-th; stride < 1 counts
    // as 1); false and both corners zero without vertices.
    bool GetBoundingBox(Vector3& min, Vector3& max, int stride = 1) const;

    // True when every existing attribute list has the right length and every
    // triangle's ids lie inside the vertex range.
    bool CheckConsistency() const;

    std::size_t GetMemoryBytes() const;

    // --- lists
    std::vector<Vector3f>* GetVertexList() { return &m_vertices; }
    const std::vector<Vector3f>* GetVertexList() const { return &m_vertices; }
    std::vector<Vector3f>* GetVertexNormalList() { return &m_vertexNormals; }
    const std::vector<Vector3f>* GetVertexNormalList() const { return &m_vertexNormals; }
    std::vector<Color4>* GetVertexColorList() { return &m_vertexColors; }
    const std::vector<Color4>* GetVertexColorList() const { return &m_vertexColors; }
    std::vector<Vector2f>* GetVertexTexcoordList() { return &m_vertexTexcoords; }
    const std::vector<Vector2f>* GetVertexTexcoordList() const { return &m_vertexTexcoords; }
    std::vector<Triangle>* GetTriangleList() { return &m_triangles; }
    const std::vector<Triangle>* GetTriangleList() const { return &m_triangles; }
    std::vector<Vector3f>* GetTriangleNormalList() { return &m_triangleNormals; }
    const std::vector<Vector3f>* GetTriangleNormalList() const { return &m_triangleNormals; }
    // Three entries per triangle: 3t + corner.
    std::vector<Vector2f>* GetTriangleTexcoordList() { return &m_triangleTexcoords; }
    const std::vector<Vector2f>* GetTriangleTexcoordList() const { return &m_triangleTexcoords; }
    std::vector<Color4>* GetTriangleColorList() { return &m_triangleColors; }
    const std::vector<Color4>* GetTriangleColorList() const { return &m_triangleColors; }

private:
    std::vector<Vector3f> m_vertices;
    std::vector<Vector3f> m_vertexNormals;
    std::vector<Color4> m_vertexColors;
    std::vector<Vector2f> m_vertexTexcoords;
    std::vector<Triangle> m_triangles;
    std::vector<Vector3f> m_triangleNormals;
    std::vector<Vector2f> m_triangleTexcoords;
    std::vector<Color4> m_triangleColors;
    bool m_hasVertexNormal = false;
    bool m_hasVertexColor = false;
    bool m_hasVertexTexCoord = false;
    bool m_hasTriangleNormal = false;
    bool m_hasTriangleTexCoord = false;
    bool m_hasTriangleColor = false;
};

} // namespace DIZ
