#pragma once

#include <map>
#include <string>
#include <vector>

namespace AS {

// Key/value parameters of the tracking engine.
//
// Text format (configuration files "slam_<mode>_<object>_<w>_<h>.cfg" and
// override texts such as "\n customPreview 1 \n"):
// - one parameter per line: the key (no white space), white space, then the
//   value, which is the rest of the line with surrounding white space
//   removed (it may hold spaces);
// - '#' starts a comment that runs to the end of the line; empty lines and
//   comment lines are skipped; "\r\n" line ends are accepted;
// - a key given twice takes the later value, and every load overrides the
//   values of earlier loads (and of set...) key by key;
// - files carry the format version as the key "configVersion" (currently
//   1); a file of a later version is refused. Texts need no version.
//
// Typed getters return the given default when the key is absent or its
// value is not entirely a number of that type (trailing characters, out of
// range, not finite). Numbers are read independently of the C locale.
class ParamParser
{
public:
    static constexpr int kFormatVersion = 1;
    static constexpr const char* kVersionKey = "configVersion";
    // Files larger than this are refused (configuration files are small).
    static constexpr long long kMaxFileSize = 1 << 20;

    // Reads the file and merges its values. false, with the reason in error
    // (when given), when the file cannot be read, is too large, holds a line
    // without a value or is of a later format version; the values held
    // stay untouched then.
    bool loadFile(const std::string& path, std::string* error = nullptr);

    // Merges the values of the text. Lines with a key but no value are
    // skipped; false when there was such a line (the good lines are still
    // taken), true otherwise.
    bool loadText(const std::string& text);

    bool has(const std::string& key) const;
    std::string getString(const std::string& key, const std::string& def = std::string()) const;
    int getInt(const std::string& key, int def) const;
    float getFloat(const std::string& key, float def) const;
    double getDouble(const std::string& key, double def) const;
    // 1/0, true/false, yes/no, on/off (any case); anything else gives def.
    bool getBool(const std::string& key, bool def) const;

    // Sets one value (a key with white space or '#', or an empty key, is
    // refused: false). Values with line ends are refused as well.
    bool set(const std::string& key, const std::string& value);
    bool setInt(const std::string& key, int value);
    bool setDouble(const std::string& key, double value);
    bool setBool(const std::string& key, bool value);

    void clear() { m_values.clear(); }
    std::size_t size() const { return m_values.size(); }
    // Keys in ascending order.
    std::vector<std::string> keys() const;

private:
    // Parses text into out; false when a line had no value.
    static bool parse(const std::string& text, std::map<std::string, std::string>& out);

    std::map<std::string, std::string> m_values;
};

} // namespace AS
