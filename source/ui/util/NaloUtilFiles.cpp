// Project folders, folder copy/move/remove, sizes and digests.
#include "NaloUtil.h"

#include "LogRecord.h"
#include "NaloScanConfig.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QThread>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

// The folder new projects go into: the configured save path, by default
// "Projects" under the per-user data folder.
QString projectSaveFolder()
{
    return NaloScanConfig::projectsFolder();
}

// The project save folder, made when missing; empty when it cannot be made.
QString madeProjectSaveFolder()
{
    const QString folder = projectSaveFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        NL_ERROR << "Failed to create the project save folder " << folder;
        return QString();
    }
    return folder;
}

// A project name must stay one folder inside the save folder.
bool isPlainFolderName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        return false;
    }
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control) {
            return false;
        }
    }
    return true;
}

enum class FolderMade { Made, Taken, Failed };

// The highest n of "base(n)" a free folder name is looked for up to.
constexpr int kMaxFolderCounter = 100000;

// Creates folder/name (folder must exist) with a make-directory that fails
// when the entry exists, so a folder reported Made belongs to this caller
// alone; Taken when the entry exists (another caller may have just made it).
FolderMade makeOwnFolder(const QString& folder, const QString& name)
{
    const QString path = folder + QDir::separator() + name;
    if (QDir(folder).mkdir(name)) {
        return FolderMade::Made;
    }
    if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) {
        return FolderMade::Taken;
    }
    NL_ERROR << "Failed to create project folder " << path;
    return FolderMade::Failed;
}

bool isRealDir(const QFileInfo& info)
{
    return info.isDir() && !info.isSymLink();
}

bool entryExists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// A free name beside path for a file that is about to replace it.
QString siblingTempName(const QString& path)
{
    for (int i = 0;; ++i) {
        const QString candidate = QStringLiteral("%1.nltmp%2").arg(path, QString::number(i));
        if (!entryExists(candidate)) {
            return candidate;
        }
    }
}

// Copies one entry. A symbolic link to a folder is copied as the link
// itself (walks never follow links); any other entry by its content.
bool copyEntry(const QFileInfo& source, const QString& target)
{
    if (source.isSymLink() && source.isDir()) {
        std::error_code ec;
        const std::filesystem::path from(QFile::encodeName(source.filePath()).toStdString());
        const std::filesystem::path to(QFile::encodeName(target).toStdString());
        std::filesystem::create_symlink(std::filesystem::read_symlink(from, ec), to, ec);
        return !ec;
    }
    return QFile::copy(source.filePath(), target);
}

bool moveEntry(const QFileInfo& source, const QString& target)
{
    return QFile::rename(source.filePath(), target);
}

// Puts source at target by copy or move. An existing target file is
// replaced only once the new content is complete beside it (one rename
// over it); when anything fails the old target stays as it was. A folder
// is never replaced by a file.
bool placeEntry(const QFileInfo& source, const QString& target, bool move)
{
    const QFileInfo existing(target);
    if (isRealDir(existing)) {
        return false;
    }
    if (!entryExists(target)) {
        return move ? moveEntry(source, target) : copyEntry(source, target);
    }
    const QString temp = siblingTempName(target);
    if (!(move ? moveEntry(source, temp) : copyEntry(source, temp))) {
        return false;
    }
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0) {
        if (move) {
            QFile::rename(temp, source.filePath());
        } else {
            QFile::remove(temp);
        }
        return false;
    }
    return true;
}

// Shared walk of copyDirectory and moveDirectory: handles the entries in
// listing order and stops at the first that fails.
bool transferEntries(const QString& source, const QString& target, bool recursive, bool move)
{
    const QFileInfo sourceInfo(source);
    if (!isRealDir(sourceInfo)) {
        NL_WARN << (move ? "moveDirectory" : "copyDirectory") << ": no such folder " << source;
        return false;
    }
    // A folder cannot be copied or moved into itself: the walk would never
    // end, and a move would delete what it had just moved.
    const QString fromPath = QDir::cleanPath(sourceInfo.absoluteFilePath());
    const QString toPath = QDir::cleanPath(QFileInfo(target).absoluteFilePath());
    if (toPath == fromPath || toPath.startsWith(fromPath + QLatin1Char('/'))) {
        NL_WARN << (move ? "moveDirectory" : "copyDirectory") << ": target lies inside the source " << source;
        return false;
    }
    if (!QFileInfo(target).isDir()) {
        QDir().mkpath(target);
    }
    // A move takes hidden and special entries along, so that deleting the
    // source afterwards loses nothing.
    const QDir::Filters filters = move ? (QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
                                       : (QDir::AllEntries | QDir::NoDotAndDotDot);
    const QFileInfoList entries = QDir(source).entryInfoList(filters);
    for (const QFileInfo& entry : entries) {
        const QString to = target + QLatin1Char('/') + entry.fileName();
        bool ok = false;
        if (isRealDir(entry)) {
            ok = recursive && transferEntries(entry.filePath(), to, true, move)
                 && (!move || QDir(entry.filePath()).removeRecursively());
        } else {
            ok = placeEntry(entry, to, move);
        }
        if (!ok) {
            NL_WARN << (move ? "moveDirectory" : "copyDirectory") << " failed: " << entry.filePath() << " -> " << to;
            return false;
        }
    }
    return true;
}

qint64 folderBytes(const QString& path)
{
    qint64 total = 0;
    const QFileInfoList entries = QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir()) {
            total += folderBytes(entry.filePath());
        } else {
            total += entry.size();
        }
    }
    return total;
}

} // namespace

