/*
 * Reads, writes, copies and replaces files through stdio and POSIX descriptors, reporting failure
 * mostly as 0, null or false. Safe replacement runs through AtomicFile: data goes into a temporary
 * file beside the target, and commit passes its descriptor to finishReplacement, which flushes,
 * closes and renames it. commitFile uses that same last step for a temporary file the caller has
 * already written. Writes must come before commit, which succeeds at most once; without it the
 * destructor discards the temporary file.
 */
#include "UtilFile.h"

#include "UtilConsole.h"
#include "UtilPath.h"
#include "UtilText.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace util {

namespace {

// A FILE* closed when the scope ends.
class CFile
{
public:
    explicit CFile(std::FILE* file) : m_file(file) {}
    ~CFile()
    {
        if (m_file != nullptr) {
            std::fclose(m_file);
        }
    }
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    std::FILE* get() const { return m_file; }
    // Closes now; false when the close reported an error (data not written).
    bool close()
    {
        // The pointer is cleared first so that the destructor does not close the stream again.
        // fclose writes out buffered data, so a full disk may show up only here.
        std::FILE* file = m_file;
        m_file = nullptr;
        return file == nullptr || std::fclose(file) == 0;
    }

private:
    std::FILE* m_file;
};

// Size of the regular file behind file, -1 for anything else.
std::int64_t regularFileSize(std::FILE* file)
{
    struct stat st;
    // The open stream is examined rather than the path, so the size belongs to the very file that
    // is read.
    if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) {
        return -1;
    }
    return static_cast<std::int64_t>(st.st_size);
}

// Reads the whole regular file into out (any container of char with
// resize() and data()). False when it cannot be opened, is no regular file,
// cannot be held in memory or cannot be read in full; out is then unchanged.
template <typename Container>
bool readWhole(const std::string& path, Container& out)
{
    CFile file(std::fopen(path.c_str(), "rb"));
    if (file.get() == nullptr) {
        return false;
    }
    const std::int64_t size = regularFileSize(file.get());
    if (size < 0) {
        return false;
    }
    Container data;
    try {
        // A size beyond the container's limit or the available memory throws, which becomes a
        // plain false.
        data.resize(static_cast<std::size_t>(size));
    } catch (const std::exception&) {
        return false;
    }
    // A file that shrank after its size was taken gives a short read and counts as a failure.
    if (std::fread(data.data(), 1, data.size(), file.get()) != data.size()) {
        return false;
    }
    out.swap(data);
    return true;
}

} // namespace

bool fileExists(const std::string& path)
{
    // access follows links, so a link whose target is missing counts as not existing. Permission
    // to read is not tested.
    return access(path.c_str(), F_OK) == 0;
}

bool fileExists(const std::wstring& path)
{
    return fileExists(wideToUtf8(path));
}

std::int64_t fileSize(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // 0 stands for a failure as well as for an empty file.
        return 0;
    }
    struct stat st;
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    return regular ? static_cast<std::int64_t>(st.st_size) : 0;
}

std::int64_t fileSize(const std::wstring& path)
{
    return fileSize(wideToUtf8(path));
}

std::FILE* openFile(const std::string& path, const char* mode)
{
    if (mode == nullptr) {
        return nullptr;
    }
    std::FILE* file = std::fopen(path.c_str(), mode);
    // Only paths with non-ASCII characters are reported here; for others the caller must print its
    // own message.
    if (file == nullptr && hasNonAscii(path)) {
        // The comma after "failed" is the full-width comma U+FF0C.
        UTIL_CONSOLE_INFO("file open failed\xEF\xBC\x8C"
                          "errno:%d ,file:%s",
                          errno, path.c_str());
    }
    return file;
}

bool openFileBuf(std::filebuf& buf, const std::string& path, std::ios_base::openmode mode)
{
    buf.open(path, mode);
    return buf.is_open();
}

bool openInFile(std::ifstream& stream, const std::string& path, std::ios_base::openmode mode)
{
    // The buffer is opened directly, past the stream's own open, so the stream state is set by
    // hand: clear() drops an end-of-file or failure flag left from earlier use.
    if (openFileBuf(*stream.rdbuf(), path, mode | std::ios_base::in)) {
        stream.clear();
        return true;
    }
    stream.setstate(std::ios_base::failbit);
    return false;
}

bool openOutFile(std::ofstream& stream, const std::string& path, std::ios_base::openmode mode)
{
    if (openFileBuf(*stream.rdbuf(), path, mode | std::ios_base::out)) {
        stream.clear();
        return true;
    }
    stream.setstate(std::ios_base::failbit);
    return false;
}

char* readFileBytes(const std::string& path, std::size_t& size)
{
    CFile file(std::fopen(path.c_str(), "rb"));
    if (file.get() == nullptr) {
        return nullptr;
    }
    const std::int64_t length = regularFileSize(file.get());
    if (length < 0) {
        return nullptr;
    }
    const auto count = static_cast<std::size_t>(length);
    // At least one byte is allocated, so an empty file gives a non-null pointer with size 0,
    // distinct from a failure. The caller owns the array and must release it with delete[].
    char* data = new (std::nothrow) char[count > 0 ? count : 1];
    if (data == nullptr) {
        return nullptr;
    }
    if (std::fread(data, 1, count, file.get()) != count) {
        delete[] data;
        return nullptr;
    }
    size = count;
    return data;
}

