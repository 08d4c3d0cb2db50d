#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kx {
namespace detail {

// The files a simulated scanner keeps (internal): kept in memory for the
// library's lifetime. Not synchronised; the device guards it.
class DeviceFileSystem
{
public:
    static constexpr std::size_t kMaxFileSize = 8u << 20;
    static constexpr std::size_t kMaxTotalSize = 64u << 20;

    // Absolute below "/data/", at most 255 characters, components not empty,
    // not "." or "..", without '\\' or control characters.
    static bool isValidPath(const std::string& path);

    // Creates or replaces a file. ErrorCode::InvalidArgument for a bad path
    // or a file over kMaxFileSize, IoError when the storage would overflow.
    std::int32_t write(const std::string& path, const void* data, std::size_t size);
    // ErrorCode::InvalidArgument for a bad path, NotFound for a missing file.
    std::int32_t read(const std::string& path, std::vector<std::uint8_t>& out) const;
    bool exists(const std::string& path) const;
    std::vector<std::string> paths() const;

private:
    std::map<std::string, std::vector<std::uint8_t>> m_files;
    std::size_t m_totalSize = 0;
};

} // namespace detail
} // namespace kx
