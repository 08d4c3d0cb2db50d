#pragma once

#include "PointCloud.h"
#include "TriMesh.h"

#include <memory>
#include <string>

namespace nl {
namespace modelio {

// What a model reader gives back. On success exactly one of cloud and mesh
// is set: a file with faces gives a mesh, any other a point cloud. On
// failure both are empty and error says why (one line of English, for the
// log).
//
// textureReference is the texture image that the file names (PLY "comment
// TextureFile", OBJ "map_Kd" of its material library), as written in the
// file except that an OBJ material library's own folder is put in front;
// it is outside data: resolve it with TextureReference::resolveImported
// before opening it.
struct ModelReadResult
{
    std::shared_ptr<DIZ::PointCloud> cloud;
    std::shared_ptr<DIZ::TriMesh> mesh;
    std::string textureReference;
    std::string error;

    bool ok() const { return cloud != nullptr || mesh != nullptr; }

    static ModelReadResult failure(std::string message)
    {
        ModelReadResult r;
        r.error = std::move(message);
        return r;
    }
};

} // namespace modelio
} // namespace nl
