#pragma once

#include <cstdint>
#include <string>

namespace nl {

// A sub-project's preview picture as the root project lists it.
struct PreviewImage
{
    std::int64_t modifiedSeconds = 0; // last-write time, seconds since 1970; 0 unknown
    std::string path;
};

} // namespace nl
