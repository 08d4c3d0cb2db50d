#pragma once

#include "ModelReadResult.h"

#include <cstddef>
#include <string>

namespace nl {
namespace modelio {

// Reads PLY files (ASCII, binary little- and big-endian) into a point cloud
// or a mesh.
//
// A file whose face element gives at least one triangle becomes a mesh
// (polygons are split into fans), any other a point cloud. Vertex
// properties read: x, y, z; nx, ny, nz (or normal_x ...); red, green, blue
// and alpha (also r, g, b, a and diffuse_red ...; float colours count 0 to
// 1); texture_u, texture_v (also u, v, s, t). Face properties read:
// vertex_indices (or vertex_index), the per-corner list texcoord (u and v of
// every corner), red, green, blue, alpha. Other properties and elements are
// skipped. The line "comment TextureFile <name>" gives the texture
// reference.
//
// Every count in the file is checked against the bytes that follow before
// anything is allocated or indexed: a truncated or corrupted file gives an
// error, never a read outside the data or an allocation beyond a small
// multiple of the file's size.
class PlyReader
{
public:
    PlyReader() = delete;

    static ModelReadResult read(const std::string& path);
    static ModelReadResult readFromMemory(const char* data, std::size_t size);
};

} // namespace modelio
} // namespace nl
