#pragma once

// Inside the renderer: what a pixel of a rendered view sees.

#include "Rasterizer.h"
#include "SurfaceModel.h"

#include "Matrix4x4.h"
#include "Vector3f.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace sim {
namespace detail {

inline DIZ::Vector3f sub(const DIZ::Vector3f& a, const DIZ::Vector3f& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline DIZ::Vector3f cross(const DIZ::Vector3f& a, const DIZ::Vector3f& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float dot(const DIZ::Vector3f& a, const DIZ::Vector3f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// One rendered view: its camera, its scene-to-camera transform and the
// visibility buffer.
struct ViewContext
{
    const Rasterizer* raster = nullptr;
    const DIZ::TriMesh* mesh = nullptr;
    float fx = 0, fy = 0, cx = 0, cy = 0;
    float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // scene -> camera
    DIZ::Matrix4x4 sceneToCamera;
};

// The surface seen through a pixel.
struct Hit
{
    int triangle = -1;
    float z = 0.0f;
    DIZ::Vector3f point;
    DIZ::Vector3f faceNormal;  // unit, towards the camera
    float b0 = 0, b1 = 0, b2 = 0;
};

// Finds what a pixel sees and shades it, keeping the last triangle's set-up
// (neighbouring pixels mostly see the same triangle). One per thread.
class SurfaceSampler
{
public:
    SurfaceSampler(const ViewContext& view, const SurfaceModel& surface)
        : m_view(view),
          m_surface(surface),
          m_ids(view.raster->triangleIds()),
          m_width(view.raster->width()),
          m_invFx(1.0f / view.fx),
          m_invFy(1.0f / view.fy)
    {
    }

    // Intersects the ray through pixel (x, y) with the triangle the z-buffer
    // holds there; false where nothing is seen.
    bool hit(int x, int y, Hit& h)
    {
        const int t = m_ids[std::size_t(y) * m_width + x];
        if (t < 0) {
            return false;
        }
        if (t != m_triangle) {
            load(t);
        }
        if (!m_valid) {
            return false;
        }
        const DIZ::Vector3f d((float(x) - m_view.cx) * m_invFx, (float(y) - m_view.cy) * m_invFy, 1.0f);
        const float denom = dot(m_n, d);
        if (denom == 0.0f) {
            return false;
        }
        const float z = m_np0 / denom;
        if (!(z > 0.0f)) {
            return false;
        }
        h.triangle = t;
        h.z = z;
        h.point = DIZ::Vector3f(d.x * z, d.y * z, z);
        const DIZ::Vector3f w = sub(h.point, m_p0);
        float b1 = dot(cross(w, m_e2), m_n) * m_invNn;
        float b2 = dot(cross(m_e1, w), m_n) * m_invNn;
        // Coverage uses snapped corners: a pixel at an edge may sit a hair
        // outside the exact triangle.
        b1 = std::min(std::max(b1, 0.0f), 1.0f);
        b2 = std::min(std::max(b2, 0.0f), 1.0f - b1);
        h.b1 = b1;
        h.b2 = b2;
        h.b0 = 1.0f - b1 - b2;
        const float sign = denom > 0.0f ? -m_invLen : m_invLen;
        h.faceNormal = DIZ::Vector3f(sign * m_n.x, sign * m_n.y, sign * m_n.z);
        return true;
    }

    // |cos| of the angle between the view ray and the face normal.
    float cosView(const Hit& h) const
    {
        return std::fabs(dot(h.faceNormal, h.point)) / std::sqrt(dot(h.point, h.point));
    }

    // Unit normal for shading, camera coordinates, facing the camera.
    DIZ::Vector3f normal(const Hit& h) const
    {
        if (!m_surface.hasVertexNormals()) {
            return h.faceNormal;
        }
        DIZ::Vector3f n(h.b0 * m_normal[0].x + h.b1 * m_normal[1].x + h.b2 * m_normal[2].x,
                        h.b0 * m_normal[0].y + h.b1 * m_normal[1].y + h.b2 * m_normal[2].y,
                        h.b0 * m_normal[0].z + h.b1 * m_normal[1].z + h.b2 * m_normal[2].z);
        const float len2 = dot(n, n);
        if (!(len2 > 1e-12f)) {
            return h.faceNormal;
        }
        const float inv = 1.0f / std::sqrt(len2);
        // Smooth normals of a surface seen from its far side: face the camera.
        const float s = dot(n, h.point) > 0.0f ? -inv : inv;
        return DIZ::Vector3f(n.x * s, n.y * s, n.z * s);
    }

    void albedo(const Hit& h, float rgb[3]) const { m_surface.albedo(m_attributes, h.b0, h.b1, h.b2, rgb); }

private:
    void load(int t);

    const ViewContext& m_view;
    const SurfaceModel& m_surface;
    const std::int32_t* m_ids;
    int m_width;
    float m_invFx, m_invFy;
    int m_triangle = -1;
    bool m_valid = false;
    DIZ::Vector3f m_p0, m_e1, m_e2, m_n;
    float m_np0 = 0.0f, m_invNn = 0.0f, m_invLen = 0.0f;
    DIZ::Vector3f m_normal[3];  // camera coordinates
    TriangleAttributes m_attributes;
};

} // namespace detail
} // namespace sim
