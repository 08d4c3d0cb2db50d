#pragma once

#include "ModelReadResult.h"

#include <cstddef>
#include <string>

namespace nl {
namespace modelio {

// Reads STL files, binary or ASCII, into a mesh.
//
// The mesh holds three vertices of its own per triangle, as the file
// stores them, with the facet normals as triangle normals; callers that
// want shared vertices fuse them (DIZ::TriMesh::FuseVertex). Polygons of
// more than three vertices in ASCII files become fans.
//
// Binary is recognised by its size (84 + 50 bytes per triangle announced in
// the header); a file that starts with "solid" is read as ASCII, falling
// back to binary when it is no valid ASCII STL but holds the triangles its
// header announces (binary headers may start with "solid" too). A binary
// header that announces more triangles than the file holds, an ASCII file
// without "endsolid" or with a line that is no STL, and a file without
// triangles give errors.
class StlReader
{
public:
    StlReader() = delete;

    static ModelReadResult read(const std::string& path);
    static ModelReadResult readFromMemory(const char* data, std::size_t size);
};

} // namespace modelio
} // namespace nl
