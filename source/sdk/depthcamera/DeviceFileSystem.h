#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kx {
namespace detail {

// The files a simulated scanner keeps (internal): kept in memory for the
// library's lifetime (across restarts). Not synchronised; the device
// guards it. There are no folders of their own: a file's folders exist
// with it. Symbolic links name another folder: a path through a link
// reaches the files below its target.
class DeviceFileSystem
{
public:
    static constexpr std::size_t kMaxFileSize = 8u << 20;
    static constexpr std::size_t kMaxTotalSize = 64u << 20;

    // Absolute below "/data/" or the calibration staging folder
    // "/tmp/camparam/", at most 255 characters, components not empty, not
    // "." or "..", without '\\' or control characters.
    static bool isValidPath(const std::string& path);

    // Creates or replaces a file. ErrorCode::InvalidArgument for a bad path
    // or a file over kMaxFileSize, IoError when the storage would overflow.
    std::int32_t write(const std::string& path, const void* data, std::size_t size);
    // ErrorCode::InvalidArgument for a bad path, NotFound for a missing file.
    std::int32_t read(const std::string& path, std::vector<std::uint8_t>& out) const;
    bool exists(const std::string& path) const;
    std::vector<std::string> paths() const;

    // Copies every file below the folder from (a valid path ending in
    // '/') to the same place below the folder to, replacing files there;
    // the number of files copied (a copy that does not fit the storage is
    // left out).
    int copyFolder(const std::string& from, const std::string& to);
    // Makes path a link to the folder target (valid paths). False, nothing
    // changed, when path is taken: a link, a file or a folder holding files.
    bool link(const std::string& path, const std::string& target);

private:
    // The path with a link it starts with replaced by the link's target.
    std::string resolve(const std::string& path) const;

    std::map<std::string, std::vector<std::uint8_t>> m_files;
    std::map<std::string, std::string> m_links;  // link path -> target folder
    std::size_t m_totalSize = 0;
};

} // namespace detail
} // namespace kx
