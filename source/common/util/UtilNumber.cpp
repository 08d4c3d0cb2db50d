/*
 * Converts between numbers and text independently of the global locale, and compares dotted
 * version texts field by field. The number functions go through two stream templates. Versions
 * have two separate parsers: splitToInts, used by compareVersion, drops empty pieces, while
 * firmwareVersionFields, used by compareFirmwareVersion, keeps them as 0. The two comparisons also
 * use different result codes, so their results must not be mixed.
 */
#include "UtilNumber.h"

#include <cstdlib>
#include <locale>
#include <sstream>

namespace util {

namespace {

template <typename T>
std::string writeNumber(T value)
{
    std::ostringstream out;
    // A global locale set elsewhere could otherwise put in grouping marks or a decimal comma.
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

template <typename T>
T readNumber(const std::string& text)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    T value{};
    // On a failed read the stream stores 0, or the type's limit when the
    // number does not fit.
    in >> value;
    return value;
}

} // namespace

std::string toString(int value) { return writeNumber(value); }
std::string toString(unsigned int value) { return writeNumber(value); }
std::string toString(long value) { return writeNumber(value); }
std::string toString(unsigned long value) { return writeNumber(value); }
std::string toString(long long value) { return writeNumber(value); }
std::string toString(unsigned long long value) { return writeNumber(value); }
std::string toString(float value) { return writeNumber(value); }
std::string toString(double value) { return writeNumber(value); }

int toInt(const std::string& text) { return readNumber<int>(text); }
float toFloat(const std::string& text) { return readNumber<float>(text); }
double toDouble(const std::string& text) { return readNumber<double>(text); }

bool toBool(const std::string& text)
{
    // Read as a number: 0 and 1 directly; any other number (which the stream
    // refuses as a truth value) counts as true.
    return readNumber<long long>(text) != 0;
}

std::vector<int> splitToInts(const std::string& text, const std::string& delimiter)
{
    std::vector<int> fields;
    if (text.empty()) {
        return fields;
    }
    // Version texts of the devices carry a one-letter prefix ("v2.3.103");
    // a text that starts with a digit has none and keeps its first field.
    std::size_t pos = (text[0] >= '0' && text[0] <= '9') ? 0 : 1;
    // Here delimiter counts as a set of characters, while the search in the loop below looks for
    // it as a whole; for "." the two agree. A text of just "v" ends here, because the search
    // starts past its end.
    pos = text.find_first_not_of(delimiter, pos);
    if (pos == std::string::npos) {
        return fields;
    }
    const std::string rest = text.substr(pos);
    std::size_t start = 0;
    while (start < rest.size()) {
        std::size_t found = delimiter.empty() ? std::string::npos : rest.find(delimiter, start);
        if (found == std::string::npos) {
            found = rest.size();
        }
        if (found > start) {
            // atoi stops at the first character that is no digit: "3b" gives 3, "b3" gives 0.
            fields.push_back(std::atoi(rest.substr(start, found - start).c_str()));
        }
        // After the last piece found is rest.size(), so start reaches the end and the loop stops,
        // with an empty delimiter too.
        start = found + delimiter.size();
    }
    return fields;
}

int compareVersion(const std::string& a, const std::string& b, int count)
{
    if (a.empty() || b.empty()) {
        return 255;
    }
    const std::vector<int> fa = splitToInts(a, ".");
    const std::vector<int> fb = splitToInts(b, ".");
    if (fa.empty() || fb.empty() || fa.size() != fb.size() || count < 0
        || static_cast<std::size_t>(count) > fa.size()) {
        return 255;
    }
    // "v2.3.103" against "2.3.99" gives 1 with count 3 (103 > 99) and 0 with count 2. The checks
    // above keep i inside both vectors.
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
        if (fa[i] != fb[i]) {
            return fa[i] > fb[i] ? 1 : -1;
        }
    }
    return 0;
}

namespace {

// Gives one field more than the text has dots, so the empty text yields a single 0 and "1..2"
// yields 1, 0, 2.
std::vector<long long> firmwareVersionFields(const std::string& text)
{
    std::vector<long long> fields;
    long long value = 0;
    bool digits = true; // still in the leading digits of the field
    for (const char c : text) {
        // Skipped without ending the digits: "1v2" reads as 12.
        if (c == 'v') {
            continue;
        }
        if (c == '.') {
            fields.push_back(value);
            value = 0;
            digits = true;
            continue;
        }
        if (digits && c >= '0' && c <= '9') {
            // Below this bound value has at most 17 digits, so one more still fits in long long.
            // Further digits are dropped instead of overflowing.
            if (value < 100000000000000000LL) {
                value = value * 10 + (c - '0');
            }
        } else {
            // Later digits of the same field no longer count: "22b7" gives 22.
            digits = false;
        }
    }
    // No dot follows the last field, so it is stored here.
    fields.push_back(value);
    return fields;
}

} // namespace

// A shorter version is not padded with zeros: "v3.2" and "v3.2.0" give -1, not 0.
int compareFirmwareVersion(const std::string& a, const std::string& b)
{
    const std::vector<long long> fa = firmwareVersionFields(a);
    const std::vector<long long> fb = firmwareVersionFields(b);
    if (fa.size() != fb.size()) {
        return -1;
    }
    for (std::size_t i = 0; i < fa.size(); ++i) {
        if (fa[i] != fb[i]) {
            return fa[i] > fb[i] ? 1 : 2;
        }
    }
    return 0;
}

} // namespace util
