#pragma once

#include <cstdint>
#include <memory>
#include <set>

namespace DIZ {
class TriMesh;
}

namespace nl {

// What a selector reports as its current selection: vertex indices of a
// point cloud or triangle indices of a mesh; the plane-clip selector also
// hands over its clipped copy of the mesh.
struct SelectionResult
{
    std::set<std::uint32_t> indices;
    std::shared_ptr<DIZ::TriMesh> clippedMesh;
};

} // namespace nl
