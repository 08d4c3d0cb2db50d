/*
 * Keeps a scanner's files in an ordered map from full path to bytes, beside a second map of links.
 * Reading, writing and looking up first replace a leading link by its target, then use the file
 * map. Copies store their files through write() too, so the limits are checked and the byte total
 * is updated in one place.
 */
#include "DeviceFileSystem.h"

#include "KxError.h"

namespace kx {
namespace detail {

namespace {

bool startsWith(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

// path is folder or lies below it.
bool isAtOrBelow(const std::string& path, const std::string& folder)
{
    // The character after the folder must be '/', so "/data/ab" does not count as below "/data/a".
    return path == folder || (startsWith(path, folder) && path.size() > folder.size() && path[folder.size()] == '/');
}

} // namespace

bool DeviceFileSystem::isValidPath(const std::string& path)
{
    static const std::string kRoots[] = {"/data/", "/tmp/camparam/"};
    bool rooted = false;
    for (const std::string& root : kRoots) {
        // The path must be longer than the root, so "/data/" alone is refused.
        rooted = rooted || (path.size() > root.size() && startsWith(path, root));
    }
    if (!rooted || path.size() > 255) {
        return false;
    }
    std::size_t start = 1;
    // Running up to start == size catches a trailing '/': "/data/a/" leaves an empty last part and
    // is refused.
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
            // Unsigned, so that bytes from 0x80 up are not negative and taken for control
            // characters.
            const unsigned char u = static_cast<unsigned char>(c);
            if (u < 0x20 || u == 0x7f || c == '\\') {
                return false;
            }
        }
        start = end + 1;
    }
    return true;
}

std::string DeviceFileSystem::resolve(const std::string& path) const
{
    // At most one link matches, as link() refuses overlapping link paths. With "/data/a" linked to
    // "/data/b", "/data/a/x" becomes "/data/b/x"; the result is not resolved again.
    for (const auto& [link, target] : m_links) {
        if (isAtOrBelow(path, link)) {
            return target + path.substr(link.size());
        }
    }
    return path;
}

std::int32_t DeviceFileSystem::write(const std::string& path, const void* data, std::size_t size)
{
    if (!isValidPath(path) || size > kMaxFileSize || (size > 0 && !data)) {
        return ErrorCode::InvalidArgument;
    }
    const std::string real = resolve(path);
    // A target longer than its link can push the path over 255 characters.
    if (!isValidPath(real)) {
        return ErrorCode::InvalidArgument;
    }
    const auto it = m_files.find(real);
    const std::size_t old = it == m_files.end() ? 0 : it->second.size();
    // The replaced file's bytes come off first: at 60 MiB, swapping one 8 MiB file for another
    // stays at 60. Checking before the map changes keeps the old file when the new one does not
    // fit.
    if (m_totalSize - old + size > kMaxTotalSize) {
        return ErrorCode::IoError;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    m_files[real] = std::vector<std::uint8_t>(bytes, bytes + size);
    m_totalSize = m_totalSize - old + size;
    return ErrorCode::Ok;
}

std::int32_t DeviceFileSystem::read(const std::string& path, std::vector<std::uint8_t>& out) const
{
    if (!isValidPath(path)) {
        return ErrorCode::InvalidArgument;
    }
    const auto it = m_files.find(resolve(path));
    if (it == m_files.end()) {
        return ErrorCode::NotFound;
    }
    out = it->second;
    return ErrorCode::Ok;
}

bool DeviceFileSystem::exists(const std::string& path) const
{
    return m_files.count(resolve(path)) != 0;
}

std::vector<std::string> DeviceFileSystem::paths() const
{
    std::vector<std::string> result;
    for (const auto& entry : m_files) {
        result.push_back(entry.first);
    }
    return result;
}

int DeviceFileSystem::copyFolder(const std::string& from, const std::string& to)
{
    // The "x" stands in for a file name, since a path ending in '/' is not valid itself.
    if (from.empty() || to.empty() || from.back() != '/' || to.back() != '/' || !isValidPath(from + "x") ||
        !isValidPath(to + "x")) {
        return 0;
    }
    const std::string source = resolve(from.substr(0, from.size() - 1)) + "/";
    // Taken first: the copies may land below the source folder.
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> found;
    // Keys are sorted, so the files below the folder lie next to each other from lower_bound on.
    for (auto it = m_files.lower_bound(source); it != m_files.end() && startsWith(it->first, source); ++it) {
        found.emplace_back(it->first.substr(source.size()), it->second);
    }
    int copied = 0;
    for (const auto& [name, bytes] : found) {
        // A failed copy does not end the loop; a smaller file after it may still fit.
        if (write(to + name, bytes.data(), bytes.size()) == ErrorCode::Ok) {
            ++copied;
        }
    }
    return copied;
}

bool DeviceFileSystem::link(const std::string& path, const std::string& target)
{
    // A target at or below its own link is refused, but it need not hold files yet.
    if (!isValidPath(path) || !isValidPath(target) || isAtOrBelow(target, path)) {
        return false;
    }
    // Checked both ways, so no link lies inside another.
    for (const auto& entry : m_links) {
        if (isAtOrBelow(path, entry.first) || isAtOrBelow(entry.first, path)) {
            return false;
        }
    }
    for (const auto& entry : m_files) {
        if (isAtOrBelow(entry.first, path)) {
            return false;
        }
    }
    m_links[path] = target;
    return true;
}

} // namespace detail
} // namespace kx
