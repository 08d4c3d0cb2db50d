#pragma once

#include <map>
#include <string>

namespace nl {

// A scan sub-project named in a list (texturing by merging projects and its
// time estimate): its folder and that scan's parameter map.
struct ListedSubProject
{
    std::string path;
    std::map<std::string, std::string> params;
};

} // namespace nl
