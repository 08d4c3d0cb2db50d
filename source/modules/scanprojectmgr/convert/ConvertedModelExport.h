#pragma once

#include <memory>
#include <string>

namespace DIZ {
class PointCloud;
class TriMesh;
} // namespace DIZ

namespace nl {

class IModelIOer;

// Model writes of the conversion. The model goes to a temporary file beside
// path first, which then replaces path; a write that fails leaves path as it
// was (or missing) and no temporary file behind. False for a null model or
// a failed write.
bool exportPointCloudReplacing(IModelIOer& ioer, const std::shared_ptr<DIZ::PointCloud>& cloud,
                               const std::string& path);
bool exportTriMeshReplacing(IModelIOer& ioer, const std::shared_ptr<DIZ::TriMesh>& mesh, const std::string& path,
                            const std::string& textureName);

} // namespace nl
