#pragma once

#include "NlResult.h"

#include "IPointCloud.h"
#include "PointCloud.h"
#include "TriMesh.h"

#include <memory>
#include <string>

namespace nl {

// Writes point clouds and meshes as model files and reads PLY, OBJ and STL.
// suffix is an nl::ModelFileSuffix value.
class IModelIOer
{
public:
    virtual ~IModelIOer() = default;

    virtual NlResult exportPointCloud(std::shared_ptr<DIZ::IPointCloud> cloud, const std::string& path,
                                      int suffix) = 0;
    // texturePath may be empty (no texture).
    virtual NlResult exportTriMesh(std::shared_ptr<DIZ::TriMesh> mesh, const std::string& path, int suffix,
                                   std::string texturePath) = 0;
    // Exactly one of cloud and mesh is set on success. TEXTURE_READ_FAILED:
    // the mesh was read, its texture image was not; callers treat it like
    // SUCCESS.
    virtual NlResult import(const std::string& path, std::shared_ptr<DIZ::PointCloud>& cloud,
                            std::shared_ptr<DIZ::TriMesh>& mesh, std::string& texturePath) = 0;
    // Format name of a suffix (empty for kinds without one).
    virtual void suffixName(int suffix, std::string& name) = 0;
};

// A new model importer and exporter. Declared here for its callers; the
// implementation comes with the importer and exporter itself.
std::shared_ptr<IModelIOer> createModelIOer();

} // namespace nl
