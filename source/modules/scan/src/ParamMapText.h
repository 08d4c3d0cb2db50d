#pragma once

#include <map>
#include <string>

namespace nl {

// Reading the scan parameter map: a missing key reads as empty text.
inline std::string paramText(const std::map<std::string, std::string>& params, const char* key)
{
    const auto it = params.find(key);
    return it == params.end() ? std::string() : it->second;
}

inline bool hasParam(const std::map<std::string, std::string>& params, const char* key)
{
    return params.find(key) != params.end();
}

// A required decimal integer: a missing key reads as empty text and raises
// std::invalid_argument like any other text that is not a number.
inline int paramInt(const std::map<std::string, std::string>& params, const char* key)
{
    return std::stoi(paramText(params, key));
}

} // namespace nl
