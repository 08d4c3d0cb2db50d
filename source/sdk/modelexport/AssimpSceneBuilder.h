#pragma once

// INTERNAL HEADER: it includes Assimp. Include it only from the .cpp files
// of this library.

#include "TriMesh.h"

#include <assimp/scene.h>

#include <memory>
#include <string>

namespace nl {

// The scene that Assimp's exporters get for one mesh.
class AssimpSceneBuilder
{
public:
    AssimpSceneBuilder() = delete;

    // One aiMesh in a child node of the root node (Assimp's 3MF writer
    // writes an empty model for meshes on the root node itself), with
    // positions, vertex normals, vertex colours and texture coordinates.
    // Per-corner texture coordinates are turned into vertex ones: a vertex
    // is split where its corners carry different pairs. One material
    // (diffuse white), with textureReference as its diffuse texture when
    // not empty.
    static std::unique_ptr<aiScene> build(const DIZ::TriMesh& mesh, const std::string& name,
                                          const std::string& textureReference);
};

} // namespace nl
