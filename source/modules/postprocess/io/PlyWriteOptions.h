#pragma once

#include <string>

namespace nl {
namespace modelio {

enum class PlyEncoding
{
    Ascii,
    BinaryLittleEndian,
    BinaryBigEndian,
};

// How PlyWriter writes a file. comment becomes a "comment" line of the
// header when it is not empty ("created by daluvex 3D" for the program's
// exports); textureFile, when not empty, the line "comment TextureFile
// <textureFile>" of a mesh file. Line ends inside either text are written
// as spaces, so that they cannot break the header.
struct PlyWriteOptions
{
    PlyEncoding encoding = PlyEncoding::BinaryLittleEndian;
    std::string comment;
    std::string textureFile;
};

} // namespace modelio
} // namespace nl
