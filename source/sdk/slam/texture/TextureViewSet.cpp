/*
 * Presents several view sources as one numbered list, moving each view from its scan's coordinates
 * to the mesh's as it is handed out.
 */
#include "TextureViewSet.h"

#include <Eigen/LU>

#include <cmath>

namespace AS {
namespace SLAM {

bool TextureViewSet::add(std::shared_ptr<const TextureViewSource> source, const Eigen::Matrix4d& scanToMesh)
{
    if (!source || !scanToMesh.allFinite()) {
        return false;
    }
    const double det = scanToMesh.topLeftCorner<3, 3>().determinant();
    if (!std::isfinite(det) || std::abs(det) < 1e-12) {
        return false;
    }
    // Inverted once here, since view needs the mesh-to-scan direction for each request.
    m_entries.push_back({std::move(source), scanToMesh.inverse()});
    return true;
}

int TextureViewSet::count() const
{
    long long n = 0;
    for (const Entry& e : m_entries) {
        n += std::max(0, e.source->count());
    }
    return n > 0x7fffffff ? 0x7fffffff : static_cast<int>(n);
}

bool TextureViewSet::view(int i, TextureView& out) const
{
    if (i < 0) {
        return false;
    }
    // Walks the sources, subtracting their counts: with sources of 3 and 5 views, i = 4 becomes
    // view 1 of the second.
    for (const Entry& e : m_entries) {
        const int n = std::max(0, e.source->count());
        if (i < n) {
            if (!e.source->view(i, out)) {
                return false;
            }
            // The right-hand factor acts first: mesh to scan, then scan to camera.
            out.worldToCamera = out.worldToCamera * e.meshToScan;
            return true;
        }
        i -= n;
    }
    return false;
}

} // namespace SLAM
} // namespace AS
