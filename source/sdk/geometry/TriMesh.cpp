/*
 * Stores a mesh as parallel lists, one per attribute, and keeps each existing attribute's list in
 * step with the vertices or triangles it belongs to. The flags decide which lists take part:
 * inserting, reserving and the attribute setters skip an attribute that is off, and its getter
 * returns a default instead of indexing a list that may be empty. Element access by id is
 * unchecked, so ids must come from the insert calls or lie below the current counts. Callers may
 * also resize the lists directly; CheckConsistency then tells whether lengths and triangle ids
 * still fit together.
 */
#include "TriMesh.h"

#include "PointCloud.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace DIZ {

namespace {

// Swapping with a temporary gives the memory back; clear() alone would keep the capacity, which
// GetMemoryBytes would go on counting.
template <typename T>
void freeList(std::vector<T>& v)
{
    std::vector<T>().swap(v);
}

// Counts capacity, not size, so reserved but unused entries are included.
template <typename T>
std::size_t listBytes(const std::vector<T>& v)
{
    return v.capacity() * sizeof(T);
}

} // namespace

// Only vertex attributes can be chosen here; triangle attributes start off and need their
// SetHas... call.
TriMesh::TriMesh(bool hasVertexNormal, bool hasVertexColor, bool hasVertexTexCoord)
    : m_hasVertexNormal(hasVertexNormal), m_hasVertexColor(hasVertexColor), m_hasVertexTexCoord(hasVertexTexCoord)
{
}

// t is not range-checked; ids needs room for three entries, filled in the triangle's corner order.
void TriMesh::GetTriangleVertexIds(int t, int ids[3]) const
{
    const Triangle& tri = m_triangles[t];
    ids[0] = tri[0];
    ids[1] = tri[1];
    ids[2] = tri[2];
}

Vector3 TriMesh::GetVertexNormal(int v) const
{
    return m_hasVertexNormal ? m_vertexNormals[v].ToVector3() : Vector3();
}

Color4 TriMesh::GetVertexColor(int v) const
{
    return m_hasVertexColor ? m_vertexColors[v] : Color4();
}

Vector3 TriMesh::GetVertexTexcoord(int v) const
{
    return m_hasVertexTexCoord ? m_vertexTexcoords[v].ToVector3() : Vector3();
}

Vector3 TriMesh::GetTriangleNormal(int t) const
{
    return m_hasTriangleNormal ? m_triangleNormals[t].ToVector3() : Vector3();
}

// Corner entries lie three in a row per triangle: t = 2, corner = 1 reads entry 7. The cast comes
// before the multiplication so that 3 * t is computed in size_t and cannot overflow int. Neither t
// nor corner is checked.
Vector3 TriMesh::GetTriangleTexcoord(int t, int corner) const
{
    if (!m_hasTriangleTexCoord) {
        return {};
    }
    return m_triangleTexcoords[3 * static_cast<std::size_t>(t) + static_cast<std::size_t>(corner)].ToVector3();
}

Color4 TriMesh::GetTriangleColor(int t) const
{
    return m_hasTriangleColor ? m_triangleColors[t] : Color4();
}

// Switching on an attribute that is already on keeps its values: resize only adds default entries
// or cuts surplus ones until the length matches the vertex count. Switching off loses the values,
// so off and on again starts from defaults.
void TriMesh::SetHasVertexNormal(bool on)
{
    m_hasVertexNormal = on;
    if (on) {
        m_vertexNormals.resize(m_vertices.size());
    } else {
        freeList(m_vertexNormals);
    }
}

void TriMesh::SetHasVertexColor(bool on)
{
    m_hasVertexColor = on;
    if (on) {
        m_vertexColors.resize(m_vertices.size());
    } else {
        freeList(m_vertexColors);
    }
}

void TriMesh::SetHasVertexTexCoord(bool on)
{
    m_hasVertexTexCoord = on;
    if (on) {
        m_vertexTexcoords.resize(m_vertices.size());
    } else {
        freeList(m_vertexTexcoords);
    }
}

void TriMesh::SetHasTriangleNormal(bool on)
{
    m_hasTriangleNormal = on;
    if (on) {
        m_triangleNormals.resize(m_triangles.size());
    } else {
        freeList(m_triangleNormals);
    }
}

// Sized per corner, not per vertex: 4 triangles give 12 entries.
void TriMesh::SetHasTriangleTexCoord(bool on)
{
    m_hasTriangleTexCoord = on;
    if (on) {
        m_triangleTexcoords.resize(3 * m_triangles.size());
    } else {
        freeList(m_triangleTexcoords);
    }
}

void TriMesh::SetHasTriangleColor(bool on)
{
    m_hasTriangleColor = on;
    if (on) {
        m_triangleColors.resize(m_triangles.size());
    } else {
        freeList(m_triangleColors);
    }
}

// The shorter overloads all end in the four-argument one, so the lists grow together in a single
// place.
int TriMesh::InsertVertex(const Vector3& coord)
{
    return InsertVertex(coord, Vector3(), Color4(), Vector3());
}

