#pragma once

#include <string>

namespace nl {

// The file kind given to the model exporter (an int in its interface).
enum ModelFileSuffix : int
{
    SUFFIX_PLY = 0,
    SUFFIX_OBJ = 1,
    SUFFIX_STL = 2,
    SUFFIX_FBX = 3,
    SUFFIX_ASC = 4,
    SUFFIX_GLTF = 5,
    SUFFIX_3MF = 6,
};

// The file kind of a target path from its suffix (the text after the last
// '.' of the file name), compared without regard to case: "ply", "obj",
// "stl", "fbx", "gltf", "3mf", "asc". Any other suffix, no suffix or an
// empty path gives SUFFIX_PLY.
int modelFileSuffixFromPath(const std::string& path);

} // namespace nl
