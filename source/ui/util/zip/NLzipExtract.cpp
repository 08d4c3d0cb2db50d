// Unpacking into a folder: a whole archive, or one entry.
//
// Entry names come from outside (downloaded or user-supplied archives), so
// each is split into components that may not leave the destination, and
// every folder and file is opened relative to the destination's descriptor
// without following symbolic links: a link already in the destination, or
// one planted there meanwhile, cannot redirect a write.

#include "NLzip.h"

#include "LogRecord.h"
#include "NLzipEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace nl::zipentry;

namespace {

// Used both to create files and, in writeEntry, as the mask for the mode of files that are
// replaced.
constexpr mode_t kFileMode = 0644;
constexpr mode_t kFolderMode = 0755;

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A file descriptor closed when it goes out of scope.
class Fd
{
public:
    // A negative number means no descriptor, so the result of a failed open can be stored directly
    // and tested with get().
    explicit Fd(int fd = -1)
        : m_fd(fd)
    {
    }
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    // Gives up ownership: the destructor will no longer close the descriptor, so the caller must.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd = -1)
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = fd;
    }

private:
    int m_fd;
};

// Creates a folder and its missing parents with kFolderMode. The folders
// above the destination are the caller's choice, so links there are fine.
bool makeFolders(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    // Makes each prefix that ends before a "/" and then the whole path: "/a/b" gives "/a" and
    // "/a/b". Starting at 1 avoids an empty prefix for the leading slash.
    for (int i = 1; i <= native.size(); ++i) {
        if (i == native.size() || native.at(i) == '/') {
            const QByteArray prefix = native.left(i);
            if (::mkdir(prefix.constData(), kFolderMode) != 0 && errno != EEXIST) {
                return false;
            }
        }
    }
    struct stat st;
    // EEXIST above is also reported when a plain file has the name, so this check decides whether
    // the path is really a folder.
    return ::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Opens (creating when missing) the folder below base named by components,
// refusing to pass through links or anything that is not a folder.
int openFolderChain(int base, const QStringList& components, QString* reason)
{
    // Works on a duplicate, so that closing each level on the way down never closes the caller's
    // base. With no components the duplicate itself is returned.
    Fd current(::fcntl(base, F_DUPFD_CLOEXEC, 0));
    if (current.get() < 0) {
        *reason = errnoText(errno);
        return -1;
    }
    for (const QString& component : components) {
        const QByteArray name = QFile::encodeName(component);
        // An existing name is accepted whatever it is; the openat that follows fails if it is a
        // link or not a folder.
        if (::mkdirat(current.get(), name.constData(), kFolderMode) != 0 && errno != EEXIST) {
            *reason = QStringLiteral("cannot create folder %1: %2").arg(component, errnoText(errno));
            return -1;
        }
        const int next =
            ::openat(current.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            *reason = QStringLiteral("cannot open folder %1: %2").arg(component, errnoText(errno));
            return -1;
        }
        // Closes the parent only now, after the child was opened relative to it.
        current.reset(next);
    }
    // The caller owns the returned descriptor and has to close it.
    return current.release();
}

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        // write may take fewer bytes than offered: if 60 of 100 are taken, the next round offers
        // the remaining 40. A call interrupted by a signal is repeated, and on any other error
        // errno is left for the caller's message.
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Streams one entry into a new or truncated file below folder. Failures
// remove the file again, so no partial file is left.
bool writeEntry(zip_t* archive, zip_uint64_t index, int folder, const QString& fileName,
                qint64 budget, qint64* written, QString* reason)
{
    const QByteArray name = QFile::encodeName(fileName);
    // O_NOFOLLOW makes the open fail when the name is a symbolic link. An existing file is emptied
    // here, before the entry is read, and a later failure deletes it.
    Fd out(::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                    kFileMode));
    if (out.get() < 0) {
        *reason = QStringLiteral("cannot open for writing: %1").arg(errnoText(errno));
        return false;
    }
    // An existing file keeps its mode, less anything beyond 0644.
    struct stat st;
    // An old mode of 0755 has 0111 beyond 0644, so it becomes 0644. A mode of 0600 has nothing
    // beyond and is left alone, so a private file stays private.
    if (::fstat(out.get(), &st) == 0 && (st.st_mode & 07777 & ~kFileMode) != 0) {
        ::fchmod(out.get(), st.st_mode & kFileMode);
    }

    bool ok = true;
    zip_file_t* in = zip_fopen_index(archive, index, 0);
    if (!in) {
        *reason = QStringLiteral("cannot read: %1").arg(lastError(archive));
        ok = false;
    }
    char buffer[64 * 1024];
    // The caller's written total runs across entries, and budget bounds that total. It is tested
    // before each block goes to disk: with a budget of 100 and 90 written, a block of 20 ends the
    // entry with none of its bytes stored.
    while (ok) {
        const zip_int64_t n = zip_fread(in, buffer, sizeof buffer);
        if (n < 0) {
            *reason = QStringLiteral("cannot read: %1").arg(QString::fromUtf8(zip_file_strerror(in)));
            ok = false;
        } else if (n == 0) {
            break;
        } else if (*written + n > budget) {
            *reason = QStringLiteral("archive larger than the limit for unpacking");
            ok = false;
        } else if (!writeAll(out.get(), buffer, size_t(n))) {
            *reason = QStringLiteral("cannot write: %1").arg(errnoText(errno));
            ok = false;
        } else {
            *written += n;
        }
    }
    // The entry is closed after a failed read as well; its result counts only if nothing failed
    // earlier, so the first reason is kept.
    if (in && zip_fclose(in) != 0 && ok) {
        *reason = QStringLiteral("entry data damaged");
        ok = false;
    }
    // Some file systems report a write error only on close, so the result is checked. release()
    // comes first to keep the destructor from closing the same number again.
    if (ok && ::close(out.release()) != 0) {
        *reason = QStringLiteral("cannot write: %1").arg(errnoText(errno));
        ok = false;
    }
    if (!ok) {
        // Closes the file if the step above did not get that far. The unlink then goes through the
        // same folder descriptor, so it acts in the folder the file was created in.
        out.reset();
        ::unlinkat(folder, name.constData(), 0);
    }
    return ok;
}

