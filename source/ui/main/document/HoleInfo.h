#pragma once

#include <memory>
#include <vector>

namespace DIZ {
class TriMesh;
} // namespace DIZ

// A document's hole list and its cached measures, passed whole to the hole
// detection. A pitch or level that is not above 0 is not computed yet.
struct HoleInfo
{
    std::vector<std::vector<int>> holes; // one vertex-id loop per hole
    bool holesDirty = true;              // cleared by a successful detection
    // The mesh the holes' vertex ids belong to and the fill starts from: the
    // document's mesh itself, or the repaired copy the detection ran on when
    // that mesh was not manifold. Dropped whenever the document's mesh
    // changes.
    std::shared_ptr<DIZ::TriMesh> mesh;
    double pointPitch = -1.0;
    double meshingLevel = -1.0;
};
