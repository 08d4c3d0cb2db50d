#include "DeviceFileSystem.h"

#include "KxError.h"

namespace kx {
namespace detail {

bool DeviceFileSystem::isValidPath(const std::string& path)
{
    static const std::string kRoot = "/data/";
    if (path.size() <= kRoot.size() || path.size() > 255 || path.compare(0, kRoot.size(), kRoot) != 0) {
        return false;
    }
    std::size_t start = 1;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        for (char c : part) {
            const unsigned char u = static_cast<unsigned char>(c);
            if (u < 0x20 || u == 0x7f || c == '\\') {
                return false;
            }
        }
        start = end + 1;
    }
    return true;
}

std::int32_t DeviceFileSystem::write(const std::string& path, const void* data, std::size_t size)
{
    if (!isValidPath(path) || size > kMaxFileSize || (size > 0 && !data)) {
        return ErrorCode::InvalidArgument;
    }
    const auto it = m_files.find(path);
    const std::size_t old = it == m_files.end() ? 0 : it->second.size();
    if (m_totalSize - old + size > kMaxTotalSize) {
        return ErrorCode::IoError;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    m_files[path] = std::vector<std::uint8_t>(bytes, bytes + size);
    m_totalSize = m_totalSize - old + size;
    return ErrorCode::Ok;
}

std::int32_t DeviceFileSystem::read(const std::string& path, std::vector<std::uint8_t>& out) const
{
    if (!isValidPath(path)) {
        return ErrorCode::InvalidArgument;
    }
    const auto it = m_files.find(path);
    if (it == m_files.end()) {
        return ErrorCode::NotFound;
    }
    out = it->second;
    return ErrorCode::Ok;
}

bool DeviceFileSystem::exists(const std::string& path) const
{
    return m_files.count(path) != 0;
}

std::vector<std::string> DeviceFileSystem::paths() const
{
    std::vector<std::string> result;
    for (const auto& entry : m_files) {
        result.push_back(entry.first);
    }
    return result;
}

} // namespace detail
} // namespace kx
