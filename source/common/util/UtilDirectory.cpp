/*
 * Creates, lists and removes directories through POSIX calls. The listing and clearing walks read
 * a directory's entries in full, then open each subdirectory relative to the parent's descriptor
 * and recurse, so the walk does not depend on resolving the whole path again. The public functions
 * open the starting directory, and the wide forms convert their paths and call the narrow ones.
 */
#include "UtilDirectory.h"

#include "UtilConsole.h"
#include "UtilFile.h"
#include "UtilPath.h"
#include "UtilText.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace util {

namespace {

struct Entry
{
    std::string name;
    bool directory;
};

// A file descriptor closed when the scope ends.
class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    // A copy would close the same descriptor number twice, possibly after it was reused for
    // another file.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

bool isDirectory(const std::string& path)
{
    // stat follows links, so a link that leads to a directory counts as one here, unlike in
    // readEntries.
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string withoutTrailingSlashes(std::string path)
{
    // The size test keeps the root: "/a//" becomes "/a" and "//" becomes "/".
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// The entries of the open directory dirFd other than "." and "..", in the
// order the file system returns them. A symbolic link is never a directory.
bool readEntries(int dirFd, std::vector<Entry>& entries)
{
    // closedir also closes the descriptor its stream was made from, so the stream gets a duplicate
    // and dirFd stays usable for the caller's openat and unlinkat.
    const int own = dup(dirFd);
    if (own < 0) {
        return false;
    }
    DIR* dir = fdopendir(own);
    if (dir == nullptr) {
        close(own);
        return false;
    }
    // The duplicate shares its read position with dirFd, so rewinding makes the listing start at
    // the first entry.
    rewinddir(dir);
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        bool directory = e->d_type == DT_DIR;
        // Some file systems leave the type unknown; the entry is then examined itself, without
        // following a link.
        if (e->d_type == DT_UNKNOWN) {
            struct stat st;
            directory = fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back({name, directory});
    }
    closedir(dir);
    return true;
}

// Opens the subdirectory name of dirFd without following a symbolic link.
int openSubdirectory(int dirFd, const std::string& name)
{
    return openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

void reportNotFound()
{
    UTIL_CONSOLE_ERROR("Failed to find first file!");
}

void listOpenDirectory(int dirFd, const std::string& path, std::vector<std::string>& files, bool recursive)
{
    std::vector<Entry> entries;
    readEntries(dirFd, entries);
    for (const Entry& entry : entries) {
        const std::string joined = joinPath(path, entry.name);
        if (!entry.directory) {
            files.push_back(joined);
            continue;
        }
        if (!recursive) {
            continue;
        }
        Fd sub(openSubdirectory(dirFd, entry.name));
        if (sub.get() < 0) {
            reportNotFound();
            continue;
        }
        // Recursing here keeps the order of discovery: entries a, d, b with x inside d give a,
        // d/x, b.
        listOpenDirectory(sub.get(), joined, files, true);
    }
}

void clearOpenDirectory(int dirFd, bool recursive)
{
    std::vector<Entry> entries;
    // The complete list is taken before anything is removed, so deletions cannot disturb the
    // reading of the directory.
    readEntries(dirFd, entries);
    for (const Entry& entry : entries) {
        if (!entry.directory) {
            // For a symbolic link this removes the link and leaves its target alone.
            unlinkat(dirFd, entry.name.c_str(), 0);
            continue;
        }
        if (!recursive) {
            continue;
        }
        {
            Fd sub(openSubdirectory(dirFd, entry.name));
            if (sub.get() < 0) {
                reportNotFound();
                continue;
            }
            clearOpenDirectory(sub.get(), true);
        }
        // This fails while the subdirectory still holds something. The failure then shows up in
        // the caller, whose removal of the parent fails too.
        unlinkat(dirFd, entry.name.c_str(), AT_REMOVEDIR);
    }
}

} // namespace

bool makeDirectory(const std::string& path)
{
    return mkdir(path.c_str(), 0777) == 0;
}

bool makeDirectory(const std::wstring& path)
{
    return makeDirectory(wideToUtf8(path));
}

bool makeDirectories(const std::string& path, bool recursive)
{
    const std::string target = withoutTrailingSlashes(path);
    if (target.empty()) {
        return false;
    }
    if (isDirectory(target)) {
        return true;
    }
    if (!recursive) {
        // The result is not needed: the check that follows also accepts a directory that someone
        // else made in the meantime.
        makeDirectory(target);
        return isDirectory(target);
    }
    std::vector<std::string> missing;
    // Collects the missing levels from the inside out. With only "/a" present, "/a/b/c" gives
    // "/a/b/c" then "/a/b", and the reverse loop below creates "/a/b" first.
    for (std::string level = target; !level.empty() && !fileExists(level); level = dirNameOf(level)) {
        missing.push_back(level);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // Another thread or process may have made the level meanwhile.
        if (!makeDirectory(*it) && errno != EEXIST) {
            return false;
        }
    }
    // EEXIST may also come from a file of that name, so the final answer needs this check.
    return isDirectory(target);
}

bool makeDirectories(const std::wstring& path, bool recursive)
{
    return makeDirectories(wideToUtf8(path), recursive);
}

bool removeDirectory(const std::string& path, bool recursive)
{
    if (recursive) {
        return removeDirectoryTree(path, true, true);
    }
    if (!fileExists(path)) {
        return false;
    }
    return rmdir(path.c_str()) == 0;
}

bool removeDirectory(const std::wstring& path, bool recursive)
{
    return removeDirectory(wideToUtf8(path), recursive);
}

bool removeDirectoryTree(const std::string& directory, bool recursive, bool removeSelf)
{
    // Without the trailing slashes O_NOFOLLOW also holds for a link given as
    // the directory itself.
    const std::string path = withoutTrailingSlashes(directory);
    {
        // The inner block closes the descriptor before the directory is removed by its path.
        Fd dir(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (dir.get() < 0) {
            reportNotFound();
            return false;
        }
        clearOpenDirectory(dir.get(), recursive);
    }
    // Passing false leads to a plain rmdir; passing true would call back into this function
    // without end.
    return removeSelf ? removeDirectory(path, false) : true;
}

bool removeDirectoryTree(const std::wstring& directory, bool recursive, bool removeSelf)
{
    return removeDirectoryTree(wideToUtf8(directory), recursive, removeSelf);
}

bool listFiles(const std::string& directory, std::vector<std::string>& files, bool recursive)
{
    // O_NOFOLLOW is absent here, so a link given as the starting directory is followed, unlike in
    // removeDirectoryTree.
    Fd dir(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) {
        reportNotFound();
        return false;
    }
    listOpenDirectory(dir.get(), directory, files, recursive);
    return true;
}

bool listFiles(const std::wstring& directory, std::vector<std::wstring>& files, bool recursive)
{
    // A separate list keeps the caller's earlier entries out of the conversion and leaves files
    // untouched on failure.
    std::vector<std::string> narrow;
    if (!listFiles(wideToUtf8(directory), narrow, recursive)) {
        return false;
    }
    for (const std::string& path : narrow) {
        try {
            files.push_back(utf8ToWide(path));
        } catch (const std::range_error&) {
            // A name that is no valid UTF-8 has no wide form.
        }
    }
    return true;
}

} // namespace util
