#pragma once

// Builds small previous-version project folders ("<name>.kxprj" beside its
// model, cache and calibration files) and reads back converted projects.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace convtest {

namespace fs = std::filesystem;

inline void writeFile(const std::string& path, const std::string& content)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    ASSERT_TRUE(out.good()) << path;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

inline bool exists(const std::string& path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// Sets the last-write time to a fixed moment + offsetSeconds, so that equal
// offsets give equal times.
inline void setAge(const std::string& path, int offsetSeconds)
{
    static const auto base = std::chrono::time_point_cast<std::chrono::seconds>(fs::file_time_type::clock::now());
    fs::last_write_time(path, base + std::chrono::seconds(offsetSeconds));
}

// ASCII PLY: a cloud of the given points, or a mesh when faces are given.
inline std::string plyText(const std::vector<std::vector<float>>& points,
                           const std::vector<std::vector<int>>& faces = {})
{
    std::ostringstream out;
    out << "ply\nformat ascii 1.0\nelement vertex " << points.size()
        << "\nproperty float x\nproperty float y\nproperty float z\n";
    if (!faces.empty()) {
        out << "element face " << faces.size() << "\nproperty list uchar int vertex_indices\n";
    }
    out << "end_header\n";
    for (const auto& p : points) {
        out << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
    }
    for (const auto& f : faces) {
        out << f.size();
        for (int i : f) {
            out << ' ' << i;
        }
        out << '\n';
    }
    return out.str();
}

// A cloud of n points along x.
inline std::string cloudPly(int n)
{
    std::vector<std::vector<float>> points;
    for (int i = 0; i < n; ++i) {
        points.push_back({static_cast<float>(i + 1), 0.0f, 0.0f});
    }
    return plyText(points);
}

// Two triangles over four vertices.
inline std::string quadPly()
{
    return plyText({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
}

inline std::string cloudObj(int n)
{
    std::ostringstream out;
    for (int i = 0; i < n; ++i) {
        out << "v " << i << " 1 2\n";
    }
    return out.str();
}

// A tetrahedron: 4 vertices, 4 faces (as OBJ) or 4 facets (as ASCII STL).
inline std::string tetraObj()
{
    return "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";
}

inline std::string tetraStl()
{
    const char* v[4] = {"0 0 0", "1 0 0", "0 1 0", "0 0 1"};
    const int faces[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    std::ostringstream out;
    out << "solid tetra\n";
    for (const auto& f : faces) {
        out << " facet normal 0 0 0\n  outer loop\n";
        for (int i : f) {
            out << "   vertex " << v[i] << '\n';
        }
        out << "  endloop\n endfacet\n";
    }
    out << "endsolid tetra\n";
    return out.str();
}

// A serial number whose model code (characters 13 to 15) is code.
inline std::string serialWithCode(const std::string& code)
{
    return "NS00000000000" + code + "01";
}

// An old project folder "<base>/old" with the root file "<name>.kxprj".
class OldProject
{
public:
    OldProject(const std::string& base, const std::string& name, const std::string& rootJson)
        : m_folder(base + "/old"), m_rootFile(m_folder + "/" + name + ".kxprj")
    {
        fs::create_directories(m_folder);
        writeFile(m_rootFile, rootJson);
    }

    const std::string& folder() const { return m_folder; }
    const std::string& rootFile() const { return m_rootFile; }
    std::string path(const std::string& name) const { return m_folder + "/" + name; }
    void add(const std::string& name, const std::string& content) const { writeFile(path(name), content); }

private:
    std::string m_folder;
    std::string m_rootFile;
};

// A root file of an old scan project.
inline std::string scanRootJson(const std::string& serial, const std::string& key = "{0a1b2c3d-0000-4000-8000-123456789abc}",
                                const std::string& name = "Bust")
{
    std::ostringstream out;
    out << "{\"version\": \"4.0\", \"key\": \"" << key << "\", \"name\": \"" << name
        << "\", \"serial_number\": \"" << serial
        << "\", \"depth_width\": 640, \"depth_height\": 400, \"ir_width\": 1280, \"ir_height\": 800,"
           " \"color_type\": 1, \"scan_mode\": 2, \"scan_object\": 3, \"accuracy_type\": 1,"
           " \"depth_scale\": 0.25, \"vf_count\": 12, \"point_pitch\": 0.5, \"align_type\": 7}";
    return out.str();
}

// Names of the entries of a folder (not recursive), sorted.
inline std::vector<std::string> entriesOf(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace convtest
