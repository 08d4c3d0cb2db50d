/*
 * Looks up string values in an INI file in the user's configuration folder, where a [key] section
 * holds name=value lines. readRegistryString converts key and name to UTF-8, scans the file from
 * the top and converts the value it finds back to wide text. The file is opened and read anew on
 * each call, so nothing is cached between calls. Failures give an empty text and a console line.
 */
#include "UtilRegistry.h"

#include "UtilConsole.h"
#include "UtilPath.h"
#include "UtilText.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace util {

namespace {

// Windows keeps a registry string of a path in 260 units, its terminating
// zero included; the records here keep the same limit.
constexpr std::size_t kMaxValueLength = 259;

// '\r' is among the blanks because getline leaves it at the end of CR LF lines.
std::string trimmed(std::string text)
{
    const char* blanks = " \t\r";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// A key that cannot be converted becomes empty, and an empty key matches no section below.
std::string keyText(const std::wstring& key)
{
    try {
        return wideToUtf8(key);
    } catch (const std::range_error&) {
        return std::string();
    }
}

} // namespace

std::string registryFilePath()
{
    return userConfigFolder() + "/registry.ini";
}

std::wstring readRegistryString(const std::wstring& keyPath, const std::wstring& valueName)
{
    const std::string key = keyText(keyPath);
    const std::string name = keyText(valueName);

    std::ifstream in(registryFilePath());
    bool keyFound = false;
    bool inKey = false;
    std::string value;
    bool valueFound = false;
    std::string line;
    // The first match ends the scan. Until then a later section with the same key is searched as
    // well.
    while (in && !valueFound && std::getline(in, line)) {
        line = trimmed(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') {
            continue;
        }
        // A lone "[" fails this test, so size() - 2 cannot wrap around.
        if (line.front() == '[' && line.back() == ']') {
            inKey = !key.empty() && equalsIgnoreCase(trimmed(line.substr(1, line.size() - 2)), key);
            keyFound = keyFound || inKey;
            continue;
        }
        // Only the first '=' divides the line: "a=b=c" has the name "a" and the value "b=c".
        const std::size_t eq = line.find('=');
        if (inKey && eq != std::string::npos && equalsIgnoreCase(trimmed(line.substr(0, eq)), name)) {
            value = trimmed(line.substr(eq + 1));
            valueFound = true;
        }
    }
    // A file that cannot be opened ends here too, as the loop never ran.
    if (!keyFound) {
        UTIL_CONSOLE_ERROR("open registry %s failed", key.c_str());
        return std::wstring();
    }
    std::wstring wide;
    if (valueFound) {
        try {
            wide = utf8ToWide(value);
        } catch (const std::range_error&) {
            valueFound = false;
        }
    }
    // Counted in wide characters after conversion, not in UTF-8 bytes: 259 pass, 260 are refused.
    // A value present but empty is returned without a console line.
    if (!valueFound || wide.size() > kMaxValueLength) {
        UTIL_CONSOLE_ERROR("query registry failed");
        return std::wstring();
    }
    return wide;
}

} // namespace util
