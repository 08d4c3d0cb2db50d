#include "HttpFileServerFiles.h"

#include "UtilConfine.h"

#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>

namespace fs = std::filesystem;

namespace HttpFileServerFiles {
namespace {

// Closes a descriptor when it goes out of scope; errno survives the close.
class V1Fd
{
public:
    explicit V1Fd(int fd = -1) : m_fd(fd) {}
    ~V1Fd() { reset(); }
    V1Fd(const V1Fd&) = delete;
    V1Fd& operator=(const V1Fd&) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0) {
            const int saved = errno;
            ::close(m_fd);
            errno = saved;
        }
        m_fd = fd;
    }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

std::vector<std::string> v1Components(const std::string& relative)
{
    std::vector<std::string> parts;
    for (const fs::path& p : fs::u8path(relative)) {
        const std::string s = p.u8string();
        if (!s.empty() && s != "/") {
            parts.push_back(s);
        }
    }
    return parts;
}

// The folder relative below root, opened without following links on the
// way (the root itself is the owner's and may be a link); -1 with errno.
int v1OpenFolder(const std::string& root, const std::vector<std::string>& components, std::size_t count, bool create)
{
    V1Fd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) {
        return -1;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const char* name = components[i].c_str();
        if (create && ::mkdirat(dir.get(), name, 0755) != 0 && errno != EEXIST) {
            return -1;
        }
        const int next = ::openat(dir.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            return -1;
        }
        dir.reset(next);
    }
    return dir.release();
}

bool v1WriteAll(int fd, const char* data, std::size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

bool v1CopyInto(int out, const std::string& source)
{
    V1Fd in(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in.valid()) {
        return false;
    }
    std::unique_ptr<char[]> buffer(new char[256 * 1024]);
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer.get(), 256 * 1024);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            return true;
        }
        if (!v1WriteAll(out, buffer.get(), static_cast<std::size_t>(n))) {
            return false;
        }
    }
}

std::string v1TemporaryName()
{
    static thread_local std::mt19937_64 random(std::random_device{}());
    char name[48];
    std::snprintf(name, sizeof(name), ".nalo-v1-%016llx.tmp", static_cast<unsigned long long>(random()));
    return name;
}

} // namespace

std::string normalisePeerPath(const std::string& peerPath)
{
    std::string text = peerPath;
    for (char& c : text) {
        if (c == '\\') {
            c = '/';
        }
    }
    return text;
}

bool confineBelow(const std::string& root, const std::string& peerPath, std::string& relative)
{
    const std::string path = normalisePeerPath(peerPath);
    std::string joined;
    if (!util::confinePath(root, path, joined)) {
        return false;
    }
    const std::vector<std::string> components = v1Components(path);
    if (components.empty()) {
        return false;
    }
    for (const std::string& c : components) {
        if (util::isDotComponent(c)) {
            return false;
        }
    }
    // No link anywhere on the way, the last component included.
    std::string at = root;
    std::string clean;
    for (const std::string& c : components) {
        at += "/" + c;
        clean += (clean.empty() ? "" : "/") + c;
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0) {
            break; // the rest does not exist yet
        }
        if (S_ISLNK(st.st_mode)) {
            return false;
        }
    }
    relative.clear();
    for (const std::string& c : components) {
        relative += (relative.empty() ? "" : "/") + c;
    }
    return true;
}

bool makeFoldersBelow(const std::string& root, const std::string& relative)
{
    const std::vector<std::string> components = v1Components(relative);
    V1Fd dir(v1OpenFolder(root, components, components.size(), true));
    return dir.valid();
}

Md5Result md5Below(const std::string& root, const std::string& relative, std::string& md5)
{
    md5.clear();
    const std::vector<std::string> components = v1Components(relative);
    if (components.empty()) {
        return Md5Result::Refused;
    }
    V1Fd dir(v1OpenFolder(root, components, components.size() - 1, false));
    if (!dir.valid()) {
        return errno == ENOENT ? Md5Result::Missing : Md5Result::Refused;
    }
    V1Fd file(::openat(dir.get(), components.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid()) {
        if (errno == ELOOP) {
            return Md5Result::Refused;
        }
        return Md5Result::Missing;
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return S_ISDIR(st.st_mode) ? Md5Result::Missing : Md5Result::Refused;
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) {
        return Md5Result::Missing;
    }
    std::unique_ptr<char[]> buffer(new char[256 * 1024]);
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer.get(), 256 * 1024);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Md5Result::Missing; // no digest of a partial read
        }
        if (n == 0) {
            break;
        }
        EVP_DigestUpdate(ctx.get(), buffer.get(), static_cast<std::size_t>(n));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) {
        return Md5Result::Missing;
    }
    static const char hex[] = "0123456789abcdef";
    for (unsigned int i = 0; i < length; ++i) {
        md5 += hex[digest[i] >> 4];
        md5 += hex[digest[i] & 0xf];
    }
    return Md5Result::Ok;
}

bool replaceFileBelow(const std::string& root, const std::string& relative, const std::vector<std::string>& sources)
{
    const std::vector<std::string> components = v1Components(relative);
    if (components.empty()) {
        errno = EINVAL;
        return false;
    }
    V1Fd dir(v1OpenFolder(root, components, components.size() - 1, true));
    if (!dir.valid()) {
        return false;
    }
    const std::string& name = components.back();
    struct stat st {};
    if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : ELOOP;
        return false;
    }
    std::string temporary;
    V1Fd out;
    for (int attempt = 0; attempt < 8 && !out.valid(); ++attempt) {
        temporary = v1TemporaryName();
        out.reset(::openat(dir.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!out.valid() && errno != EEXIST) {
            return false;
        }
    }
    if (!out.valid()) {
        return false;
    }
    bool ok = true;
    for (const std::string& source : sources) {
        if (!v1CopyInto(out.get(), source)) {
            ok = false;
            break;
        }
    }
    if (ok && ::fsync(out.get()) != 0) {
        ok = false;
    }
    if (ok) {
        const int fd = out.release();
        if (::close(fd) != 0) {
            ok = false;
        }
    }
    if (ok && ::renameat(dir.get(), temporary.c_str(), dir.get(), name.c_str()) != 0) {
        ok = false;
    }
    if (!ok) {
        const int saved = errno;
        out.reset();
        ::unlinkat(dir.get(), temporary.c_str(), 0);
        errno = saved;
        return false;
    }
    ::fsync(dir.get());
    return true;
}

} // namespace HttpFileServerFiles
