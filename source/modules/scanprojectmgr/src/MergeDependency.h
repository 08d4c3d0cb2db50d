#pragma once

#include "json_variant.h"

#include <string>
#include <vector>

namespace nl {

// One element of a model's "merge_depends": a source scan and its pose.
struct MergeDependency
{
    std::string node;         // GUID of the source sub-project
    std::vector<double> pose; // the 16 values of its 4x4 transformation
};

bool operator==(const MergeDependency& a, const MergeDependency& b);
inline bool operator!=(const MergeDependency& a, const MergeDependency& b) { return !(a == b); }

} // namespace nl

namespace jsonxx {
// Every "pose" element must be a number (json_type_error "json value type
// must be float" otherwise).
template <>
struct value_binding<nl::MergeDependency>
{
    static void store(json_variant& target, const nl::MergeDependency& source);
    static void load(const json_variant& source, nl::MergeDependency& target);
};
} // namespace jsonxx