// Unpacks one entry below the folder open as destination, at the path its
// safe components give: a file is written, a directory entry creates only
// the folder that contains it.
bool unpackEntry(zip_t* archive, zip_uint64_t index, Kind entryKind, int destination, QStringList components,
                 qint64 budget, qint64* written, QString* reason)
{
    // Needs at least one component, as safeComponents guarantees on success. The list is passed by
    // value, so the caller's copy keeps its last part.
    const QString leaf = components.takeLast();
    Fd folder(openFolderChain(destination, components, reason));
    if (folder.get() < 0) {
        return false;
    }
    // For the directory entry "a/b/" the chain has made "a", and "b" is left uncreated. Only files
    // go on to writeEntry.
    return entryKind != Kind::File || writeEntry(archive, index, folder.get(), leaf, budget, written, reason);
}

// An archive opened for reading, discarded when it goes out of scope.
struct ReadArchive
{
    explicit ReadArchive(const QString& path)
        : archive(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error))
    {
    }
    ~ReadArchive()
    {
        if (archive) {
            // Discarding suits an archive opened only for reading, as there are no changes to
            // write.
            zip_discard(archive);
        }
    }
    ReadArchive(const ReadArchive&) = delete;
    ReadArchive& operator=(const ReadArchive&) = delete;

    // Must be declared before archive: members are initialised in this order, and after the
    // zip_open call this initialiser would overwrite its error code with 0.
    int error = 0;
    zip_t* archive;
};

} // namespace

NLzip::ExtractResult NLzip::extractAll(const QString& archivePath, const QString& destinationFolder)
{
    return extractAll(archivePath, destinationFolder, ExtractLimits());
}