int TriMesh::InsertVertex(const Vector3& coord, const Vector3& normal)
{
    return InsertVertex(coord, normal, Color4(), Vector3());
}

int TriMesh::InsertVertex(const Vector3& coord, const Vector3& normal, const Color4& color)
{
    return InsertVertex(coord, normal, color, Vector3());
}

// The id is the count before the append: with 4 vertices present the new one gets id 4. Every
// attribute that is on gains exactly one entry, which keeps its list as long as m_vertices; values
// for attributes that are off are dropped.
int TriMesh::InsertVertex(const Vector3& coord, const Vector3& normal, const Color4& color,
                          const Vector3& texcoord)
{
    const int id = GetVertexCount();
    m_vertices.emplace_back(coord);
    if (m_hasVertexNormal) {
        m_vertexNormals.emplace_back(normal);
    }
    if (m_hasVertexColor) {
        m_vertexColors.push_back(color);
    }
    if (m_hasVertexTexCoord) {
        m_vertexTexcoords.emplace_back(texcoord);
    }
    return id;
}

// The ids are tested before anything is appended, so a refused triangle leaves no half-added
// entries. With 4 vertices, (0, 1, 3) is accepted and (0, 1, 4) returns -1. Repeated ids such as
// (1, 1, 2) pass; FuseVertex drops such triangles.
int TriMesh::InsertTriangle(int a, int b, int c)
{
    const int n = GetVertexCount();
    if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) {
        return -1;
    }
    const int t = GetTriangleCount();
    m_triangles.emplace_back(a, b, c);
    if (m_hasTriangleNormal) {
        m_triangleNormals.emplace_back();
    }
    if (m_hasTriangleTexCoord) {
        m_triangleTexcoords.resize(m_triangleTexcoords.size() + 3);
    }
    if (m_hasTriangleColor) {
        m_triangleColors.emplace_back();
    }
    return t;
}

// Moves the position only; stored normals keep their old values until they are set or UpdateNormal
// runs.
void TriMesh::SetVertexCoord(int v, const Vector3& p)
{
    m_vertices[v] = Vector3f(p);
}

void TriMesh::SetVertexNormal(int v, const Vector3& n)
{
    if (m_hasVertexNormal) {
        m_vertexNormals[v] = Vector3f(n);
    }
}

void TriMesh::SetVertexColor(int v, const Color4& c)
{
    if (m_hasVertexColor) {
        m_vertexColors[v] = c;
    }
}

void TriMesh::SetVertexTexcoord(int v, const Vector3& uv)
{
    if (m_hasVertexTexCoord) {
        m_vertexTexcoords[v] = Vector2f(uv);
    }
}

// Unlike InsertTriangle this stores the ids unchecked; CheckConsistency reports ids outside the
// vertex range afterwards.
void TriMesh::SetTriangleVertexIds(int t, int a, int b, int c)
{
    m_triangles[t] = Triangle(a, b, c);
}

void TriMesh::SetTriangleNormal(int t, const Vector3& n)
{
    if (m_hasTriangleNormal) {
        m_triangleNormals[t] = Vector3f(n);
    }
}

void TriMesh::SetTriangleTexcoord(int t, int corner, const Vector3& uv)
{
    if (m_hasTriangleTexCoord) {
        m_triangleTexcoords[3 * static_cast<std::size_t>(t) + static_cast<std::size_t>(corner)] = Vector2f(uv);
    }
}

void TriMesh::SetTriangleColor(int t, const Color4& c)
{
    if (m_hasTriangleColor) {
        m_triangleColors[t] = c;
    }
}

// All lists are emptied whatever the flags say, so their lengths match again. clear() keeps the
// capacity, which makes refilling the mesh cheap; switching an attribute off is what releases its
// memory.
void TriMesh::Clear()
{
    m_vertices.clear();
    m_vertexNormals.clear();
    m_vertexColors.clear();
    m_vertexTexcoords.clear();
    m_triangles.clear();
    m_triangleNormals.clear();
    m_triangleTexcoords.clear();
    m_triangleColors.clear();
}

// Zero or negative counts are skipped, since a negative one would turn into a huge size_t. Lists
// of attributes that are off get nothing, so set the flags before calling this.
void TriMesh::Reserve(int vertexCount, int triangleCount)
{
    if (vertexCount > 0) {
        const auto n = static_cast<std::size_t>(vertexCount);
        m_vertices.reserve(n);
        if (m_hasVertexNormal) {
            m_vertexNormals.reserve(n);
        }
        if (m_hasVertexColor) {
            m_vertexColors.reserve(n);
        }
        if (m_hasVertexTexCoord) {
            m_vertexTexcoords.reserve(n);
        }
    }
    if (triangleCount > 0) {
        const auto n = static_cast<std::size_t>(triangleCount);
        m_triangles.reserve(n);
        if (m_hasTriangleNormal) {
            m_triangleNormals.reserve(n);
        }
        if (m_hasTriangleTexCoord) {
            m_triangleTexcoords.reserve(3 * n);
        }
        if (m_hasTriangleColor) {
            m_triangleColors.reserve(n);
        }
    }
}

