#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace nl {

// The file-name set of one scan result in its sub-project folder.
class Model
{
public:
    explicit Model(const std::string& name);
    virtual ~Model() = default;

    // m_dir = path joined with m_name; the folder is created.
    void setPath(const std::string& path);
    // Replaces the parameter map (nothing happens for the record's own map).
    void setParamMap(std::map<std::string, std::string> params);

    std::string m_name;
    std::string m_dir;
    std::string m_previewFile = "raw_preview.ply";
    std::string m_fuseFile = "fuse.ply";
    std::string m_meshFile = "fuse_mesh.ply";
    std::map<std::string, std::string> m_params;
    std::uint8_t m_fused = 0;
    std::uint8_t m_meshed = 0;
    std::uint16_t m_frameWidth = 640;
    std::uint16_t m_frameHeight = 400;
};

} // namespace nl
