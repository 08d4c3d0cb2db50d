#pragma once

#include <string>

namespace DIZ {
class IPointCloud;
class TriMesh;
} // namespace DIZ

namespace nl {
namespace modelio {

// The writers refuse models whose attribute lists do not match their points
// (or whose triangles name missing vertices); false with the reason in error
// (when given).
bool checkCloudForWrite(const DIZ::IPointCloud& cloud, std::string* error);
bool checkMeshForWrite(const DIZ::TriMesh& mesh, std::string* error);

} // namespace modelio
} // namespace nl
