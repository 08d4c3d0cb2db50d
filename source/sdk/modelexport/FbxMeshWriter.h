#pragma once

#include "TriMesh.h"

#include <string>

namespace nl {

// Writes a mesh as a binary FBX 7.4 file:
// - one mesh model ("Model::<name>") under the scene root, with its
//   geometry: vertices, triangles, vertex normals and vertex colours (both
//   by vertex), texture coordinates (by polygon corner, each distinct pair
//   stored once; or by vertex) and one material for every triangle;
// - with a texture reference, a texture and its video clip that name the
//   image by the reference (RelativeFilename) and by textureAbsolutePath
//   (FileName), connected to the material's diffuse colour.
// Units are millimetres (UnitScaleFactor 0.1), Y is up.
class FbxMeshWriter
{
public:
    FbxMeshWriter() = delete;

    // false, with the reason in error when given, if the mesh is
    // inconsistent, too large for the format, or the file cannot be
    // written completely.
    static bool write(const DIZ::TriMesh& mesh, const std::string& path, const std::string& name,
                      const std::string& textureReference, const std::string& textureAbsolutePath,
                      std::string* error = nullptr);
};

} // namespace nl
