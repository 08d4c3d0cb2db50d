// Vertex refresh of drawn models: new coordinates and normals of some
// points or triangles, copied into the geode's existing arrays.
#include "ASGLWidget.h"

#include "ModelArrays.h"

#include "PointCloud.h"
#include "TriMesh.h"

#include <osg/Geode>
#include <osg/Geometry>

namespace nl {

// Overwrites chosen vertices and normals in a drawn geode without rebuilding it. Both methods find
// the geode's geometry, take the scene lock, copy the current values from the cloud or mesh into
// the matching slots, and then mark the arrays and the bound as changed. They leave the array
// sizes alone, so points or triangles added since the geode was filled are skipped.
void ASGLWidget::refreshPointCloudVertices(osg::ref_ptr<osg::Geode> geode, std::shared_ptr<DIZ::PointCloud> cloud,
                                           const std::vector<int>& points)
{
    osg::Geometry* geometry = modelGeometry(geode.get());
    if (geometry == nullptr) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
    if (!cloud) {
        return;
    }
    auto* vertices = dynamic_cast<osg::Vec3Array*>(geometry->getVertexArray());
    auto* normals = dynamic_cast<osg::Vec3Array*>(geometry->getNormalArray());
    if (vertices == nullptr) {
        return;
    }
    // Both sides must have normals, the cloud to read from and the geometry to write to.
    const bool hasNormal = cloud->HasNormal() && normals != nullptr;
    const int count = cloud->GetPointCount();
    for (const int i : points) {
        // The index is checked against both the cloud and the drawn array, because their sizes can
        // differ.
        if (i < 0 || i >= count || static_cast<std::size_t>(i) >= vertices->size()) {
            continue;
        }
        const auto p = cloud->GetPointCoord(i);
        (*vertices)[i].set(p.x, p.y, p.z);
        // A geode filled while the cloud had no normals has no slot for one.
        if (hasNormal && static_cast<std::size_t>(i) < normals->size()) {
            const auto n = cloud->GetPointNormal(i);
            (*normals)[i].set(n.x, n.y, n.z);
        }
    }
    // OSG uploads an array again when its modified count changes; without this the old coordinates
    // could stay on the graphics card.
    vertices->dirty();
    if (hasNormal) {
        normals->dirty();
    }
    // Moved points can leave the cached bound, which culling and box queries rely on.
    geometry->dirtyBound();
}

// Takes triangle numbers and writes their three corners. A vertex shared by several listed
// triangles may be written more than once, with the same values.
void ASGLWidget::refreshTriMeshVertices(osg::ref_ptr<osg::Geode> geode, std::shared_ptr<DIZ::TriMesh> mesh,
                                        const std::vector<int>& triangles)
{
    osg::Geometry* geometry = modelGeometry(geode.get());
    if (geometry == nullptr || !mesh) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
    auto* vertices = dynamic_cast<osg::Vec3Array*>(geometry->getVertexArray());
    auto* normals = dynamic_cast<osg::Vec3Array*>(geometry->getNormalArray());
    if (vertices == nullptr) {
        return;
    }
    // The slot layout has to match the one the arrays were filled with: three own slots per
    // triangle, or one per mesh vertex.
    const bool corner = meshUsesCornerMode(*mesh);
    const bool hasNormal = mesh->HasVertexNormal() && normals != nullptr;
    const int tCount = mesh->GetTriangleCount();
    const int vCount = mesh->GetVertexCount();
    for (const int t : triangles) {
        if (t < 0 || t >= tCount) {
            continue;
        }
        int ids[3];
        mesh->GetTriangleVertexIds(t, ids);
        for (int k = 0; k < 3; ++k) {
            const int v = ids[k];
            if (v < 0 || v >= vCount) {
                continue;
            }
            // In corner mode, corner 2 of triangle 4 is slot 3 * 4 + 2 = 14; otherwise the slot is
            // the vertex number itself.
            const std::size_t slot = corner ? 3u * static_cast<std::size_t>(t) + k : static_cast<std::size_t>(v);
            if (slot >= vertices->size()) {
                continue;
            }
            const auto p = mesh->GetVertexCoord(v);
            (*vertices)[slot].set(p.x, p.y, p.z);
            if (hasNormal && slot < normals->size()) {
                const auto n = mesh->GetVertexNormal(v);
                (*normals)[slot].set(n.x, n.y, n.z);
            }
        }
    }
    vertices->dirty();
    if (hasNormal) {
        normals->dirty();
    }
    geometry->dirtyBound();
}

} // namespace nl
