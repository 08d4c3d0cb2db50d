/*
 * Reads the library's settings from INI text and works out where the device descriptions lie. Each
 * line is trimmed and then taken as a comment, a section heading or a key with its value. Lines
 * and keys that fit nothing are skipped, while a bad number in a known key rejects the whole text.
 */
#include "SdkSettings.h"

#include "UtilProcessStart.h"

#include <filesystem>
#include <sstream>
#include <system_error>

namespace kx {
namespace detail {
namespace {

std::string trim(const std::string& text)
{
    const char* blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return std::string();
    }
    const std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

bool parseInt(const std::string& text, int minimum, int maximum, int& value)
{
    // At most nine digits keep v within a 32-bit int: 999999999 is below 2147483647. Signs and
    // inner blanks count as non-digits, so "-1" and "4 x" fail.
    if (text.empty() || text.size() > 9) {
        return false;
    }
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        v = v * 10 + (c - '0');
    }
    if (v < minimum || v > maximum) {
        return false;
    }
    value = v;
    return true;
}

} // namespace

bool SdkSettings::parse(const std::string& text)
{
    // Works on a copy, so a bad value halfway through leaves the object as it was. Keys that the
    // text lacks keep their current values, and a repeated key takes its last value.
    SdkSettings result = *this;
    std::istringstream in(text);
    std::string line;
    std::string section;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') {
            continue;
        }
        if (line.front() == '[' && line.back() == ']') {
            section = trim(line.substr(1, line.size() - 2));
            continue;
        }
        // Splits at the first '=' only, so "folder = a=b" gives the value "a=b".
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        const std::string key = trim(line.substr(0, eq));
        const std::string value = trim(line.substr(eq + 1));
        if (section == "general" && key == "frameBufferCount") {
            if (!parseInt(value, 1, 64, result.frameBufferCount)) {
                return false;
            }
        } else if (section == "devices" && key == "simulation") {
            int on = 0;
            if (!parseInt(value, 0, 1, on)) {
                return false;
            }
            result.simulation = on == 1;
        } else if (section == "devices" && key == "folder") {
            result.deviceFolder = value;
        }
    }
    *this = result;
    return true;
}

std::string SdkSettings::resolvedDeviceFolder() const
{
    const std::filesystem::path folder = std::filesystem::u8path(deviceFolder.empty() ? "devices" : deviceFolder);
    if (folder.is_absolute()) {
        return folder.u8string();
    }
    // A relative folder counts from the program's folder, not the working directory. The normal
    // form folds "x/../devices" to "devices" by text alone.
    return (std::filesystem::u8path(util::programFolder()) / folder).lexically_normal().u8string();
}

} // namespace detail
} // namespace kx
