// The routes that move file data: "/1/upload", "/1/uploadprogress" and
// "/1/fileinfo".
//
// A file is assembled in the staging folder below the root (one file per
// peer name) and renamed over its final name once it holds the declared
// length, so a final name never shows a partial file. "/1/fileinfo"
// reports the staging file while one exists, so a peer resumes where it
// stopped.

#include "FileServerState.h"

#include "LogRecord.h"
#include "Md5.h"
#include "UtilConfine.h"

#include <openssl/evp.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

// An owned descriptor.
class Fd
{
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = other.m_fd;
            other.m_fd = -1;
        }
        return *this;
    }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

// Why a path walk stopped: the HTTP status it earns.
struct WalkError
{
    int status = 0;  // 0: none; 400: a link or a non-folder on the way; 404: missing; 500: other
    int error = 0;
};

int statusOfOpenError(int error)
{
    if (error == ELOOP || error == ENOTDIR || error == EISDIR) {
        return 400;
    }
    if (error == ENOENT) {
        return 404;
    }
    return 500;
}

// Opens the folder name below parent without following a link, making it
// first when create is true.
Fd openFolderBelow(int parent, const std::string& name, bool create, WalkError& failure)
{
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    // Opened first: a folder that exists is not made again (making one
    // locks its parent for everyone).
    Fd fd(::openat(parent, name.c_str(), flags));
    if (!fd.valid() && errno == ENOENT && create) {
        if (::mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST) {
            failure = {statusOfOpenError(errno), errno};
            return Fd();
        }
        fd = Fd(::openat(parent, name.c_str(), flags));
    }
    if (!fd.valid()) {
        failure = {statusOfOpenError(errno), errno};
    }
    return fd;
}

// The root folder (made when missing; the owner chose it).
Fd openRoot(const std::string& root, bool create, WalkError& failure)
{
    if (root.empty()) {
        failure = {500, ENOENT};
        return Fd();
    }
    Fd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid() && errno == ENOENT && create) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::u8path(root), ec);
        fd = Fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    if (!fd.valid()) {
        failure = {errno == ENOENT ? 404 : 500, errno};
    }
    return fd;
}

std::vector<std::string> splitPath(const std::string& relative)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : relative) {
        if (c == '/') {
            if (!part.empty()) {
                parts.push_back(part);
            }
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    if (!part.empty()) {
        parts.push_back(part);
    }
    return parts;
}

// The folder that holds relative's last component, walked from the root.
Fd openParentFolder(int rootFd, const std::vector<std::string>& parts, bool create, WalkError& failure)
{
    Fd current(::dup(rootFd));
    for (std::size_t i = 0; i + 1 < parts.size() && current.valid(); ++i) {
        current = openFolderBelow(current.get(), parts[i], create, failure);
    }
    if (!current.valid() && failure.status == 0) {
        failure = {500, errno};
    }
    return current;
}

// The staging file's name for a relative path: fixed length, no folders.
std::string stagingName(const std::string& relative)
{
    char digest[33] = {};
    md5OfString(relative.data(), static_cast<int>(relative.size()), digest, sizeof(digest));
    return std::string(digest) + ".part";
}

std::uint64_t sizeOf(int fd)
{
    struct stat st{};
    return ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

bool isStorageError(int error)
{
    return error == ENOSPC || error == EFBIG || error == EDQUOT;
}

// Copies the whole of from into to (both open), from the start; false with
// errno set on failure.
bool copyContent(int from, int to)
{
    std::vector<char> buffer(256 * 1024);
    off_t position = 0;
    for (;;) {
        const ssize_t n = ::pread(from, buffer.data(), buffer.size(), position);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        ssize_t done = 0;
        while (done < n) {
            const ssize_t w = ::pwrite(to, buffer.data() + done, static_cast<std::size_t>(n - done), position + done);
            if (w < 0 && errno == EINTR) {
                continue;
            }
            if (w <= 0) {
                return false;
            }
            done += w;
        }
        position += n;
    }
}

// MD5 of the open file's whole content, 32 lower-case hexadecimal digits;
// empty when it cannot be read.
std::string computeStreamMd5(int fd)
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool ok = ctx != nullptr && EVP_DigestInit_ex(ctx, EVP_md5(), nullptr) == 1;
    std::vector<char> buffer(64 * 1024);
    off_t position = 0;
    while (ok) {
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), position);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = EVP_DigestUpdate(ctx, buffer.data(), static_cast<std::size_t>(n)) == 1;
        position += n;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    ok = ok && EVP_DigestFinal_ex(ctx, digest, &length) == 1;
    EVP_MD_CTX_free(ctx);
    if (!ok) {
        return std::string();
    }
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text.push_back(hex[digest[i] >> 4]);
        text.push_back(hex[digest[i] & 0x0F]);
    }
    return text;
}

