#pragma once

#include "ProjectNodeData.h"
#include "json_variant.h"

#include <map>
#include <string>
#include <vector>

namespace nl {

// Contents of the root project file "<name>.nalo".
struct NaloProjectData
{
    std::string version;                           // "version": "2.0" written; "1.0" is upgraded at open
    std::string guid;                              // "guid"
    std::string name;                              // "name"
    std::string edit_time;                         // "edit_time": decimal seconds since 1970 UTC
    std::string size;                              // "size": bytes as decimal text, "-1" when unknown
    int model_pointcloud_count = 0;                // "model_pointcloud_count"
    int model_mesh_count = 0;                      // "model_mesh_count"
    std::vector<ProjectNodeData> nodes;            // "nodes": the root's children
    std::map<std::string, std::string> scan_scene; // "scan_scene": text to text
};

bool operator==(const NaloProjectData& a, const NaloProjectData& b);
inline bool operator!=(const NaloProjectData& a, const NaloProjectData& b) { return !(a == b); }

} // namespace nl

namespace jsonxx {
// Load: members of the wrong kind keep the field; counts accept JSON
// integers only; every "scan_scene" member must be a string (else
// json_type_error "json value type must be string"); entries already in the
// scene map keep their value.
template <>
struct value_binding<nl::NaloProjectData>
{
    static void store(json_variant& target, const nl::NaloProjectData& source);
    static void load(const json_variant& source, nl::NaloProjectData& target);
};
} // namespace jsonxx
