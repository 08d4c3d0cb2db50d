/*
 * Turns reply text into pieces, numbers and versions, and numbers into command text. The readers
 * return false on bad input and then leave the output argument untouched. splitString() is the
 * base for the version functions, so its handling of empty pieces decides what they see.
 */
#include "AccessoryText.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace nl {

std::vector<std::string> splitString(const std::string& text, const std::string& separator)
{
    std::vector<std::string> pieces;
    if (text.empty() || separator.empty()) {
        return pieces;
    }
    std::string::size_type pos = 0;
    // The loop stops when a separator ends the text, so no empty last piece is added: "a==b" gives
    // "a", "", "b", but "a=" gives just "a".
    while (pos < text.size()) {
        const auto found = text.find(separator, pos);
        if (found == std::string::npos) {
            pieces.push_back(text.substr(pos));
            break;
        }
        pieces.push_back(text.substr(pos, found - pos));
        pos = found + separator.size();
    }
    return pieces;
}

int truncatedInt(float value)
{
    if (std::isnan(value)) {
        return 0;
    }
    // Compared as double, which holds both int limits exactly; a float would round INT_MAX up to
    // 2147483648. The limits come before the cast because casting an out-of-range value is
    // undefined.
    const double t = std::trunc(static_cast<double>(value));
    if (t >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    if (t <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    return static_cast<int>(t);
}

std::string commandNumber(float value)
{
    return std::to_string(truncatedInt(value));
}

bool readFloat(const std::string& text, float& value)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const float v = std::strtof(begin, &end);
    // strtof also accepts "inf" and "nan", which the finite test turns away.
    if (end == begin || errno == ERANGE || !std::isfinite(v)) {
        return false;
    }
    value = v;
    return true;
}

bool readInt(const std::string& text, int& value)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(begin, &end, 10);
    // long can be wider than int, so a value may pass strtol and still not fit.
    if (end == begin || errno == ERANGE || v < INT_MIN || v > INT_MAX) {
        return false;
    }
    value = static_cast<int>(v);
    return true;
}

bool versionFromPayload(const std::string& payload, std::string& version)
{
    const auto fields = splitString(payload, ",");
    if (fields.size() < 2) {
        return false;
    }
    version.clear();
    const std::string& field = fields[1];
    const auto v = field.find('V');
    if (v == std::string::npos) {
        return true;
    }
    // In "FWV3.28a" the "V" is at index 2; copying starts at "3" and stops at "a", giving "3.28".
    for (auto i = v + 1; i < field.size(); ++i) {
        const char c = field[i];
        if ((c < '0' || c > '9') && c != '.') {
            break;
        }
        version.push_back(c);
    }
    return true;
}

namespace {
// Numeric fields of a dotted version; empty when it does not start with a digit.
std::vector<unsigned long long> versionFields(const std::string& text)
{
    std::vector<unsigned long long> fields;
    if (text.empty() || text[0] < '0' || text[0] > '9') {
        return fields;
    }
    for (const auto& piece : splitString(text, ".")) {
        unsigned long long n = 0;
        for (char c : piece) {
            if (c < '0' || c > '9') {
                break;
            }
            // Growth stops once the value exceeds 1000000000, so a long run of digits cannot
            // overflow.
            n = n > 1000000000ULL ? n : n * 10 + static_cast<unsigned>(c - '0');
        }
        fields.push_back(n);
    }
    return fields;
}
} // namespace

bool versionAtLeast(const std::string& version, const std::string& reference)
{
    const auto a = versionFields(version);
    const auto b = versionFields(reference);
    // An empty reference, by contrast, counts as all zeros, so any numeric version passes against
    // it.
    if (a.empty()) {
        return false;
    }
    const auto n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = i < a.size() ? a[i] : 0;
        const auto y = i < b.size() ? b[i] : 0;
        // The first differing field decides: "3.10" is newer than "3.9" because 10 > 9, while "3"
        // equals "3.0".
        if (x != y) {
            return x > y;
        }
    }
    return true;
}

std::string printable(const std::string& text)
{
    std::string out;
    // Unsigned, so a byte such as 0x80 is written as \x80 and not as a sign-extended negative
    // number.
    for (unsigned char c : text) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c >= 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

} // namespace nl