// Size from which an upload's bytes are sent on their way to the disk as
// they come (a smaller one is left to the flush at its end).
constexpr std::uint64_t kEarlyWriteBytes = 1 << 20;

// Holds one name in the set of files being written.
class WriterSlot
{
public:
    WriterSlot(std::mutex& mutex, std::map<std::string, int>& writers, const std::string& name)
        : m_mutex(mutex), m_writers(writers), m_name(name)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held = m_writers.emplace(m_name, -1).second;
    }
    ~WriterSlot()
    {
        if (m_held) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_writers.erase(m_name);
        }
    }
    WriterSlot(const WriterSlot&) = delete;
    WriterSlot& operator=(const WriterSlot&) = delete;
    bool held() const { return m_held; }
    // The unnamed file being written (-1: none); it stays open while the
    // slot is held.
    void show(int fd)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_writers[m_name] = fd;
    }

private:
    std::mutex& m_mutex;
    std::map<std::string, int>& m_writers;
    std::string m_name;
    bool m_held = false;
};

// Gives the unnamed file (O_TMPFILE) a name in folder; false with errno set.
// Linking by the descriptor itself needs a privilege; the path in /proc
// does not.
bool nameUnnamedFile(int fd, int folder, const char* name)
{
    if (::linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0) {
        return true;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), folder, name, AT_SYMLINK_FOLLOW) == 0;
}

// A name for a file's last step, in the file's own folder.
std::string placingName()
{
    static thread_local std::mt19937_64 random(std::random_device{}());
    char name[48];
    std::snprintf(name, sizeof(name), ".nalo-v2-%016llx.tmp", static_cast<unsigned long long>(random()));
    return name;
}

// Puts the unnamed file under the name base in folder, replacing what is
// there; false with errno set, base then unchanged.
bool placeUnnamedFile(int fd, int folder, const std::string& base)
{
    if (nameUnnamedFile(fd, folder, base.c_str())) {
        return true;
    }
    if (errno != EEXIST) {
        return false;
    }
    // Replaced: named beside it first, then renamed over it.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string temporary = placingName();
        if (!nameUnnamedFile(fd, folder, temporary.c_str())) {
            if (errno == EEXIST) {
                continue;
            }
            return false;
        }
        if (::renameat(folder, temporary.c_str(), folder, base.c_str()) != 0) {
            const int error = errno;
            ::unlinkat(folder, temporary.c_str(), 0);
            errno = error;
            return false;
        }
        return true;
    }
    errno = EEXIST;
    return false;
}

// The peer's name as a path below root: cleaned, "\\" read as "/", and
// lying inside root once links that exist are followed.
bool confinedName(const std::string& root, const std::string& name, std::string& relative)
{
    std::string candidate;
    std::string joined;
    if (!fileserver::peerRelativePath(name, candidate) || !util::confinePath(root, candidate, joined)) {
        return false;
    }
    relative = candidate;
    return true;
}

void answerSuccess(nlhttp::Response& response)
{
    response.setContent(FileServer::makeReply(0, "success", std::string()), "application/json; charset=utf-8");
}

} // namespace

