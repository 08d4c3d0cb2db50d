#pragma once

#include <string>

namespace nl {

class Model;

// The comment every result file of a scan carries.
constexpr const char* kResultFileComment = "created by daluvex 3D";

// The base name (no folder, no extension) of one of the model record's file
// names; fallback when there is no record or the name is empty or names a
// folder, so that results stay inside the sub-project folder.
std::string resultFileBaseName(const Model* model, std::string Model::*file, const char* fallback);

// The tracking library's extension for a model format; an unknown format
// writes PLY.
std::string resultFormatSuffix(int format);

} // namespace nl
