#pragma once

#include "IPointCloud.h"
#include "TriMesh.h"

#include <string>

namespace nl {
namespace modelio {

// Writes Wavefront OBJ files. The first line is "# " followed by the
// comment when one is given. Vertex colours go into the v lines as red,
// green and blue fractions (x y z r g b).
//
// Point clouds: v lines, and vn lines with normals.
// Meshes: dir/name.obj with v, vn (vertex normals), vt (per-corner texture
// coordinates, each distinct pair once; or vertex texture coordinates) and
// f lines. With a texture file also the material library dir/name.mtl
// (material "material_0", map_Kd textureFile) and the mtllib and usemtl
// lines that use it.
//
// false, with the reason in error when given, if a file cannot be written
// completely; partly written files stay.
class ObjWriter
{
public:
    ObjWriter() = delete;

    static bool writePointCloud(const DIZ::IPointCloud& cloud, const std::string& path, const std::string& comment,
                                std::string* error = nullptr);
    static bool writeTriMesh(const DIZ::TriMesh& mesh, const std::string& dir, const std::string& name,
                             const std::string& textureFile, const std::string& comment,
                             std::string* error = nullptr);

    // dir + "/" + name + suffix; name + suffix when dir is empty.
    static std::string filePath(const std::string& dir, const std::string& name, const char* suffix);
};

} // namespace modelio
} // namespace nl
