#pragma once

#include "json_variant.h"

#include <string>
#include <vector>

namespace nl {

// Contents of a scan sub-project's "frameFlag.json": the keys of the frames
// switched off, in the order they were switched off.
struct FrameFlag
{
    std::vector<std::string> disabled_index;
};

bool operator==(const FrameFlag& a, const FrameFlag& b);
inline bool operator!=(const FrameFlag& a, const FrameFlag& b) { return !(a == b); }

} // namespace nl

namespace jsonxx {
// A "disabled_index" that is no array leaves the list; every element must be
// a string (json_type_error "json value type must be string").
template <>
struct value_binding<nl::FrameFlag>
{
    static void store(json_variant& target, const nl::FrameFlag& source);
    static void load(const json_variant& source, nl::FrameFlag& target);
};
} // namespace jsonxx