NLzip::ExtractResult NLzip::extractAll(const QString& archivePath, const QString& destinationFolder,
                                       const ExtractLimits& limits)
{
    ExtractResult result;
    // Logs the reason and returns the result as it stands, so files unpacked before the stop
    // remain listed and complete stays false.
    auto fail = [&](const QString& why) {
        result.error = why;
        NL_WARN << "extractAll " << archivePath << ": " << why;
        return result;
    };

    const ReadArchive opened(archivePath);
    zip_t* const archive = opened.archive;

    // Comes before the test of the archive, so the destination exists even when the archive cannot
    // be read.
    if (!makeFolders(destinationFolder)) {
        return fail(QStringLiteral("cannot create the destination folder %1").arg(destinationFolder));
    }
    if (!archive) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, opened.error);
        const QString why =
            QStringLiteral("cannot read the archive: %1").arg(QString::fromUtf8(zip_error_strerror(&ze)));
        zip_error_fini(&ze);
        return fail(why);
    }

    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count > limits.maxEntries) {
        return fail(QStringLiteral("the archive holds %1 entries, more than the limit of %2")
                        .arg(count)
                        .arg(limits.maxEntries));
    }
    // Adds up the stated sizes first, so an archive that admits to being too large is turned down
    // before any entry is written. Entries refused later count as well. Stated sizes can be wrong,
    // so writeEntry counts the real bytes again.
    qint64 declared = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
            // Each size is capped at one above the limit, which keeps a huge 64-bit value from
            // turning negative or overflowing the sum. With a limit of 100 and 60 so far, any
            // larger size adds 101, and 161 is over.
            declared += qint64(qMin<zip_uint64_t>(st.size, zip_uint64_t(limits.maxTotalBytes) + 1));
            if (declared > limits.maxTotalBytes) {
                return fail(QStringLiteral("the archive unpacks to more than the limit of %1 bytes")
                                .arg(limits.maxTotalBytes));
            }
        }
    }

    // Opened without O_NOFOLLOW, since the caller chose this folder and it may be a link. The
    // descriptor is the base for every entry in the pass.
    Fd destination(::open(QFile::encodeName(destinationFolder).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (destination.get() < 0) {
        return fail(QStringLiteral("cannot open the destination folder: %1").arg(errnoText(errno)));
    }

    // One total for all entries, so the byte limit holds for the archive as a whole.
    qint64 written = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const zip_uint64_t index = zip_uint64_t(i);
        const QString raw = rawName(archive, index);
        QStringList components;
        QString reason;
        // The name is checked before the type, and a refusal skips just this entry. The raw name
        // is reported because no usable path exists.
        if (!safeComponents(raw, &components, &reason)) {
            result.refused << raw;
            NL_WARN << "extractAll: refused entry " << raw << " (" << reason << ")";
            continue;
        }
        const Kind entryKind = kind(archive, index, raw);
        // Neither type is unpacked in any form, so a link does not end up as a plain file holding
        // its target either.
        if (entryKind == Kind::Link || entryKind == Kind::Special) {
            result.refused << raw;
            NL_WARN << "extractAll: refused entry " << raw
                    << (entryKind == Kind::Link ? " (symbolic link)" : " (special file)");
            continue;
        }
        const QString path = components.join(QLatin1Char('/'));
        // Unlike a refusal, a failure here ends the pass, and the entry is not added to the list.
        if (!unpackEntry(archive, index, entryKind, destination.get(), components, limits.maxTotalBytes,
                         &written, &reason)) {
            return fail(QStringLiteral("stopped at %1: %2").arg(path, reason));
        }
        // An archive with the same path twice lists it twice, and the later data replaces the
        // earlier.
        result.entries << path;
    }

    // Everything else has been unpacked by now, yet one refused entry is enough to keep complete
    // false.
    if (!result.refused.isEmpty()) {
        result.error = QStringLiteral("%1 entries refused").arg(result.refused.size());
        return result;
    }
    result.complete = true;
    return result;
}

bool NLzip::extractEntryTo(const QString& archivePath, const QString& entryName, const QString& targetPath)
{
    const ReadArchive opened(archivePath);
    zip_t* const archive = opened.archive;
    if (!archive) {
        NL_DEBUG << "extractEntryTo: cannot read " << archivePath;
        return false;
    }
    // findFile returns file entries only, which is why Kind::File is passed on below without
    // another check of the type.
    const zip_int64_t found = findFile(archive, entryName);
    if (found < 0) {
        NL_DEBUG << "extractEntryTo: no entry " << entryName << " in " << archivePath;
        return false;
    }
    const zip_uint64_t index = zip_uint64_t(found);
    const QString raw = rawName(archive, index);
    QStringList components;
    QString reason;
    // Runs before the target is looked at, so the stored name must pass even when targetPath
    // replaces it.
    if (!safeComponents(raw, &components, &reason)) {
        NL_WARN << "extractEntryTo: refused entry " << raw << " (" << reason << ")";
        return false;
    }

    if (targetPath.isEmpty()) {
        // This folder holds the archive that was just opened, so it is not created first.
        const QString folder = QFileInfo(archivePath).absolutePath();
        Fd destination(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        qint64 written = 0;
        if (destination.get() < 0) {
            reason = errnoText(errno);
        } else if (unpackEntry(archive, index, Kind::File, destination.get(), components,
                               ExtractLimits().maxTotalBytes, &written, &reason)) {
            return true;
        }
        NL_WARN << "extractEntryTo: cannot write " << components.join(QLatin1Char('/')) << " below " << folder
                << ": " << reason;
        return false;
    }

    // The data is read completely before the target is touched, so a damaged entry leaves an
    // existing target as it was. This way also limits the entry to what readData can hold in
    // memory.
    QByteArray data;
    if (!readData(archive, index, &data, &reason)) {
        NL_WARN << "extractEntryTo: cannot read " << entryName << ": " << reason;
        return false;
    }
    const QFileInfo info(targetPath);
    if (!QDir().mkpath(info.absolutePath())) {
        NL_WARN << "extractEntryTo: cannot create the folder of " << targetPath;
        return false;
    }
    QFile file(targetPath);
    // flush() pushes out what QFile still buffers, so a full disk is noticed here and not after
    // true was returned.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.flush()) {
        NL_WARN << "extractEntryTo: cannot write " << targetPath << ": " << file.errorString();
        return false;
    }
    return true;
}
