#pragma once

#include <cstdint>

namespace jsonxx {

// The kinds a json_variant can have. The numbers are the stored kind codes.
enum class json_kind : std::int32_t {
    integer = 0,  // 32-bit signed integer
    floating = 1, // 64-bit IEEE double
    string = 2,   // owned std::string (bytes, by convention UTF-8)
    array = 3,    // owned std::vector of values
    object = 4,   // owned std::map from name to value, ordered by name
    boolean = 5,
    null = 6,
};

} // namespace jsonxx