// Goes through the noexcept moves, so the lists change hands without copying elements, and the
// flags go with them. A list pointer obtained earlier still belongs to the same mesh object, whose
// list now holds the other's data.
void TriMesh::Swap(TriMesh& other) noexcept
{
    std::swap(*this, other);
}

std::unique_ptr<PointCloud> TriMesh::ExtractPointCloud(bool withNormal, bool withColor) const
{
    // Colours whose length does not match the vertices are left out, because the cloud needs one
    // per point.
    const bool color = withColor && m_hasVertexColor && m_vertexColors.size() == m_vertices.size();
    auto cloud = std::make_unique<PointCloud>(withNormal, color, false, false);
    const int n = GetVertexCount();
    // The coordinate lists must have n entries before the loop below writes them by index.
    cloud->Resize(n);
    std::vector<float>& x = *cloud->GetCoordXList();
    std::vector<float>& y = *cloud->GetCoordYList();
    std::vector<float>& z = *cloud->GetCoordZList();
    for (int i = 0; i < n; ++i) {
        x[i] = m_vertices[i].x;
        y[i] = m_vertices[i].y;
        z[i] = m_vertices[i].z;
    }
    if (withNormal) {
        const std::vector<Vector3f>* normals = &m_vertexNormals;
        // Declared outside the if because normals may point into it until the copy loop is done.
        TriMesh computed;
        // A normal list of the wrong length is treated like a missing one, as the loop below reads
        // n entries from it.
        if (!m_hasVertexNormal || m_vertexNormals.size() != m_vertices.size()) {
            // Compute on a copy of positions and triangles only.
            *computed.GetVertexList() = m_vertices;
            *computed.GetTriangleList() = m_triangles;
            computed.UpdateNormal();
            normals = computed.GetVertexNormalList();
        }
        std::vector<float>& nx = *cloud->GetNormalXList();
        std::vector<float>& ny = *cloud->GetNormalYList();
        std::vector<float>& nz = *cloud->GetNormalZList();
        for (int i = 0; i < n; ++i) {
            nx[i] = (*normals)[i].x;
            ny[i] = (*normals)[i].y;
            nz[i] = (*normals)[i].z;
        }
    }
    if (color) {
        *cloud->GetColorList() = m_vertexColors;
    }
    return cloud;
}

// Vertices with a NaN or infinite coordinate are skipped, so the result is also false when no
// visited vertex is finite. With 10 vertices and stride 4 only vertices 0, 4 and 8 are looked at;
// the others may lie outside the box.
bool TriMesh::GetBoundingBox(Vector3& min, Vector3& max, int stride) const
{
    const std::size_t step = static_cast<std::size_t>(std::max(stride, 1));
    Vector3f lo, hi;
    bool any = false;
    for (std::size_t i = 0; i < m_vertices.size(); i += step) {
        const Vector3f& p = m_vertices[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            continue;
        }
        // The first finite vertex seeds both corners; starting from the default corners would
        // stretch the box to include them.
        if (!any) {
            lo = hi = p;
            any = true;
            continue;
        }
        lo.x = std::min(lo.x, p.x);
        lo.y = std::min(lo.y, p.y);
        lo.z = std::min(lo.z, p.z);
        hi.x = std::max(hi.x, p.x);
        hi.y = std::max(hi.y, p.y);
        hi.z = std::max(hi.z, p.z);
    }
    min = lo.ToVector3();
    max = hi.ToVector3();
    return any;
}

// Lists are measured only for attributes that are on; entries left in a list whose flag is off do
// not count as an error. Normal and colour lists are compared with their element count, corner
// texture coordinates with three times the triangle count.
bool TriMesh::CheckConsistency() const
{
    const std::size_t nv = m_vertices.size();
    const std::size_t nt = m_triangles.size();
    if ((m_hasVertexNormal && m_vertexNormals.size() != nv) || (m_hasVertexColor && m_vertexColors.size() != nv) ||
        (m_hasVertexTexCoord && m_vertexTexcoords.size() != nv) ||
        (m_hasTriangleNormal && m_triangleNormals.size() != nt) ||
        (m_hasTriangleTexCoord && m_triangleTexcoords.size() != 3 * nt) ||
        (m_hasTriangleColor && m_triangleColors.size() != nt)) {
        return false;
    }
    const int n = static_cast<int>(nv);
    for (const Triangle& t : m_triangles) {
        for (int k = 0; k < 3; ++k) {
            if (t[k] < 0 || t[k] >= n) {
                return false;
            }
        }
    }
    return true;
}

// Covers the lists' allocated storage, not the mesh object itself.
std::size_t TriMesh::GetMemoryBytes() const
{
    return listBytes(m_vertices) + listBytes(m_vertexNormals) + listBytes(m_vertexColors) +
           listBytes(m_vertexTexcoords) + listBytes(m_triangles) + listBytes(m_triangleNormals) +
           listBytes(m_triangleTexcoords) + listBytes(m_triangleColors);
}

} // namespace DIZ
