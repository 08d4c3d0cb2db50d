/*
 * Converts property values to and from the text form in which they travel. The number writers do
 * not depend on the user's locale settings, so the text is the same on every machine. toInt64
 * accepts any input and never reports an error, and addToPatternSet treats comma-separated text as
 * a set.
 */
#include "ProjectPropertyText.h"

#include <cctype>
#include <cstdio>
#include <limits>
#include <locale>
#include <set>
#include <sstream>

namespace nl {
namespace propertytext {

std::string fromInt(std::int64_t value)
{
    return std::to_string(value);
}

std::string fromFloat(float value)
{
    return fromDouble(static_cast<double>(value));
}

std::string fromDouble(double value)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    // Always six decimals: 0.5 gives "0.500000", and 0.0000001 gives "0.000000".
    out.setf(std::ios_base::fixed, std::ios_base::floatfield);
    out.precision(6);
    out << value;
    return out.str();
}

std::string fromBool(bool value)
{
    return value ? "1" : "0";
}

// Reads a leading number and ignores the rest: " -12abc" gives -12, while empty text or "abc"
// gives 0. Values out of range stop at the nearest limit.
std::int64_t toInt64(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulate negatively so that the lowest value fits.
    const std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        // Tests before multiplying, as signed overflow is undefined. With -922337203685477580 so
        // far, digit 8 just reaches the lowest value and digit 9 is cut to it.
        if (value < (lowest + digit) / 10) {
            value = lowest;
            break;
        }
        value = value * 10 - digit;
    }
    if (negative) {
        return value;
    }
    // The lowest value has no positive counterpart, so negating it would overflow.
    if (value == lowest) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return -value;
}

std::string addToPatternSet(const std::string& set, const std::string& text)
{
    // The set sorts and removes duplicates: "b,a" with "a,,c" gives "a,b,c". Order is by
    // character, so "10" precedes "2", and blanks are kept as part of a piece.
    std::set<std::string> pieces;
    const std::string joined = set + "," + text;
    std::size_t start = 0;
    while (start <= joined.size()) {
        std::size_t comma = joined.find(',', start);
        if (comma == std::string::npos) {
            comma = joined.size();
        }
        if (comma > start) {
            pieces.insert(joined.substr(start, comma - start));
        }
        start = comma + 1;
    }
    std::string result;
    for (const std::string& piece : pieces) {
        if (!result.empty()) {
            result.push_back(',');
        }
        result += piece;
    }
    return result;
}

} // namespace propertytext
} // namespace nl
