#pragma once

#include <string>

namespace AS {

// Small text helpers.
class Utils
{
public:
    Utils() = delete;

    // Copy of text with the ASCII letters 'A' to 'Z' in lower case; other
    // bytes (UTF-8 sequences included) are left alone.
    static std::string ToLower(const std::string& text);
};

} // namespace AS