std::size_t readFileToVector(const std::string& path, std::vector<char>& data)
{
    // 0 means an empty file or a failure; after a failure data keeps its earlier content.
    return readWhole(path, data) ? data.size() : 0;
}

std::size_t readFileText(const std::string& path, std::string& text)
{
    std::string content;
    if (!readWhole(path, content)) {
        return 0;
    }
    // Text mode: a CR LF pair reads as LF.
    std::size_t out = 0;
    // Compacts in place, which works because out never passes i. "a\r\nb" shrinks from 4 bytes to
    // 3, while a CR without a following LF is kept.
    for (std::size_t i = 0; i < content.size(); ++i) {
        if (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n') {
            continue;
        }
        content[out++] = content[i];
    }
    content.resize(out);
    text.swap(content);
    return text.size();
}

int readFilePart(const std::string& path, int length, char* buffer)
{
    if (buffer == nullptr) {
        return 0;
    }
    CFile file(openFile(path, "rb"));
    if (file.get() == nullptr) {
        UTIL_CONSOLE_ERROR("open %s failed", path.c_str());
        return 0;
    }
    if (length <= 0) {
        return 0;
    }
    return static_cast<int>(std::fread(buffer, 1, static_cast<std::size_t>(length), file.get()));
}

int readFileWide(const std::string& path, int count, char16_t* buffer, bool chunked)
{
    if (buffer == nullptr) {
        return 0;
    }
    CFile file(openFile(path, "rb"));
    if (file.get() == nullptr) {
        UTIL_CONSOLE_ERROR("open %s failed", path.c_str());
        return 0;
    }
    if (count <= 0) {
        return 0;
    }
    const auto wanted = static_cast<std::size_t>(count);
    if (!chunked) {
        // The result counts char16_t units, not bytes: a file of 5 bytes gives 2. Units keep the
        // byte order of the file.
        return static_cast<int>(std::fread(buffer, sizeof(char16_t), wanted, file.get()));
    }
    std::vector<char16_t> block(1024);
    std::size_t stored = 0;
    while (stored < wanted) {
        const std::size_t got = std::fread(block.data(), sizeof(char16_t), block.size(), file.get());
        if (got == 0) {
            break;
        }
        // Limits the last block to the space left in buffer: with count 1500 and a long enough
        // file, 1024 units are taken first, then 476.
        const std::size_t take = std::min(got, wanted - stored);
        std::copy(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(take), buffer + stored);
        stored += take;
    }
    return static_cast<int>(stored);
}

std::size_t writeFileBytes(const std::string& path, const char* data, std::size_t length)
{
    if (data == nullptr && length > 0) {
        return 0;
    }
    // Opening empties an existing file at once, so its old content is lost even if the write
    // fails; writeFileAtomic keeps it in that case.
    CFile file(std::fopen(path.c_str(), "wb"));
    if (file.get() == nullptr) {
        return 0;
    }
    const bool written = length == 0 || std::fwrite(data, 1, length, file.get()) == length;
    // close() comes first in the condition, so the file is closed and its late write errors count
    // even after a failed fwrite.
    return file.close() && written ? length : 0;
}

void writeFileWide(const std::string& path, const char16_t* data, int count)
{
    if (data == nullptr || count < 0) {
        return;
    }
    // The units are written in the machine's byte order with no byte order mark added; a count of
    // 3 gives 6 bytes.
    writeFileBytes(path, reinterpret_cast<const char*>(data),
                   static_cast<std::size_t>(count) * sizeof(char16_t));
}

void writeFileText(const std::string& path, const std::string& text)
{
    CFile file(std::fopen(path.c_str(), "w"));
    if (file.get() == nullptr) {
        return;
    }
    std::fwrite(text.data(), 1, text.size(), file.get());
    // The line end is added even when text already ends with one.
    std::fputc('\n', file.get());
    file.close();
}

bool copyFile(const std::string& source, const std::string& target)
{
    CFile in(openFile(source, "rb"));
    if (in.get() == nullptr) {
        return false;
    }
    struct stat from;
    // fopen can open a directory for reading, so anything but a regular file is refused here,
    // before the target is touched.
    if (fstat(fileno(in.get()), &from) != 0 || !S_ISREG(from.st_mode)) {
        return false;
    }
    // Opening the target for writing would empty the source when both are
    // the same file.
    struct stat to;
    // Device and inode identify the file itself, so hard links and links leading to the source are
    // recognised as well as equal paths.
    if (stat(target.c_str(), &to) == 0 && to.st_dev == from.st_dev && to.st_ino == from.st_ino) {
        return false;
    }
    CFile out(openFile(target, "wb"));
    if (out.get() == nullptr) {
        return false;
    }
    std::vector<char> block(1 << 20);
    bool ok = true;
    for (;;) {
        const std::size_t got = std::fread(block.data(), 1, block.size(), in.get());
        if (got > 0 && std::fwrite(block.data(), 1, got, out.get()) != got) {
            ok = false;
            break;
        }
        // A short block means end of file or a read error, and ferror tells which. A source of
        // exactly 2 MiB ends on a third read of 0 bytes.
        if (got < block.size()) {
            ok = std::ferror(in.get()) == 0;
            break;
        }
    }
    // Closing first makes unwritten data count as a failure. A partly written target is left in
    // place.
    return out.close() && ok;
}

