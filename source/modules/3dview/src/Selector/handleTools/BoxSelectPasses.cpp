#include "BoxSelectPasses.h"

// Placeholder bodies until the passes land.
namespace qd3DSelect {

bool isTriangleMesh(const osg::Geometry&) { return false; }
std::vector<osg::Vec3i> geometryTriangles(const osg::Geometry&) { return {}; }
std::size_t elementCount(const osg::Geometry&) { return 0; }
PassResult elementsInPolygon(const PassScene&, const std::vector<osg::Vec3f>&, bool) { return {}; }
PassResult elementsInBrush(const PassScene&, const osg::Vec3f&, float) { return {}; }
PassResult connectedRegion(const PassScene&, const std::vector<osg::Vec3f>&, const DIZ::PointCloud*,
                           const DIZ::TriMesh*)
{
    return {};
}

} // namespace qd3DSelect
