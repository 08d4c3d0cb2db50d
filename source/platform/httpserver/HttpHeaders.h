#pragma once

#include <string>
#include <utility>
#include <vector>

namespace nlhttp {

// Name/value pairs in the order they came or were added. Header names are
// compared without regard to ASCII letter case; query and form parameters
// are compared exactly.
using Headers = std::vector<std::pair<std::string, std::string>>;
using Params = std::vector<std::pair<std::string, std::string>>;

// True when the two names are equal ignoring ASCII letter case.
bool sameHeaderName(const std::string& a, const std::string& b);

} // namespace nlhttp
