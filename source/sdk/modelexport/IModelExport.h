#pragma once

#include "PointCloud.h"
#include "TriMesh.h"

#include <memory>
#include <string>

namespace nl {

// Writers of the model kinds beyond PLY, OBJ and STL. Each writes the
// file directory/baseName.<kind> and returns true when it was written
// completely. A texture path (absolute, or relative to directory) is
// referenced relative to the model; an image outside directory is first
// copied beside the model as baseName.<its suffix>. An empty base name
// or object, or an object without vertices, is refused.
class IModelExport
{
public:
    virtual ~IModelExport() = default;

    // Binary FBX 7.4 with normals, vertex colours, texture coordinates and
    // the texture.
    virtual bool exportFbx(DIZ::TriMesh* mesh, std::string directory, std::string baseName,
                           std::string texturePath) = 0;
    // glTF 2: baseName.gltf with its buffer baseName.bin; the texture is
    // the material's base colour.
    virtual bool exportGltf(DIZ::TriMesh* mesh, std::string directory, std::string baseName,
                            std::string texturePath) = 0;
    // 3MF: positions and triangles.
    virtual bool export3mf(DIZ::TriMesh* mesh, std::string directory, std::string baseName) = 0;
    // ASC text: "x y z" per point, with " nx ny nz" when the cloud has
    // normals.
    virtual bool exportAsc(DIZ::PointCloud* cloud, std::string directory, std::string baseName) = 0;
};

// A model exporter (a new one per call; it keeps no state).
std::shared_ptr<IModelExport> getModelExportPtr();

} // namespace nl
