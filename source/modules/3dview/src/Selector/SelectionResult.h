#pragma once

#include "Vector3.h"

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace DIZ {
class PointCloud;
class TriMesh;
} // namespace DIZ

namespace nl {

// What a selector reports as its current selection, and what setSelection
// takes: which fields a kind fills and reads is the kind's own (shape and
// mesh hole: indices; point for painting: points; plane clip: the part of
// the model that survives the clip, with a cloud also the indices cut away).
struct SelectionResult
{
    // Vertex indices of a point cloud, triangle indices of a mesh, or hole
    // indices of the mesh hole selector.
    std::set<std::uint32_t> indices;
    // Picked points in model coordinates.
    std::vector<DIZ::Vector3> points;
    // A point cloud made by the selector.
    std::shared_ptr<DIZ::PointCloud> pointCloud;
    // A mesh made by the selector.
    std::shared_ptr<DIZ::TriMesh> triMesh;
    // What the caller asks for: false when it reads no indices, so that a
    // selector which makes them on request (the plane clip's removed points,
    // millions on a large cloud) need not.
    bool wantIndices = true;
};

} // namespace nl
