/*
 * Decides once, at construction, which colour source the scene's mesh offers, and serves triangle
 * attributes and texture lookups from that choice. load gathers the corners' texture coordinates
 * or colours and, when present, their normals; albedo in the header blends them and goes through
 * sampleTexture in texture mode. The mesh and image are held by reference and must outlive the
 * model.
 */
#include "SurfaceModel.h"

#include <algorithm>

namespace sim {
namespace detail {

SurfaceModel::SurfaceModel(const Scene& scene) : m_mesh(scene.mesh()), m_texture(scene.texture())
{
    const std::size_t nv = std::size_t(m_mesh.GetVertexCount());
    const std::size_t nt = std::size_t(m_mesh.GetTriangleCount());
    const bool textured = !m_texture.empty() && m_texture.channels >= 3 && m_texture.width > 0 &&
                          m_texture.height > 0;
    // A list counts only when its length matches the mesh, because load indexes it without checks.
    // Per-corner coordinates need three entries per triangle, so 10 triangles need 30.
    if (textured && m_mesh.HasTriangleTexCoord() && m_mesh.GetTriangleTexcoordList()->size() == nt * 3) {
        m_mode = Mode::Texture;
        m_perCornerUv = true;
    } else if (textured && m_mesh.HasVertexTexCoord() && m_mesh.GetVertexTexcoordList()->size() == nv) {
        m_mode = Mode::Texture;
    } else if (m_mesh.HasVertexColor() && m_mesh.GetVertexColorList()->size() == nv) {
        m_mode = Mode::VertexColour;
    } else if (m_mesh.HasTriangleColor() && m_mesh.GetTriangleColorList()->size() == nt) {
        m_mode = Mode::TriangleColour;
    }
    m_vertexNormals = m_mesh.HasVertexNormal() && m_mesh.GetVertexNormalList()->size() == nv;
}

void SurfaceModel::load(int t, TriangleAttributes& a) const
{
    const DIZ::Triangle& tri = (*m_mesh.GetTriangleList())[std::size_t(t)];
    switch (m_mode) {
    case Mode::Texture:
        for (int k = 0; k < 3; ++k) {
            a.uv[k] = m_perCornerUv ? (*m_mesh.GetTriangleTexcoordList())[std::size_t(t) * 3 + k]
                                    : (*m_mesh.GetVertexTexcoordList())[std::size_t(tri[k])];
        }
        break;
    case Mode::VertexColour:
        for (int k = 0; k < 3; ++k) {
            const DIZ::Color4& c = (*m_mesh.GetVertexColorList())[std::size_t(tri[k])];
            a.colour[k][0] = c.r;
            a.colour[k][1] = c.g;
            a.colour[k][2] = c.b;
        }
        break;
    case Mode::TriangleColour:
        // The face colour goes to all three corners, so the barycentric blend in albedo gives it
        // back anywhere in the triangle.
        for (int k = 0; k < 3; ++k) {
            const DIZ::Color4& c = (*m_mesh.GetTriangleColorList())[std::size_t(t)];
            a.colour[k][0] = c.r;
            a.colour[k][1] = c.g;
            a.colour[k][2] = c.b;
        }
        break;
    case Mode::Plain:
        for (auto& corner : a.colour) {
            // Must stay equal to the grey in vertexAlbedo, or plain meshes would differ between
            // the two ways of shading.
            corner[0] = corner[1] = corner[2] = 200.0f;
        }
        break;
    }
    if (m_vertexNormals) {
        for (int k = 0; k < 3; ++k) {
            a.normal[k] = (*m_mesh.GetVertexNormalList())[std::size_t(tri[k])];
        }
    }
}

void SurfaceModel::sampleTexture(float u, float v, float rgb[3]) const
{
    // Bilinear, clamped at the edges; v = 0 is the bottom row.
    const float fx = std::min(std::max(u, 0.0f), 1.0f) * float(m_texture.width - 1);
    // Image row 0 is the top, so v is flipped: with a height of 101, v = 0.25 gives fy = 75.
    const float fy = (1.0f - std::min(std::max(v, 0.0f), 1.0f)) * float(m_texture.height - 1);
    const int x0 = int(fx), y0 = int(fy);
    // On the last column or row the neighbour falls back to the same texel, so u = 1 reads nothing
    // past the edge.
    const int x1 = std::min(x0 + 1, m_texture.width - 1), y1 = std::min(y0 + 1, m_texture.height - 1);
    const float ax = fx - float(x0), ay = fy - float(y0);
    for (int c = 0; c < 3; ++c) {
        const float top = m_texture.at(x0, y0, c) * (1.0f - ax) + m_texture.at(x1, y0, c) * ax;
        const float bottom = m_texture.at(x0, y1, c) * (1.0f - ax) + m_texture.at(x1, y1, c) * ax;
        rgb[c] = top * (1.0f - ay) + bottom * ay;
    }
}

} // namespace detail
} // namespace sim
