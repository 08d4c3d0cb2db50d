#pragma once

#include "json_variant.h"

#include <string>
#include <vector>

namespace nl {

// One entry of the root project file's node tree ("nodes" and "childs").
struct ProjectNodeData
{
    std::string guid;                    // "guid"
    std::string name;                    // "name"
    int type = -1;                       // "type": node type 0 to 5; -1 when the entry gave none
    std::vector<ProjectNodeData> childs; // "childs", in child-list order
};

bool operator==(const ProjectNodeData& a, const ProjectNodeData& b);
inline bool operator!=(const ProjectNodeData& a, const ProjectNodeData& b) { return !(a == b); }

} // namespace nl

namespace jsonxx {
// Store writes all four members; load takes a member only when it has the
// expected kind ("type" a JSON integer) and leaves the field otherwise.
template <>
struct value_binding<nl::ProjectNodeData>
{
    static void store(json_variant& target, const nl::ProjectNodeData& source);
    static void load(const json_variant& source, nl::ProjectNodeData& target);
};
} // namespace jsonxx