bool removeFile(const std::string& path)
{
    return unlink(path.c_str()) == 0;
}

bool removeFile(const std::wstring& path)
{
    return removeFile(wideToUtf8(path));
}

std::int64_t diskFreeBytes(const std::string& directory)
{
    struct statvfs st;
    if (statvfs(directory.c_str(), &st) != 0) {
        return 0;
    }
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize. Both are
    // widened before multiplying: 2,000,000 blocks of 4096 bytes would not fit in 32 bits.
    return static_cast<std::int64_t>(st.f_bavail) * static_cast<std::int64_t>(st.f_frsize);
}

namespace {

// Flushes the written file fd to disk, closes it and renames temporary over
// path (same folder), then flushes the folder. On failure temporary is
// removed; errno tells why.
bool finishReplacement(int fd, const std::string& temporary, const std::string& path)
{
    // The data must reach the disk before the rename; otherwise a crash could leave path naming a
    // file with incomplete content.
    bool ok = ::fsync(fd) == 0;
    int err = ok ? 0 : errno;
    // The descriptor is closed even after a failed flush, but the first error is the one kept.
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    // Within one file system rename swaps the name in a single step, so readers find either the
    // old file or the new one.
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        errno = err;
        return false;
    }
    // The new name is recorded in the folder, which needs its own flush. Its failure is not
    // reported, since the replacement has already happened.
    syncFolderOf(path);
    return true;
}

} // namespace

void syncFolderOf(const std::string& path)
{
    std::string folder = dirNameOf(path);
    // A bare file name has no folder part and lies in the current directory.
    if (folder.empty()) {
        folder = ".";
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The temporary file shares the target's folder because rename cannot cross file systems. An empty
// path is refused, as it would otherwise create a file called ".tmp".
AtomicFile::AtomicFile(const std::string& path) : m_path(path), m_temporary(path + ".tmp")
{
    if (path.empty()) {
        m_failed = true;
        m_errno = ENOENT;
        return;
    }
    ::unlink(m_temporary.c_str());
    // O_EXCL insists on a new file, which is why a leftover is unlinked just before. The
    // permissions come from 0666 and the umask, not from the file being replaced.
    m_fd = ::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        fail();
    }
}

AtomicFile::~AtomicFile()
{
    if (!m_committed) {
        discard();
    }
}

void AtomicFile::fail()
{
    // Only the first failure is recorded, so later calls cannot hide the original cause.
    if (!m_failed) {
        m_failed = true;
        m_errno = errno;
    }
}

bool AtomicFile::write(const char* data, std::size_t length)
{
    if (!isOpen() || (data == nullptr && length > 0)) {
        fail();
        return false;
    }
    while (length > 0) {
        // One call may accept only part of the data: if 4 of 10 bytes are taken, the loop goes on
        // with the other 6. A call interrupted by a signal is repeated.
        const ssize_t written = ::write(m_fd, data, length);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail();
            return false;
        }
        data += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

bool AtomicFile::commit()
{
    // A second call after a successful commit returns false but harms nothing: discard finds no
    // descriptor and does not mark the object as failed.
    if (!isOpen() || m_committed) {
        discard();
        return false;
    }
    const int fd = m_fd;
    // finishReplacement takes over the descriptor and closes it in every case, so it is forgotten
    // here to prevent a second close.
    m_fd = -1;
    if (!finishReplacement(fd, m_temporary, m_path)) {
        fail();
        return false;
    }
    m_committed = true;
    return true;
}

void AtomicFile::discard()
{
    // The temporary name is unlinked only while its descriptor is still held, which also makes
    // repeated calls harmless.
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
        ::unlink(m_temporary.c_str());
    }
    if (!m_committed) {
        m_failed = true;
    }
}

bool writeFileAtomic(const std::string& path, const char* data, std::size_t length)
{
    if (data == nullptr && length > 0) {
        return false;
    }
    AtomicFile file(path);
    // If the write fails, commit is skipped and the destructor removes the temporary file, leaving
    // the old content of path in place.
    return file.write(data, length) && file.commit();
}

bool writeFileAtomic(const std::string& path, const std::string& data)
{
    return writeFileAtomic(path, data.data(), data.size());
}

bool commitFile(const std::string& temporary, const std::string& path)
{
    if (temporary.empty() || path.empty()) {
        return false;
    }
    // A read-only descriptor is enough for the flush. With O_NOFOLLOW a symbolic link is refused,
    // and on this failure too the temporary name is removed.
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Saved because unlink may overwrite errno before the caller reads it.
        const int err = errno;
        ::unlink(temporary.c_str());
        errno = err;
        return false;
    }
    return finishReplacement(fd, temporary, path);
}

} // namespace util
