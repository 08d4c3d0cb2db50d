/*
 * Turns path text from a peer into files below a root folder, and replaces such files in two
 * stages. confineBelow refuses dot components and yields the clean relative path that the other
 * functions expect; they split it again and walk it folder by folder. For a replacement,
 * stageFileBelow gathers the bytes in a temporary file, then placeStagedFiles flushes, renames and
 * flushes the folders, or hands that last flush to a FolderFlush shared by several batches. The
 * opening and writing steps report failure through errno, which is why the clean-up code saves and
 * restores it.
 */
#include "HttpFileServerFiles.h"

#include "UtilConfine.h" // util::isDotComponent

#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <utility>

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
    // Hands the descriptor to the caller, who must close it; the destructor then finds -1 and does
    // nothing.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// Splits a path into its names and drops empty parts and the root slash, so "a//b/" gives "a" and
// "b". Dot components are kept, for confineBelow to refuse.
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
        const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        // Opened first: a folder that exists is not made again (making one
        // locks its parent for everyone).
        int next = ::openat(dir.get(), name, flags);
        if (next < 0 && errno == ENOENT && create) {
            // EEXIST is no failure: someone else may have made the name since the first open. The
            // second open decides whether it is a real folder, as it refuses a link or a file.
            if (::mkdirat(dir.get(), name, 0755) != 0 && errno != EEXIST) {
                return -1;
            }
            next = ::openat(dir.get(), name, flags);
        }
        if (next < 0) {
            return -1;
        }
        // The child is open by now, so its parent can be closed; one folder stays open however
        // deep the path is.
        dir.reset(next);
    }
    return dir.release();
}

