#pragma once

#include "TriMesh.h"

#include <string>

namespace nl {
namespace modelio {

// Writes meshes as binary STL files: an 80-byte header holding headerText
// (cut at 80 bytes, padded with zero bytes; a text that starts with
// "solid", which readers would take for ASCII, gets a leading space),
// the triangle count, and per triangle its normal (the triangle normal when
// the mesh has them, else computed from the corners) and its three corners.
// Colours and texture coordinates have no place in STL.
//
// false, with the reason in error when given, if the file cannot be
// written completely; a partly written file stays.
class StlWriter
{
public:
    StlWriter() = delete;

    static bool writeTriMesh(const DIZ::TriMesh& mesh, const std::string& path, const std::string& headerText,
                             std::string* error = nullptr);
};

} // namespace modelio
} // namespace nl
