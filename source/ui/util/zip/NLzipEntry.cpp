/*
 * Interprets single entries of an open libzip archive: their names, their type and their data. A
 * stored name is decoded by rawName and then goes one of two ways, to displayPath for listing and
 * matching, or to safeComponents, which can reject it, for unpacking. The functions keep no state
 * of their own, and the archive handle stays the caller's.
 */
#include "NLzipEntry.h"

#include <sys/stat.h>

#include <limits>

namespace nl {
namespace zipentry {

namespace {

// Largest entry read into memory: what a QByteArray can hold.
constexpr qint64 kMaxInMemory = std::numeric_limits<int>::max() - 4096;

constexpr zip_uint8_t kOpsysDos = ZIP_OPSYS_DOS;
constexpr zip_uint32_t kDosDirectoryBit = 0x10;

} // namespace

QString rawName(zip_t* archive, zip_uint64_t index)
{
    const char* name = zip_get_name(archive, index, ZIP_FL_ENC_GUESS);
    return name ? QString::fromUtf8(name) : QString();
}

// Turns ".\a\\b/" into "a/b". A ".." component is kept, so the result suits display and comparison
// but not building a path on disk.
QString displayPath(const QString& raw)
{
    QString name = raw;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList parts;
    const QStringList split = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : split) {
        if (part != QLatin1String(".")) {
            parts << part;
        }
    }
    return parts.join(QLatin1Char('/'));
}

// Every false return leaves components empty, and every true return leaves at least one, which
// unpackEntry relies on when it takes the last.
bool safeComponents(const QString& raw, QStringList* components, QString* reason)
{
    components->clear();
    QString name = raw;
    // Archives made on Windows may use "\" as separator; on this side it
    // would otherwise be part of a file name and slip past the checks.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.startsWith(QLatin1Char('/'))) {
        *reason = QStringLiteral("absolute path");
        return false;
    }
    // Catches "C:\x" and also "C:x". Only ASCII letters count as drives, and a longer first part
    // such as "ab:c" passes.
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).unicode() < 0x80
        && name.at(0).isLetter()) {
        *reason = QStringLiteral("drive letter");
        return false;
    }
    const QStringList split = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : split) {
        if (part == QLatin1String(".")) {
            continue;
        }
        if (part == QLatin1String("..")) {
            *reason = QStringLiteral("parent folder in path");
            components->clear();
            return false;
        }
        *components << part;
    }
    if (components->isEmpty()) {
        *reason = QStringLiteral("empty name");
        return false;
    }
    return true;
}

Kind kind(zip_t* archive, zip_uint64_t index, const QString& raw)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) == 0) {
        if (opsys == ZIP_OPSYS_UNIX) {
            // Only the file type bits are kept. A type of 0 means the mode names no type, so the
            // entry name decides further down, as it does for a regular file.
            const mode_t type = static_cast<mode_t>(attributes >> 16) & S_IFMT;
            if (type == S_IFLNK) {
                return Kind::Link;
            }
            if (type == S_IFDIR) {
                return Kind::Directory;
            }
            if (type != 0 && type != S_IFREG) {
                return Kind::Special;
            }
        } else if (opsys == kOpsysDos && (attributes & kDosDirectoryBit)) {
            return Kind::Directory;
        }
    }
    if (raw.endsWith(QLatin1Char('/')) || raw.endsWith(QLatin1Char('\\'))) {
        return Kind::Directory;
    }
    return Kind::File;
}

// Folders, links and special files are skipped even when their path matches, so a found index can
// be read as file data. Of several matches the first in archive order wins.
zip_int64_t findFile(zip_t* archive, const QString& name)
{
    QString wanted = name;
    wanted.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const QString raw = rawName(archive, zip_uint64_t(i));
        if (kind(archive, zip_uint64_t(i), raw) != Kind::File) {
            continue;
        }
        if (displayPath(raw).compare(wanted, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

bool readData(zip_t* archive, zip_uint64_t index, QByteArray* data, QString* reason)
{
    data->clear();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, index, 0, &st) != 0) {
        *reason = lastError(archive);
        return false;
    }
    // Turns away an oversized entry before inflating anything. The stated size may be absent, so
    // the loop below checks the real amount again.
    if ((st.valid & ZIP_STAT_SIZE) && st.size > zip_uint64_t(kMaxInMemory)) {
        *reason = QStringLiteral("entry too large to read into memory");
        return false;
    }
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (!file) {
        *reason = lastError(archive);
        return false;
    }
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    bool ok = true;
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer.data(), zip_uint64_t(buffer.size()));
        if (n < 0) {
            *reason = QString::fromUtf8(zip_file_strerror(file));
            ok = false;
            break;
        }
        if (n == 0) {
            break;
        }
        // Added up in 64 bits, so the sum cannot overflow before it is compared with the limit.
        if (qint64(data->size()) + n > kMaxInMemory) {
            *reason = QStringLiteral("entry too large to read into memory");
            ok = false;
            break;
        }
        data->append(buffer.constData(), int(n));
    }
    // Standing first in the condition, zip_fclose runs after a failed read too, and the earlier
    // reason is then kept.
    if (zip_fclose(file) != 0 && ok) {
        *reason = QStringLiteral("entry data damaged");
        ok = false;
    }
    // Data is all or nothing: bytes read before an error are dropped.
    if (!ok) {
        data->clear();
    }
    return ok;
}

QString lastError(zip_t* archive)
{
    return QString::fromUtf8(zip_strerror(archive));
}

} // namespace zipentry
} // namespace nl