// Writes the whole block at an explicit offset, so the descriptor's own file position plays no
// part. Short writes are continued, and at ends just after the last byte written, on failure too.
bool v1WriteAllAt(int fd, const char* data, std::size_t length, off_t& at)
{
    while (length > 0) {
        const ssize_t n = ::pwrite(fd, data, length, at);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // A write of nothing sets no errno and would repeat for ever, so it is turned into an I/O
        // error.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        at += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

bool appendFile(int out, const std::string& source, off_t& at)
{
    V1Fd in(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in.valid()) {
        return false;
    }
    for (;;) {
        // The null offset makes the kernel read from and advance the source's own position, while
        // at is advanced for the output. Both are then right for the buffered loop below if this
        // one stops halfway. One call copies at most 1 GiB, so a larger file takes several rounds
        // until 0 marks its end.
        const ssize_t n = ::copy_file_range(in.get(), nullptr, out, &at, std::size_t(1) << 30, 0);
        if (n > 0) {
            continue;
        }
        if (n == 0) {
            return true;
        }
        if (errno == EINTR) {
            continue;
        }
        // These errors mean that this pair of files cannot be copied in the kernel, not that the
        // data is bad. Other errors, such as a full disk, would hit the buffered copy as well and
        // end the call.
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
            break; // the rest through a buffer, from where the kernel stopped
        }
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
        if (!v1WriteAllAt(out, buffer.get(), static_cast<std::size_t>(n), at)) {
            return false;
        }
    }
}

namespace {

// The 64 random bits become 16 hexadecimal digits, 29 characters in all, well within the buffer.
// Each thread has its own generator, so no lock is needed. A name may still be taken, which the
// caller finds out by creating it exclusively.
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
    // Checked by its text first; the walk below then finds any link on the
    // way (resolving the whole path for the same answer would cost a
    // system call or two per component and per folder of the root).
    if (path.empty() || path.front() == '/' || root.empty()) {
        return false;
    }
    for (const unsigned char c : path) {
        // Refusing the colon also refuses drive forms such as "C:/x". Bytes from 0x80 up pass, so
        // UTF-8 names are allowed.
        if (c < 0x20 || c == 0x7f || c == ':') {
            return false;
        }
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
        // The walk ends at the first name that cannot be examined, and the path is still accepted,
        // because a target may be a file yet to be made. The later opens refuse links again, so
        // this walk is not the last check.
        if (::lstat(at.c_str(), &st) != 0) {
            break; // the rest does not exist yet
        }
        if (S_ISLNK(st.st_mode)) {
            return false;
        }
    }
    // Written only once every check has passed, so a refused path leaves the caller's string as it
    // was. Joining the components again makes "a\\b//c/" into "a/b/c".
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

// md5 is cleared first and filled only after the digest is complete, so it is empty for each
// result other than Ok.
Md5Result md5Below(const std::string& root, const std::string& relative, std::string& md5)
{
    md5.clear();
    const std::vector<std::string> components = v1Components(relative);
    if (components.empty()) {
        return Md5Result::Refused;
    }
    V1Fd dir(v1OpenFolder(root, components, components.size() - 1, false));
    if (!dir.valid()) {
        // Only an absent folder counts as Missing. A link or a plain file on the way fails the
        // open with another error and is Refused.
        return errno == ENOENT ? Md5Result::Missing : Md5Result::Refused;
    }
    // Without O_NONBLOCK, opening a named pipe would wait for a writer. This way the open returns
    // and the type check below refuses the pipe; reads of regular files are unaffected.
    V1Fd file(::openat(dir.get(), components.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid()) {
        if (errno == ELOOP) {
            return Md5Result::Refused;
        }
        return Md5Result::Missing;
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        // A folder is answered as Missing, as there is no file of that name. Should fstat itself
        // fail, st is still all zero and the answer is Refused.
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
        // The high half of the byte comes first, so 0x0a is written as "0a" and each byte gives
        // two digits.
        md5 += hex[digest[i] >> 4];
        md5 += hex[digest[i] & 0xf];
    }
    return Md5Result::Ok;
}

StagedFile::~StagedFile()
{
    discard();
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : m_folder(other.m_folder)
    , m_file(other.m_file)
    , m_temporary(std::move(other.m_temporary))
    , m_inPlace(other.m_inPlace)
    , m_name(std::move(other.m_name))
    , m_error(other.m_error)
{
    // The source must let go of both descriptors, or its destructor would close them a second time
    // and remove the temporary file that now belongs here.
    other.m_folder = -1;
    other.m_file = -1;
}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept
{
    if (this != &other) {
        // The file held so far is given up first, which removes its temporary file if it was not
        // placed.
        discard();
        m_folder = other.m_folder;
        m_file = other.m_file;
        m_temporary = std::move(other.m_temporary);
        m_inPlace = other.m_inPlace;
        m_name = std::move(other.m_name);
        m_error = other.m_error;
        other.m_folder = -1;
        other.m_file = -1;
    }
    return *this;
}

// Removes a temporary file that was not placed; errno survives.
void StagedFile::discard()
{
    const int saved = errno;
    // An open m_file is the mark of an unplaced temporary file. It is unlinked before the folder
    // is closed, because its name may be relative to that folder. Calling this again does nothing,
    // since both descriptors are then -1.
    if (m_file >= 0) {
        ::close(m_file);
        ::unlinkat(temporaryFolder(), m_temporary.c_str(), 0);
        m_file = -1;
    }
    if (m_folder >= 0) {
        ::close(m_folder);
        m_folder = -1;
    }
    errno = saved;
}

bool stageFileBelow(const std::string& root, const std::string& relative, const std::vector<std::string>& sources,
                    StagedFile& staged)
{
    // Whatever the caller's object still held is discarded, so a failure further down leaves it
    // empty and not pending.
    staged = StagedFile();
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
    // A target that does not exist is fine, and a regular file will be replaced. A folder gives
    // EISDIR and other kinds ELOOP, before any source is touched.
    if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : ELOOP;
        return false;
    }
    std::string temporary;
    V1Fd out;
    bool inPlace = false;
    std::size_t next = 0;
    off_t at = 0;
    // The first source becomes the file itself when it lies on the
    // target's file system: the others are appended to it, and placing
    // moves it over the target.
    if (!sources.empty()) {
        V1Fd first(::open(sources[0].c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
        struct stat fst {};
        struct stat dst {};
        if (!first.valid()) {
            return false;
        }
        if (::fstat(first.get(), &fst) != 0 || !S_ISREG(fst.st_mode) || ::fstat(dir.get(), &dst) != 0) {
            errno = EINVAL;
            return false;
        }
        // A rename works only within one file system, hence the comparison of devices. With
        // sources of 100 and 50 bytes, the first is taken over, at starts at 100 and the second
        // ends at 150. On another device next stays 0, and the first source is copied like the
        // rest.
        if (fst.st_dev == dst.st_dev) {
            out.reset(first.release());
            temporary = sources[0];
            inPlace = true;
            at = fst.st_size;
            next = 1;
        }
    }
    // Skipped when the first source was taken over. Otherwise a taken name gets another try, up to
    // eight, while other errors end the call at once. With no sources at all the new file stays
    // empty, and so will the target.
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
    // Ownership moves to staged before the copying starts, so that discard can remove the
    // temporary file when an append fails. For a source taken over, that removes the source
    // itself.
    staged.m_folder = dir.release();
    staged.m_file = out.release();
    staged.m_temporary = temporary;
    staged.m_inPlace = inPlace;
    staged.m_name = name;
    for (std::size_t i = next; i < sources.size(); ++i) {
        if (!appendFile(staged.m_file, sources[i], at)) {
            staged.discard();
            return false;
        }
    }
    return true;
}

FolderFlush::~FolderFlush()
{
    forget();
}

void FolderFlush::forget()
{
    for (const int fd : m_folders) {
        ::close(fd);
    }
    m_folders.clear();
    m_known.clear();
}

void FolderFlush::note(const StagedFile& file)
{
    struct stat st {};
    if (::fstat(file.m_folder, &st) != 0) {
        return;
    }
    // Device and inode identify a folder however it was reached, so a hundred files in one folder
    // cost one descriptor and one flush.
    if (!m_known.insert({st.st_dev, st.st_ino}).second) {
        return; // noted already
    }
    // The staged file closes its own descriptor soon after, so a duplicate is kept for the later
    // flush.
    const int fd = ::fcntl(file.m_folder, F_DUPFD_CLOEXEC, 0);
    if (fd >= 0) {
        m_folders.push_back(fd);
    } else {
        // Taken back so that m_known names only folders with a descriptor in m_folders; a later
        // file in the same folder can then note it again.
        m_known.erase({st.st_dev, st.st_ino});
    }
}

bool FolderFlush::flush()
{
    std::vector<int> failed;
    for (const int fd : m_folders) {
        if (::fsync(fd) == 0) {
            ::close(fd);
        } else {
            failed.push_back(fd);
        }
    }
    // Folders that failed keep their descriptors for the next flush. m_known is rebuilt from them
    // alone, so a folder flushed just now can be noted again when it gets new names.
    m_folders.swap(failed);
    m_known.clear();
    for (const int fd : m_folders) {
        struct stat st {};
        if (::fstat(fd, &st) == 0) {
            m_known.insert({st.st_dev, st.st_ino});
        }
    }
    return m_folders.empty();
}

void placeStagedFiles(std::vector<StagedFile>& files, FolderFlush* later)
{
    // The bytes reach the disk before any name points at them, and the
    // names after them; only these files and their folders are flushed,
    // nothing else on the file system. The writes of all files start
    // together, so the flushes then find little left to wait for.
    std::vector<StagedFile*> pending;
    for (StagedFile& file : files) {
        if (file.pending()) {
            file.m_error = 0;
            pending.push_back(&file);
        }
    }
    auto flushData = [&]() {
        // A single file has no others to start together with, so fdatasync alone does the work.
        if (pending.size() > 1) {
            for (StagedFile* file : pending) {
                ::sync_file_range(file->m_file, 0, 0, SYNC_FILE_RANGE_WRITE);
            }
            // All bytes written before the first flush: its commit then
            // takes the others' new blocks along, and theirs find little
            // left to do.
            for (StagedFile* file : pending) {
                ::sync_file_range(file->m_file, 0, 0,
                                  SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
            }
        }
        // The calls above only start and await writes; fdatasync is what also commits the metadata
        // needed to read the data back. Its error is kept per file, so one bad file does not stop
        // the others.
        for (StagedFile* file : pending) {
            if (::fdatasync(file->m_file) != 0) {
                file->m_error = errno;
            }
        }
    };
    auto flushFolders = [&]() {
        std::set<std::pair<dev_t, ino_t>> flushed;
        for (StagedFile* file : pending) {
            struct stat st {};
            // Each folder is flushed once, however many files went into it. If it cannot be
            // identified, it is flushed anyway rather than skipped.
            if (::fstat(file->m_folder, &st) != 0 || flushed.insert({st.st_dev, st.st_ino}).second) {
                ::fsync(file->m_folder);
            }
        }
    };
    flushData();
    for (StagedFile* file : pending) {
        if (file->m_error == 0) {
            const int fd = file->m_file;
            // Cleared before the close, so that discard neither closes the number twice nor
            // unlinks the name after the rename. The failure branches here therefore unlink the
            // temporary file themselves. Closing comes before the rename so that a late write
            // error still leaves the old target in place.
            file->m_file = -1;
            if (::close(fd) != 0) {
                file->m_error = errno;
                ::unlinkat(file->temporaryFolder(), file->m_temporary.c_str(), 0);
            } else if (::renameat(file->temporaryFolder(), file->m_temporary.c_str(), file->m_folder,
                                  file->m_name.c_str())
                       != 0) {
                file->m_error = errno;
                ::unlinkat(file->temporaryFolder(), file->m_temporary.c_str(), 0);
            }
        } else {
            file->discard();
        }
    }
    // The new names reach the disk too.
    pending.erase(std::remove_if(pending.begin(), pending.end(), [](StagedFile* f) { return f->m_error != 0; }),
                  pending.end());
    if (later != nullptr) {
        // Noting needs the file's folder descriptor, so it has to come before the loop below that
        // closes it.
        for (StagedFile* file : pending) {
            later->note(*file);
        }
    } else {
        flushFolders();
    }
    // Closes the folder descriptors that are still open. The error of each file stays readable
    // afterwards, as discard does not touch it.
    for (StagedFile& file : files) {
        file.discard();
    }
}

bool replaceFileBelow(const std::string& root, const std::string& relative, const std::vector<std::string>& sources)
{
    std::vector<StagedFile> files(1);
    if (!stageFileBelow(root, relative, sources, files.front())) {
        return false;
    }
    placeStagedFiles(files);
    // placeStagedFiles returns nothing, so the file's own error is moved into errno here; success
    // sets errno to 0.
    errno = files.front().error();
    return errno == 0;
}

} // namespace HttpFileServerFiles
