#pragma once

// Small file helpers shared by the project store tests.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace storetest {

inline std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void writeText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Every path below folder with its content (folders as "<dir>"), for
// checking that nothing changed.
inline std::vector<std::pair<std::string, std::string>> snapshot(const std::string& folder)
{
    std::vector<std::pair<std::string, std::string>> entries;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::string path = it->path().string();
        entries.emplace_back(path, it->is_directory() ? std::string("<dir>") : readText(path));
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// A scan property document that loads (the three required members).
inline std::string minimalScanProperty(const std::string& extra = std::string())
{
    return "{\"point_pitch\": 0.5, \"point_pitch_min\": 0.1, \"point_pitch_max\": 2" +
           (extra.empty() ? std::string() : ", " + extra) + "}";
}

} // namespace storetest
