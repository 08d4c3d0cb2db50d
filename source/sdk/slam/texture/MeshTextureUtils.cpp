/*
 * Picks a texture size from the surface area of a mesh and estimates the texturing time from view
 * count and size. Each size a caller passes goes through the same clamp first, so values out of
 * range are adjusted here and not reported as errors.
 */
#include "MeshTextureUtils.h"

#include "TriMesh.h"

#include <algorithm>
#include <cmath>

namespace AS {

namespace {

int clampSize(int size)
{
    return std::clamp(size, MeshTextureUtils::kMinTextureSize, MeshTextureUtils::kMaxTextureSize);
}

double surfaceArea(const DIZ::TriMesh& mesh)
{
    const auto& v = *mesh.GetVertexList();
    const int n = mesh.GetVertexCount();
    double area = 0.0;
    for (const DIZ::Triangle& t : *mesh.GetTriangleList()) {
        // Triangles with ids outside the vertex list are skipped, so the sum also works on a mesh
        // that has not been checked.
        if (t[0] < 0 || t[1] < 0 || t[2] < 0 || t[0] >= n || t[1] >= n || t[2] >= n) {
            continue;
        }
        const DIZ::Vector3 a = v[t[0]].ToVector3();
        const DIZ::Vector3 b = v[t[1]].ToVector3();
        const DIZ::Vector3 c = v[t[2]].ToVector3();
        const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
        const double wx = c.x - a.x, wy = c.y - a.y, wz = c.z - a.z;
        const double cx = uy * wz - uz * wy, cy = uz * wx - ux * wz, cz = ux * wy - uy * wx;
        const double d = 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
        if (std::isfinite(d)) {
            area += d;
        }
    }
    return area;
}

} // namespace

int MeshTextureUtils::CalcRecommendTextureSize(const DIZ::TriMesh& mesh, int maxSize, int minSize)
{
    maxSize = clampSize(maxSize);
    // std::clamp at the end needs its lower bound at or below the upper one.
    minSize = std::min(clampSize(minSize), maxSize);
    const double area = surfaceArea(mesh);
    if (!(area > 0.0)) {
        return minSize;
    }
    // An area of 100000 gives a side of about 2041, and doubling from 128 stops at 2048.
    const double side = std::sqrt(area / (0.2 * 0.2) / 0.6);
    int size = kMinTextureSize;
    while (size < side && size < kMaxTextureSize) {
        size *= 2;
    }
    return std::clamp(size, minSize, maxSize);
}

int MeshTextureUtils::CalcRecommendTextureSize(const DIZ::TriMesh* mesh, int maxSize, int minSize)
{
    if (mesh == nullptr) {
        return std::min(clampSize(minSize), clampSize(maxSize));
    }
    return CalcRecommendTextureSize(*mesh, maxSize, minSize);
}

float MeshTextureUtils::EstimateTextureTime(int keyFrames, int size)
{
    // 50 views at size 2048 give 1 + 6 + 2.5, about 9.5 seconds.
    const double views = std::max(0, keyFrames);
    const double s = clampSize(size);
    return static_cast<float>(1.0 + 0.12 * views + 0.6 * s * s / 1.0e6);
}

} // namespace AS