void FileServer::State::upload(const nlhttp::Request& request, nlhttp::Response& response,
                               const nlhttp::ContentReader& reader)
{
    if (request.headerValue("Content-Type").rfind("multipart/form-data", 0) == 0) {
        response.status = 400;
        return;
    }
    const std::uint64_t fileLength = fileserver::parseUnsigned(request.headerValue("X-File-Length"));
    const int reupload = fileserver::parseInt(request.headerValue("reupload"));
    const std::uint64_t offset = fileserver::parseUnsigned(request.headerValue("offset"));
    std::string relative;
    if (!confinedName(rootDir, request.headerValue("file"), relative)) {
        NL_WARN << "[file transfer] upload refused, bad file name";
        response.status = 400;
        return;
    }
    NL_DEBUG << ">>>>>>>upload start, offset: " << offset << " fileLen: " << fileLength << " path: " << relative;

    WriterSlot slot(writersMutex, writers, relative);
    if (!slot.held()) {
        NL_WARN << "[file transfer] upload refused, file in use: " << relative;
        response.status = 409;
        return;
    }

    const std::vector<std::string> parts = splitPath(relative);
    WalkError failure;
    Fd root = openRoot(rootDir, true, failure);
    Fd folder = root.valid() ? openParentFolder(root.get(), parts, true, failure) : Fd();
    Fd staging = root.valid() ? openFolderBelow(root.get(), fileserver::kStagingFolder, true, failure) : Fd();
    if (!folder.valid() || !staging.valid()) {
        NL_ERROR << "[file transfer] open folder failed: " << relative << ": " << std::strerror(failure.error);
        response.status = failure.status == 404 ? 500 : failure.status;
        return;
    }
    // The staging folder is the server's own; its mode is set only when it
    // is not right (a change of mode locks the folder for every upload).
    struct stat stagingStat{};
    if (::fstat(staging.get(), &stagingStat) == 0 && (stagingStat.st_mode & 07777) != 0700) {
        ::fchmod(staging.get(), 0700);
    }
    const std::string base = parts.back();
    const std::string partName = stagingName(relative);

    // The staging file: what was received so far, or a copy of the final
    // file being continued. A new upload is written to an unnamed file in
    // the final folder instead, which gets its final name when whole (or
    // its staging name when not): it locks no folder shared by all uploads
    // while it is made and placed.
    bool existed = true;
    bool unnamed = false;
    Fd file(::openat(staging.get(), partName.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (!file.valid() && errno == ENOENT) {
        existed = false;
        file = Fd(::openat(folder.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0644));
        unnamed = file.valid();
        if (!unnamed) {
            file = Fd(::openat(staging.get(), partName.c_str(),
                               O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        }
    }
    if (!file.valid()) {
        NL_ERROR << "open file failed: " << relative;
        response.status = 404;
        response.setHeader("code", "1");
        return;
    }
    // An unnamed file that is neither placed nor dropped is kept under its
    // staging name for a resume, as a named one would be.
    bool settled = !unnamed;
    if (unnamed) {
        slot.show(file.get());
    }
    auto dropStaging = [&]() {
        if (unnamed) {
            settled = true;
        } else {
            ::unlinkat(staging.get(), partName.c_str(), 0);
        }
    };
    struct KeepUnnamed
    {
        const bool& settled;
        const Fd& file;
        const Fd& staging;
        const std::string& partName;
        const std::string& relative;
        WriterSlot& slot;
        ~KeepUnnamed()
        {
            if (!settled && !nameUnnamedFile(file.get(), staging.get(), partName.c_str())) {
                NL_WARN << "[file transfer] cannot keep the received part of: " << relative << ": "
                        << std::strerror(errno);
            }
            slot.show(-1); // before the descriptor closes
        }
    } keepUnnamed{settled, file, staging, partName, relative, slot};
    if (reupload == 1) {
        if (::ftruncate(file.get(), 0) != 0) {
            response.status = 500;
            return;
        }
    } else if (!existed) {
        Fd final(::openat(folder.get(), base.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!final.valid() && errno != ENOENT) {
            dropStaging();
            response.status = statusOfOpenError(errno) == 404 ? 500 : statusOfOpenError(errno);
            return;
        }
        if (final.valid() && !copyContent(final.get(), file.get())) {
            const int error = errno;
            dropStaging();
            response.status = isStorageError(error) ? 507 : 500;
            return;
        }
    }

    if (offset > fileLength) {
        if (::ftruncate(file.get(), 0) != 0) {
            dropStaging();
        }
        NL_ERROR << "offset > file size: " << relative;
        response.status = 400;
        return;
    }

    // Room for what is still missing.
    const std::uint64_t have = sizeOf(file.get());
    const std::uint64_t need = fileLength > have ? fileLength - have : 0;
    struct statvfs space{};
    if (::fstatvfs(file.get(), &space) == 0
        && static_cast<unsigned long long>(space.f_bavail) * space.f_frsize < need) {
        NL_ERROR << "[file transfer] not enough free space for: " << relative;
        response.status = 507;
        return;
    }

    std::uint64_t position = offset;
    std::uint64_t started = offset; // bytes before it were sent on their way to the disk
    int writeError = 0;
    bool oversize = false;
    const bool whole = reader([&](const char* data, std::size_t length) {
        if (length == 0) {
            return true;
        }
        if (length > fileLength - position) {
            oversize = true;
            return false;
        }
        std::size_t done = 0;
        while (done < length) {
            const ssize_t n = ::pwrite(file.get(), data + done, length - done, static_cast<off_t>(position + done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                writeError = n < 0 ? errno : EIO;
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        position += length;
        if (position - offset >= kEarlyWriteBytes) {
            // The bytes of a large file start for the disk now, so that the
            // flush at the end has little left to wait for (a small file's
            // are left to that flush).
            ::sync_file_range(file.get(), static_cast<off_t>(started), static_cast<off_t>(position - started),
                              SYNC_FILE_RANGE_WRITE);
            started = position;
        }
        if (writeCallback) {
            writeCallback(position, fileLength, relative);
        }
        return true;
    });

    if (writeError != 0) {
        NL_ERROR << "[file transfer] write failed: " << relative << ": " << std::strerror(writeError);
        response.status = isStorageError(writeError) ? 507 : 500;
        return;
    }
    const std::uint64_t size = sizeOf(file.get());
    if (oversize || size > fileLength) {
        if (::ftruncate(file.get(), 0) != 0) {
            dropStaging();
        }
        NL_ERROR << "file size > orgin file, reset file size to 0: " << relative;
        response.status = 400;
        return;
    }
    if (!whole) {
        // The peer went away or stalled: what arrived stays for a resume.
        if (response.status < 400) {
            response.status = 400;
        }
        return;
    }
    if (size == fileLength) {
        // Whole on disk before it gets its name and the peer hears so.
        if (::fsync(file.get()) != 0) {
            const int error = errno;
            response.status = isStorageError(error) ? 507 : 500;
            return;
        }
        // The new name reaches the disk with the next flush of the file
        // system (the owner flushes at the end of a transfer, before it
        // reports the end); a crash before that may find the file still in
        // the staging folder (or not at all, when it had no name yet), never
        // partial under its final name.
        const bool placed = unnamed ? placeUnnamedFile(file.get(), folder.get(), base)
                                    : ::renameat(staging.get(), partName.c_str(), folder.get(), base.c_str()) == 0;
        if (placed) {
            settled = true;
        } else {
            const int error = errno;
            NL_ERROR << "[file transfer] cannot place file: " << relative << ": " << std::strerror(error);
            response.status = error == EISDIR ? 409 : 500;
            return;
        }
        NL_INFO << "[file transfer] file received: " << relative;
    }
    answerSuccess(response);
}

void FileServer::State::dropStagingFiles()
{
    WalkError failure;
    Fd root = openRoot(rootDir, false, failure);
    if (!root.valid()) {
        return;
    }
    Fd staging = openFolderBelow(root.get(), fileserver::kStagingFolder, false, failure);
    if (!staging.valid()) {
        return;
    }
    // The listing gets its own descriptor (closedir closes it).
    DIR* listing = ::fdopendir(::dup(staging.get()));
    if (listing == nullptr) {
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(listing);
    std::size_t dropped = 0;
    for (const std::string& name : names) {
        // Only files: what else lies there is not the server's.
        struct stat st{};
        if (::fstatat(staging.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
            && ::unlinkat(staging.get(), name.c_str(), 0) == 0) {
            ++dropped;
        }
    }
    ::unlinkat(root.get(), fileserver::kStagingFolder, AT_REMOVEDIR);
    if (dropped > 0) {
        NL_INFO << "[file transfer] unfinished uploads dropped: " << dropped;
    }
}

void FileServer::State::uploadProgress(const nlhttp::Request& request, nlhttp::Response& response)
{
    const std::uint64_t current = fileserver::parseUnsigned(request.paramValue("current"));
    const std::uint64_t total = fileserver::parseUnsigned(request.paramValue("total"));
    const std::string path = request.headerValue("path");
    const int finish = request.hasParam("finish") ? fileserver::parseInt(request.paramValue("finish")) : 0;
    const int error = request.hasParam("error") ? fileserver::parseInt(request.paramValue("error")) : 0;
    if (progressCallback) {
        progressCallback(current, total, path, finish, error);
    }
    if (closing) {
        response.setHeader("code", "503");
        NL_INFO << "[file transfer] file server is ready close";
    } else {
        response.setHeader("code", "200");
    }
    answerSuccess(response);
}

void FileServer::State::fileInfo(const nlhttp::Request& request, nlhttp::Response& response)
{
    const std::string name = request.headerValue("file");
    const int md5 = fileserver::parseInt(request.headerValue("md5"));
    std::string relative;
    if (!confinedName(rootDir, name, relative)) {
        NL_WARN << "[file transfer] fileinfo refused, bad file name";
        response.status = 400;
        return;
    }
    response.setHeader("Cache-Control", "no-cache");

    const std::vector<std::string> parts = splitPath(relative);
    WalkError failure;
    Fd file;
    {
        // A new upload of it that runs now: its file has no name yet.
        std::lock_guard<std::mutex> lock(writersMutex);
        const auto writer = writers.find(relative);
        if (writer != writers.end() && writer->second >= 0) {
            file = Fd(::fcntl(writer->second, F_DUPFD_CLOEXEC, 0));
        }
    }
    Fd root = file.valid() ? Fd() : openRoot(rootDir, false, failure);
    if (root.valid()) {
        Fd staging = openFolderBelow(root.get(), fileserver::kStagingFolder, false, failure);
        if (staging.valid()) {
            file = Fd(::openat(staging.get(), stagingName(relative).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        }
        failure = WalkError();
        if (!file.valid()) {
            Fd folder = openParentFolder(root.get(), parts, false, failure);
            if (folder.valid()) {
                file = Fd(::openat(folder.get(), parts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
                if (!file.valid()) {
                    failure = {statusOfOpenError(errno), errno};
                }
            }
        }
    }
    if (!file.valid() && failure.status == 400) {
        // A link or a file where a folder should be: not ours to read.
        response.removeHeader("Cache-Control");
        response.status = 400;
        return;
    }
    std::uint64_t size = 0;
    std::string digest;
    if (file.valid()) {
        struct stat st{};
        if (::fstat(file.get(), &st) == 0 && S_ISREG(st.st_mode)) {
            size = static_cast<std::uint64_t>(st.st_size);
            if (md5 == 1 && size != 0) {
                digest = computeStreamMd5(file.get());
                NL_INFO << "[file transfer] fileInfo md5: " << digest << ", file: " << relative;
            }
        }
    }
    response.setHeader("X-File-Length", std::to_string(size));
    if (md5 == 1) {
        response.setHeader("X-File-MD5", digest);
    }
}
