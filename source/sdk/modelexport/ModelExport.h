#pragma once

#include "IModelExport.h"

#include <string>

namespace nl {

// The model exporter: FBX through FbxMeshWriter, glTF 2 and 3MF through
// Assimp's exporters, ASC through the model file library. Failures are
// logged with their reason.
class ModelExport final : public IModelExport
{
public:
    bool exportFbx(DIZ::TriMesh* mesh, std::string directory, std::string baseName,
                   std::string texturePath) override;
    bool exportGltf(DIZ::TriMesh* mesh, std::string directory, std::string baseName,
                    std::string texturePath) override;
    bool export3mf(DIZ::TriMesh* mesh, std::string directory, std::string baseName) override;
    bool exportAsc(DIZ::PointCloud* cloud, std::string directory, std::string baseName) override;

    // directory/baseName + suffix (baseName + suffix without a directory).
    static std::string targetPath(const std::string& directory, const std::string& baseName, const char* suffix);

private:
    // The files are written beside the target and replace it only when
    // complete. checkArchive: the exporter does not report failed writes of
    // its zip archive, so the archive's structure is checked first.
    bool exportWithAssimp(DIZ::TriMesh* mesh, const std::string& directory, const std::string& baseName,
                          const std::string& texturePath, const char* formatId, const char* suffix,
                          bool checkArchive);
};

} // namespace nl
