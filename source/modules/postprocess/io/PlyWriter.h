#pragma once

#include "PlyWriteOptions.h"

#include "IPointCloud.h"
#include "TriMesh.h"

#include <string>

namespace nl {
namespace modelio {

// Writes point clouds and meshes as PLY files (ASCII or binary, either
// byte order) with every attribute they have:
// - vertex: float x, y, z; float nx, ny, nz with normals; uchar red,
//   green, blue with colours (and uchar alpha when some alpha is not 255);
//   float texture_u, texture_v with vertex texture coordinates (meshes);
// - face (meshes): list uchar int vertex_indices; list uchar float texcoord
//   (u and v of the three corners) with per-corner texture coordinates;
//   uchar red, green, blue (alpha as above) with triangle colours.
// Triangle normals are not stored (readers compute them).
//
// Both return false and put the reason into error (when given) if the file
// cannot be written completely; a partly written file stays.
class PlyWriter
{
public:
    PlyWriter() = delete;

    static bool writePointCloud(const DIZ::IPointCloud& cloud, const std::string& path,
                                const PlyWriteOptions& options, std::string* error = nullptr);
    static bool writeTriMesh(const DIZ::TriMesh& mesh, const std::string& path, const PlyWriteOptions& options,
                             std::string* error = nullptr);
};

} // namespace modelio
} // namespace nl
