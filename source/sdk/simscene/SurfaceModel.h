#pragma once

// Inside the renderer: how the scene's mesh is coloured.

#include "Scene.h"

#include "Vector2f.h"
#include "Vector3f.h"

namespace sim {
namespace detail {

// The attributes of one triangle that shading needs.
struct TriangleAttributes
{
    float colour[3][3];      // per corner, 0..255 (vertex or triangle colours)
    DIZ::Vector2f uv[3];     // per corner, when textured
    DIZ::Vector3f normal[3]; // per corner, scene coordinates, when smooth
};

// How the surface of the scene's mesh is coloured and shaded.
class SurfaceModel
{
public:
    explicit SurfaceModel(const Scene& scene);

    bool hasVertexNormals() const { return m_vertexNormals; }
    // Whether the albedo varies within a triangle by a texture.
    bool textured() const { return m_mode == Mode::Texture; }
    // Whether albedo and shading normals belong to the vertices (vertex or
    // plain colours, smooth normals); vertexAlbedo then gives the albedo.
    bool shadedByVertex() const
    {
        return m_vertexNormals && (m_mode == Mode::VertexColour || m_mode == Mode::Plain);
    }
    void vertexAlbedo(int v, float rgb[3]) const
    {
        if (m_mode == Mode::VertexColour) {
            const DIZ::Color4& c = (*m_mesh.GetVertexColorList())[std::size_t(v)];
            rgb[0] = c.r;
            rgb[1] = c.g;
            rgb[2] = c.b;
        } else {
            rgb[0] = rgb[1] = rgb[2] = 200.0f;
        }
    }
    void load(int t, TriangleAttributes& a) const;
    // Albedo (0..255 per channel) at barycentric (b0, b1, b2).
    void albedo(const TriangleAttributes& a, float b0, float b1, float b2, float rgb[3]) const
    {
        if (m_mode == Mode::Texture) {
            sampleTexture(b0 * a.uv[0].u + b1 * a.uv[1].u + b2 * a.uv[2].u,
                          b0 * a.uv[0].v + b1 * a.uv[1].v + b2 * a.uv[2].v, rgb);
            return;
        }
        for (int c = 0; c < 3; ++c) {
            rgb[c] = b0 * a.colour[0][c] + b1 * a.colour[1][c] + b2 * a.colour[2][c];
        }
    }

private:
    enum class Mode { Texture, VertexColour, TriangleColour, Plain };
    void sampleTexture(float u, float v, float rgb[3]) const;

    const DIZ::TriMesh& m_mesh;
    const ColourImage& m_texture;
    Mode m_mode = Mode::Plain;
    bool m_perCornerUv = false;
    bool m_vertexNormals = false;
};

} // namespace detail
} // namespace sim
