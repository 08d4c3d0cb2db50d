#pragma once

#include "Vector3.h"

#include <osg/ref_ptr>

#include <memory>
#include <vector>

namespace osg {
class Node;
}
namespace DIZ {
class PointCloud;
class TriMesh;
} // namespace DIZ

namespace nl {

// What a selector is built from; the selector copies what it needs.
struct SelectorParam
{
    SelectorParam();
    SelectorParam(const SelectorParam&);
    SelectorParam(SelectorParam&&) noexcept;
    SelectorParam& operator=(const SelectorParam&);
    SelectorParam& operator=(SelectorParam&&) noexcept;
    ~SelectorParam();

    // The node that holds the model the user selects on.
    osg::ref_ptr<osg::Node> modelNode;
    // The same model as a point cloud, or empty.
    std::shared_ptr<DIZ::PointCloud> pointCloud;
    // The same model as a mesh, or empty.
    std::shared_ptr<DIZ::TriMesh> triMesh;
    // Outlines the mesh hole selector draws when it starts; empty otherwise.
    std::vector<std::vector<DIZ::Vector3>> polylines;
    // The point-for-painting selector takes the first four as its marker
    // colour (RGBA, 0 to 1); every other kind ignores them.
    std::vector<float> extraValues;
};

} // namespace nl
