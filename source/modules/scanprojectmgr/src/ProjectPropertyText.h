#pragma once

// Text forms of property values, for the store and for the documents that
// write property values.

#include <cstdint>
#include <string>

namespace nl {
namespace propertytext {

std::string fromInt(std::int64_t value);          // decimal, '-' for negatives
std::string fromFloat(float value);               // six decimals, '.' whatever the locale ("0.250000")
std::string fromDouble(double value);             // the same for a double
std::string fromBool(bool value);                 // "1" / "0"

// Leading blanks, an optional sign, then digits; 0 when there are none; a
// value outside the 64-bit range gives the nearest limit.
std::int64_t toInt64(const std::string& text);

// The pattern set after adding text: pieces split at ',', empty ones and
// duplicates dropped, ordered by byte value, joined by ','.
std::string addToPatternSet(const std::string& set, const std::string& text);

} // namespace propertytext
} // namespace nl
