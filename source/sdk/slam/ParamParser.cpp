/*
 * Turns line-based key/value text into a map of strings and converts a string to a number or
 * boolean only when a getter asks for it. Both loaders run the same line parser into a temporary
 * map and then move its entries over the held ones. That lets a file be rejected before any held
 * value changes, while a text still contributes its good lines. The setters all pass through one
 * check of key and value before they store.
 */
#include "ParamParser.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <system_error>
#include <type_traits>

namespace AS {

namespace {

// '\n' is left out on purpose: parse() has already split at it, and set() tests for it separately.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

std::string trim(const std::string& s)
{
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && isSpace(s[b])) {
        ++b;
    }
    while (e > b && isSpace(s[e - 1])) {
        --e;
    }
    return s.substr(b, e - b);
}

// The text without a leading '+' (from_chars takes only '-').
const char* numberStart(const std::string& s)
{
    const char* p = s.c_str();
    // "+5" is read as 5, but "+-5" keeps its plus so that from_chars rejects it instead of reading
    // -5. Looking at p[1] is within bounds because the string ends in a terminator.
    if (*p == '+' && p[1] != '-' && p[1] != '+') {
        ++p;
    }
    return p;
}

// Writes out only on success, so a caller's preset default survives a failure. The whole string
// must be consumed: "12abc" stops at 'a' and is refused.
template<typename T>
bool parseWhole(const std::string& s, T& out)
{
    if (s.empty()) {
        return false;
    }
    const char* first = numberStart(s);
    const char* last = s.c_str() + s.size();
    T value{};
    const std::from_chars_result r = std::from_chars(first, last, value);
    if (r.ec != std::errc() || r.ptr != last) {
        return false;
    }
    // from_chars accepts "inf" and "nan" for floating-point types, so they have to be filtered out
    // here.
    if constexpr (std::is_floating_point<T>::value) {
        if (!std::isfinite(value)) {
            return false;
        }
    }
    out = value;
    return true;
}

std::string lower(std::string s)
{
    for (char& c : s) {
        // tolower() is undefined for negative values, which a plain char may hold, hence the cast
        // to unsigned char first.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

} // namespace

bool ParamParser::parse(const std::string& text, std::map<std::string, std::string>& out)
{
    bool allGood = true;
    std::size_t pos = 0;
    // The bound is inclusive so that a last line without '\n' is handled by the same path; pos
    // then becomes size + 1 and ends the loop.
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        // The comment is cut before the value is looked for, so "key # note" counts as a key
        // without a value.
        const std::size_t hash = line.find('#');
        if (hash != std::string::npos) {
            line.erase(hash);
        }
        line = trim(line);
        if (line.empty()) {
            continue;
        }
        std::size_t k = 0;
        while (k < line.size() && !isSpace(line[k])) {
            ++k;
        }
        const std::string value = trim(line.substr(k));
        if (value.empty()) {
            // Parsing goes on after a bad line, which is how loadText() can still take the good
            // ones.
            allGood = false;
            continue;
        }
        out[line.substr(0, k)] = value;
    }
    return allGood;
}

bool ParamParser::loadFile(const std::string& path, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error != nullptr) {
            *error = why;
        }
        return false;
    };
    // Binary mode keeps the byte count equal to the size measured below; a '\r' left at a line end
    // is trimmed by parse().
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return fail("cannot open '" + path + "'");
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg() gives -1 when the stream has failed, so this also covers a failed seek.
    if (size < 0) {
        return fail("cannot read '" + path + "'");
    }
    if (size > kMaxFileSize) {
        return fail("'" + path + "' is too large for a configuration file");
    }
    in.seekg(0, std::ios::beg);
    std::string text(static_cast<std::size_t>(size), '\0');
    if (size > 0 && !in.read(&text[0], size)) {
        return fail("cannot read '" + path + "'");
    }
    // Collected apart from m_values, so that each failure return leaves the held values alone.
    std::map<std::string, std::string> values;
    if (!parse(text, values)) {
        return fail("'" + path + "' holds a key without a value");
    }
    // Looks only at this file's own values, not at a version held from an earlier load. A file
    // without the key is accepted; "0" and "1.0" are refused.
    const auto version = values.find(kVersionKey);
    if (version != values.end()) {
        int v = 0;
        if (!parseWhole(version->second, v) || v < 1 || v > kFormatVersion) {
            return fail("'" + path + "' has the unsupported format version " + version->second);
        }
    }
    for (auto& kv : values) {
        m_values[kv.first] = std::move(kv.second);
    }
    return true;
}

bool ParamParser::loadText(const std::string& text)
{
    std::map<std::string, std::string> values;
    const bool ok = parse(text, values);
    for (auto& kv : values) {
        m_values[kv.first] = std::move(kv.second);
    }
    return ok;
}

bool ParamParser::has(const std::string& key) const
{
    return m_values.count(key) != 0;
}

std::string ParamParser::getString(const std::string& key, const std::string& def) const
{
    const auto it = m_values.find(key);
    return it == m_values.end() ? def : it->second;
}

int ParamParser::getInt(const std::string& key, int def) const
{
    const auto it = m_values.find(key);
    int v = def;
    return it != m_values.end() && parseWhole(it->second, v) ? v : def;
}

float ParamParser::getFloat(const std::string& key, float def) const
{
    const auto it = m_values.find(key);
    double v = 0.0;
    // Read as double so that a tiny value such as 1e-50 becomes 0 instead of failing as out of
    // range for float. The limit is tested before the cast, since casting a larger value is
    // undefined; 1e39 gives def.
    if (it == m_values.end() || !parseWhole(it->second, v) || std::fabs(v) > std::numeric_limits<float>::max()) {
        return def;
    }
    return static_cast<float>(v);
}

double ParamParser::getDouble(const std::string& key, double def) const
{
    const auto it = m_values.find(key);
    double v = def;
    return it != m_values.end() && parseWhole(it->second, v) ? v : def;
}

bool ParamParser::getBool(const std::string& key, bool def) const
{
    const auto it = m_values.find(key);
    if (it == m_values.end()) {
        return def;
    }
    const std::string v = lower(it->second);
    if (v == "1" || v == "true" || v == "yes" || v == "on") {
        return true;
    }
    if (v == "0" || v == "false" || v == "no" || v == "off") {
        return false;
    }
    return def;
}

bool ParamParser::set(const std::string& key, const std::string& value)
{
    if (key.empty()) {
        return false;
    }
    for (char c : key) {
        // Such a character would end the key early or start a comment if the same key were written
        // in the text format.
        if (isSpace(c) || c == '\n' || c == '#') {
            return false;
        }
    }
    if (value.find_first_of("\r\n") != std::string::npos) {
        return false;
    }
    m_values[key] = value;
    return true;
}

bool ParamParser::setInt(const std::string& key, int value)
{
    return set(key, std::to_string(value));
}

bool ParamParser::setDouble(const std::string& key, double value)
{
    char buffer[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // which fits easily in the buffer. It adds no terminator, so the string is built up to r.ptr.
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return r.ec == std::errc() && set(key, std::string(buffer, r.ptr));
}

bool ParamParser::setBool(const std::string& key, bool value)
{
    // "1" and "0" can be read back by getBool() and by the numeric getters alike.
    return set(key, value ? "1" : "0");
}

std::vector<std::string> ParamParser::keys() const
{
    std::vector<std::string> out;
    out.reserve(m_values.size());
    for (const auto& kv : m_values) {
        out.push_back(kv.first);
    }
    return out;
}

} // namespace AS
