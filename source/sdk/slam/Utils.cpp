/*
 * Lowercases ASCII letters by byte range, so the locale has no influence.
 */
#include "Utils.h"

namespace AS {

std::string Utils::ToLower(const std::string& text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

} // namespace AS
