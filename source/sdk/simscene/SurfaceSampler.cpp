/*
 * Prepares one triangle for repeated pixel queries: camera-space edges, plane terms and rotated
 * corner normals are cached, and hit, normal and albedo reuse them until another triangle is seen.
 */
#include "SurfaceSampler.h"

namespace sim {
namespace detail {

void SurfaceSampler::load(int t)
{
    m_triangle = t;
    const DIZ::Triangle& tri = (*m_view.mesh->GetTriangleList())[std::size_t(t)];
    const auto& cam = m_view.raster->cameraVertices();
    m_p0 = cam[std::size_t(tri[0])];
    m_e1 = sub(cam[std::size_t(tri[1])], m_p0);
    m_e2 = sub(cam[std::size_t(tri[2])], m_p0);
    m_n = cross(m_e1, m_e2);
    const float nn = dot(m_n, m_n);
    // A zero-area triangle has no normal to divide by; hit checks this flag and reports nothing
    // there, also for later pixels.
    m_valid = nn > 0.0f;
    if (!m_valid) {
        return;
    }
    m_np0 = dot(m_n, m_p0);
    m_invNn = 1.0f / nn;
    m_invLen = 1.0f / std::sqrt(nn);
    m_surface.load(t, m_attributes);
    if (m_surface.hasVertexNormals()) {
        const float* r = m_view.rotation;
        for (int k = 0; k < 3; ++k) {
            const DIZ::Vector3f& n = m_attributes.normal[k];
            m_normal[k] = DIZ::Vector3f(r[0] * n.x + r[1] * n.y + r[2] * n.z, r[3] * n.x + r[4] * n.y + r[5] * n.z,
                                        r[6] * n.x + r[7] * n.y + r[8] * n.z);
        }
    }
}

} // namespace detail
} // namespace sim
