#include "FileUtils.h"

#include "UtilDirectory.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace AS {

namespace {

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

// Index of the first character of the file name (after the last separator).
std::size_t nameStart(const std::string& path)
{
    const std::size_t pos = path.find_last_of("/\\");
    return pos == std::string::npos ? 0 : pos + 1;
}

// Index of the extension dot inside the file name, npos when there is none.
std::size_t extensionDot(const std::string& path)
{
    const std::size_t start = nameStart(path);
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot < start)
        return std::string::npos;
    const std::string name = path.substr(start);
    if (name == "." || name == "..")
        return std::string::npos;
    if (dot == start) // ".cfg": a hidden name, no extension
        return std::string::npos;
    return dot;
}

} // namespace

std::string FileUtils::ConcatPaths(const std::string& a, const std::string& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    std::size_t aEnd = a.size();
    while (aEnd > 0 && isSeparator(a[aEnd - 1]))
        --aEnd;
    std::size_t bStart = 0;
    while (bStart < b.size() && isSeparator(b[bStart]))
        ++bStart;
    return a.substr(0, aEnd) + '/' + b.substr(bStart);
}

bool FileUtils::MakeDir(const std::string& path, bool clearExisting)
{
    if (path.empty())
        return false;
    std::error_code ec;
    if (clearExisting && fs::is_directory(fs::symlink_status(fs::u8path(path), ec)))
        RemoveFilesEx(path, true, false);
    return util::makeDirectories(path, true);
}

bool FileUtils::RemoveFilesEx(const std::string& path, bool recursive, bool removeSelf)
{
    if (path.empty())
        return false;
    std::error_code ec;
    const fs::path p = fs::u8path(path);
    const fs::file_status st = fs::symlink_status(p, ec);
    if (st.type() == fs::file_type::not_found)
        return true;
    if (ec)
        return false;
    if (!fs::is_directory(st))
        return fs::remove(p, ec) && !ec;
    // A real directory (never a link to one): the shared tree removal,
    // which does not follow links either.
    if (!util::removeDirectoryTree(path, recursive, removeSelf))
        return false;
    if (removeSelf)
        return true;
    // The tree removal skips what it cannot remove: whatever was asked for
    // must be gone (without recursive, subfolders stay by design).
    for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) {
        if (recursive || !fs::is_directory(it->symlink_status(ec)))
            return false;
    }
    return !ec;
}

bool FileUtils::IsFileExists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(fs::u8path(path), ec);
}

std::string FileUtils::GetNameLessExtension(const std::string& path)
{
    const std::size_t dot = extensionDot(path);
    return dot == std::string::npos ? path : path.substr(0, dot);
}

std::string FileUtils::GetFilePath(const std::string& path)
{
    const std::size_t start = nameStart(path);
    if (start == 0)
        return {};
    std::size_t end = start - 1;
    while (end > 0 && isSeparator(path[end - 1]))
        --end;
    if (end == 0)
        return path.substr(0, 1); // the root
    return path.substr(0, end);
}

std::string FileUtils::GetFileNameNoExt(const std::string& path)
{
    const std::size_t start = nameStart(path);
    const std::size_t dot = extensionDot(path);
    return path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
}

std::string FileUtils::GetFileExtension(const std::string& path)
{
    const std::size_t dot = extensionDot(path);
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

} // namespace AS
