#pragma once

// Number and version helpers of the util library.

#include <string>
#include <vector>

namespace util {

// Decimal text of an integer; a floating value as a default-formatted
// stream writes it (six significant digits, general notation, '.' as the
// decimal point).
std::string toString(int value);
std::string toString(unsigned int value);
std::string toString(long value);
std::string toString(unsigned long value);
std::string toString(long long value);
std::string toString(unsigned long long value);
std::string toString(float value);
std::string toString(double value);

// The number at the start of text, read as a formatted stream reads it:
// leading white space skipped, an optional sign, the longest valid prefix.
// 0 when no number can be read (also for the empty text); a value out of
// range gives the type's limit. '.' is the decimal point.
int toInt(const std::string& text);
float toFloat(const std::string& text);
double toDouble(const std::string& text);
// The numeric form: 0 is false, any other number true; false when no number
// can be read (the words "true" and "false" included).
bool toBool(const std::string& text);

// The numeric fields of a version text such as "v2.3.103.20231230" or
// "1.2.3": one leading character that is not a decimal digit (the "v") is
// skipped, then leading delimiter characters; the rest is cut at every
// delimiter, empty pieces are dropped and each piece gives the integer its
// start reads as (0 when it does not start with a number). An empty text,
// or one with nothing after the prefix, gives no fields. An empty delimiter
// takes the rest as one field.
std::vector<int> splitToInts(const std::string& text, const std::string& delimiter);

// Compares the first count fields (splitToInts with ".") of two version
// texts: 1 when a is newer, -1 when a is older, 0 when they are equal (or
// count is 0). 255 when either text is empty or has no fields, when the two
// have different numbers of fields, or when count is negative or larger
// than the number of fields.
int compareVersion(const std::string& a, const std::string& b, int count);

// Compares two firmware version texts such as "v3.2.22.0": every "v" is
// removed from both, the rest is cut at each "." and the fields are compared
// as integers from the left (each read as its leading digits; none gives
// 0). 1 when a is newer, 2 when b is newer, 0 when they are equal, -1 when
// the two have different numbers of fields.
int compareFirmwareVersion(const std::string& a, const std::string& b);

} // namespace util