QString NaloUtil::uniqueProjectName(const QString& base)
{
    if (!isPlainFolderName(base)) {
        NL_WARN << "Refused project name '" << base << "'";
        return QString();
    }
    const QString folder = madeProjectSaveFolder();
    if (folder.isEmpty()) {
        return QString();
    }
    return makeFreeFolder(folder, base);
}

QString NaloUtil::makeFreeFolder(const QString& folder, const QString& base)
{
    if (folder.isEmpty() || !isPlainFolderName(base)) {
        return QString();
    }
    for (int counter = 0; counter <= kMaxFolderCounter; ++counter) {
        const QString name = counter == 0 ? base : QStringLiteral("%1(%2)").arg(base, QString::number(counter));
        if (entryExists(folder + QDir::separator() + name)) {
            continue;
        }
        switch (makeOwnFolder(folder, name)) {
        case FolderMade::Made:
            return name;
        case FolderMade::Taken:
            continue;
        case FolderMade::Failed:
            return QString();
        }
    }
    NL_ERROR << "No free folder name for " << base << " in " << folder;
    return QString();
}

QString NaloUtil::datedProjectName()
{
    const QString folder = madeProjectSaveFolder();
    if (folder.isEmpty()) {
        return QString();
    }
    for (;;) {
        const QString name =
            QStringLiteral("Project%1").arg(QDateTime::currentDateTime().toString(QStringLiteral("MMddyyyyhhmmss")));
        if (!entryExists(folder + QDir::separator() + name)) {
            switch (makeOwnFolder(folder, name)) {
            case FolderMade::Made:
                return name;
            case FolderMade::Taken:
                break;
            case FolderMade::Failed:
                return QString();
            }
        }
        QThread::msleep(500);
    }
}

QStringList NaloUtil::getProject4List()
{
    const QString sep = QDir::separator();
    const QString file = QDir::homePath() + sep + QStringLiteral("NaloScanData") + sep + QStringLiteral("project") + sep
                         + QStringLiteral("project.ini");
    QSettings settings(file, QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    const QStringList keys = settings.allKeys();
    qDebug() << keys;
    QStringList paths;
    for (const QString& key : keys) {
        if (!key.endsWith(QLatin1String("path"), Qt::CaseInsensitive)) {
            continue;
        }
        const QString value = QDir::toNativeSeparators(settings.value(key).toString());
        if (!value.isEmpty()) {
            paths.append(value);
        }
    }
    qDebug() << paths;
    return paths;
}

bool NaloUtil::copyDirectory(const QString& source, const QString& target, bool recursive)
{
    return transferEntries(source, target, recursive, false);
}

bool NaloUtil::copyDirectoryTree(const QDir& source, const QDir& target, bool overwrite)
{
    if (!isRealDir(QFileInfo(source.absolutePath()))) {
        NL_WARN << "copyDirectoryTree: no such folder " << source.absolutePath();
        return false;
    }
    if (!target.exists() && !QDir().mkdir(target.absolutePath())) {
        return false;
    }
    const QFileInfoList entries = source.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString to = target.absoluteFilePath(entry.fileName());
        if (isRealDir(entry)) {
            if (!copyDirectoryTree(QDir(entry.filePath()), QDir(to), true)) {
                return false;
            }
        } else if ((!overwrite && entryExists(to)) || !placeEntry(entry, to, false)) {
            NL_WARN << "copyDirectoryTree failed: " << entry.filePath() << " -> " << to;
            return false;
        }
    }
    return true;
}

bool NaloUtil::moveDirectory(const QString& source, const QString& target, bool recursive)
{
    if (!transferEntries(source, target, recursive, true)) {
        return false;
    }
    return QDir(source).removeRecursively();
}

bool NaloUtil::removeDirectory(const QString& path)
{
    // QDir("") is the working folder: never remove that by accident.
    if (path.isEmpty()) {
        return false;
    }
    return QDir(path).removeRecursively();
}

qint64 NaloUtil::directorySize(const QString& path)
{
    return folderBytes(path);
}

qint64 NaloUtil::freeDiskBytes(const QString& path)
{
    return QStorageInfo(path).bytesAvailable();
}

QString NaloUtil::fileMd5(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    QCryptographicHash hash(QCryptographicHash::Md5);
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = file.read(buffer, sizeof(buffer));
        if (n < 0) {
            NL_WARN << "fileMd5: read failed: " << path << " " << file.errorString();
            return QString();
        }
        if (n == 0) {
            break;
        }
        hash.addData(buffer, static_cast<int>(n));
    }
    return QString::fromLatin1(hash.result().toHex());
}

bool NaloUtil::isPathWritable(const QString& path)
{
    return QFileInfo(path).isWritable();
}
