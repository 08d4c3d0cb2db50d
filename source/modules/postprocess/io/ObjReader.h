#pragma once

#include "ModelReadResult.h"

#include <cstddef>
#include <string>

namespace nl {
namespace modelio {

// Reads Wavefront OBJ files into a point cloud or a mesh.
//
// Lines read: v (x y z, an optional w, or x y z r g b with colours 0 to 1),
// vn, vt, f (v, v/vt, v//vn, v/vt/vn; negative ids count back; polygons
// become fans), mtllib and usemtl. Other lines are skipped. A file with at
// least one face becomes a mesh: vertex colours from the v lines, vertex
// normals from the vn of the corners, per-corner texture coordinates from
// their vt. Without faces it becomes a point cloud (normals when there is
// one vn per v).
//
// The texture reference is the map_Kd of the first material used (the
// first material with one when none is used) in the material library named
// by mtllib, which is read only when it lies inside the model's folder;
// the reference is made relative to the model's folder.
//
// Every id is checked against the lists it names: a bad id gives an error.
class ObjReader
{
public:
    ObjReader() = delete;

    static ModelReadResult read(const std::string& path);
    // The OBJ text in memory; the material library is not opened, so the
    // texture reference stays empty.
    static ModelReadResult readFromMemory(const char* data, std::size_t size);

    // The map_Kd file name of material `material` in MTL text (options such
    // as "-s 1 1 1" skipped; names may hold spaces); with an empty or
    // unknown material, that of the first material with a map_Kd. Empty
    // when there is none.
    static std::string textureFromMtl(const char* data, std::size_t size, const std::string& material);
};

} // namespace modelio
} // namespace nl
