#pragma once

#include "MergeDependency.h"
#include "ModelPropertyData.h"
#include "json_variant.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nl {

// Contents of a model sub-project's "property.nlproj".
struct ModelSubProjectData
{
    std::string version;
    std::string guid;
    std::string edit_time;
    std::int64_t size = 0;  // bytes of the sub-project folder at the last save
    int model_type = 0;     // 0 point-cloud model, 1 mesh model
    std::string fuse_file;
    std::string mesh_file;
    std::string texture_file;
    int color_type = 0;     // 1: the model carries colour
    int source_type = 0;
    std::vector<MergeDependency> merge_depends;
    ModelPropertyData model_property;
};

bool operator==(const ModelSubProjectData& a, const ModelSubProjectData& b);
inline bool operator!=(const ModelSubProjectData& a, const ModelSubProjectData& b) { return !(a == b); }

} // namespace nl

namespace jsonxx {
// "size" is written as a JSON integer when it fits in 32 bits and as a
// floating value otherwise, and read from either (an integral value), so
// that sizes of 2 GiB and more survive. "model_type" and "color_type" take
// only the integers 0 and 1.
template <>
struct value_binding<nl::ModelSubProjectData>
{
    static void store(json_variant& target, const nl::ModelSubProjectData& source);
    static void load(const json_variant& source, nl::ModelSubProjectData& target);
};
} // namespace jsonxx
