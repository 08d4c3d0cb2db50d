/*
 * Moves project folders into another directory and deletes folder trees. moveFolder walks the
 * sub-folders, lets projectRootName find each root file and hands the folder to moveProjectFolder,
 * which first has the marker scans taken out while the project is still at its old path. The
 * folder is then renamed, or copied into a folder newly made for it. One project's failure does
 * not keep the others from being moved.
 */
#include "ImportedProjectFolders.h"

#include "LogRecord.h"
#include "MarkerScanLibrary.h"
#include "NaloProject.h"
#include "NaloUtil.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace importedfolders {

namespace {

// Opens the project, moves its marker scans out and saves it when some
// moved. An unchanged project is not saved: a save stamps every scan with
// the present time and waits for the disk.
void prepareProject(const QString& rootFile, const MarkerScanMover& moveMarkerScans)
{
    // Held only in this function, so its reference is gone before the caller renames the folder.
    std::shared_ptr<nl::NaloProject> project;
    if (nl::openNaloProject(rootFile.toUtf8().toStdString(), project) != 0 || !project) {
        NL_INFO << "moveFolder: project does not open, moved unchanged: " << rootFile;
        return;
    }
    // An empty function object counts as false and selects the default, the global marker library.
    const bool moved = moveMarkerScans ? moveMarkerScans(project) : moveMarkerScansToLibrary(project);
    if (!moved) {
        return;
    }
    const int code = project->save();
    // A failed save is only logged; the folder is moved all the same.
    if (code != 0) {
        NL_ERROR << "moveFolder: saving " << rootFile << " failed, code " << code;
    }
}

constexpr int kMaxFreshTries = 10000;

// Splits "base(n)" into base and n (ASCII digits); false for any other name.
bool splitNumber(const QString& name, QString& base, int& number)
{
    if (!name.endsWith(QLatin1Char(')'))) {
        return false;
    }
    const int open = name.lastIndexOf(QLatin1Char('('));
    // "Bridge(12)" has 10 characters and its bracket at 6, which leaves 10 - 6 - 2 = 2 digits.
    const int digits = name.size() - open - 2;
    // Position 0 would mean an empty base and -1 no bracket at all. Nine digits at most always fit
    // an int.
    if (open <= 0 || digits < 1 || digits > 9) {
        return false;
    }
    for (int i = open + 1; i < name.size() - 1; ++i) {
        if (name.at(i) < QLatin1Char('0') || name.at(i) > QLatin1Char('9')) {
            return false;
        }
    }
    base = name.left(open);
    number = name.midRef(open + 1, digits).toInt();
    return true;
}

// Makes a folder of its own in destination for a project folder named name
// whose root file is base + ".nalo": name itself while free, then base(n)
// above name's number. Returns the name made, empty when none could be.
QString makeFreshFolder(const QString& destination, const QString& name, const QString& base)
{
    QString ignored;
    int number = 0;
    // A name that differs from the root file's base carries a number to count on from: "Bridge(2)"
    // with base "Bridge" tries "Bridge(2)", then "Bridge(3)". If they are equal, counting starts
    // at 1.
    if (name != base) {
        splitNumber(name, ignored, number);
    }
    for (int i = 0; i <= kMaxFreshTries; ++i) {
        const QString candidate =
            i == 0 ? name : base + QLatin1Char('(') + QString::number(number + i) + QLatin1Char(')');
        // mkdir tests and claims the name in one step, so a folder that someone else makes in the
        // meantime is never taken for ours.
        if (::mkdir(QFile::encodeName(destination + QLatin1Char('/') + candidate).constData(), 0777) == 0) {
            return candidate;
        }
        // Other errors, such as missing rights, would come back for every number, so trying on is
        // pointless.
        if (errno != EEXIST) {
            NL_ERROR << "moveFolder: cannot make " << candidate << " in " << destination << ": "
                     << std::strerror(errno);
            return QString();
        }
    }
    return QString();
}

} // namespace

QString projectRootName(const QString& folder, const QString& name)
{
    QString candidate = name;
    // Takes off one number per round, and the first file found wins: "Bridge(1)(2)" looks for
    // Bridge(1)(2).nalo, then Bridge(1).nalo, then Bridge.nalo. Each base is shorter than the
    // last, so the loop ends.
    for (;;) {
        if (candidate.isEmpty()) {
            return QString();
        }
        const QString file = candidate + QStringLiteral(".nalo");
        const QFileInfo info(folder + QLatin1Char('/') + file);
        if (info.isFile() && !info.isSymLink()) {
            return file;
        }
        QString base;
        int number = 0;
        if (!splitNumber(candidate, base, number)) {
            return QString();
        }
        candidate = base;
    }
}

QString moveProjectFolder(const QString& from, const QString& destination, const QString& rootName,
                          const MarkerScanMover& moveMarkerScans)
{
    const QString name = QFileInfo(from).fileName();
    const QString rootFile = from + QLatin1Char('/') + rootName;
    // The name is also empty when from ends in a slash, so callers pass the path without one.
    if (name.isEmpty() || !rootName.endsWith(QStringLiteral(".nalo"))) {
        NL_ERROR << "moveFolder: not a project folder: " << from;
        return QString();
    }
    prepareProject(rootFile, moveMarkerScans);
    const QString target = destination + QLatin1Char('/') + name;
    // When only the rename failed, the name may still be free, and the copy below can then keep
    // it.
    if (!QFileInfo::exists(target) && QFile(QDir::toNativeSeparators(from)).rename(QDir::toNativeSeparators(target))) {
        return name;
    }
    // Never into a folder that exists: a fresh one this call makes.
    const QString base = rootName.left(rootName.size() - static_cast<int>(std::strlen(".nalo")));
    const QString made = makeFreshFolder(destination, name, base);
    if (made.isEmpty()) {
        NL_ERROR << "moveFolder: no free folder for " << name << " in " << destination;
        return QString();
    }
    const QString copy = destination + QLatin1Char('/') + made;
    if (!NaloUtil::copyDirectoryTree(QDir(from), QDir(copy), false)) {
        NL_ERROR << "moveFolder: copy of " << from << " to " << copy << " failed";
        // Deletes only what this call made, as makeFreshFolder never returns a folder that was
        // there before.
        removeDir(copy);
        return QString();
    }
    return made;
}

bool moveFolder(const QString& source, const QString& destination, const MarkerScanMover& moveMarkerScans)
{
    if (!QDir(source).exists()) {
        NL_INFO << "Source folder does not exist";
        return false;
    }
    if (!QDir(destination).exists() && !QDir().mkpath(destination)) {
        NL_INFO << "Unable to create destination folder";
        return false;
    }
    bool result = true;
    // The list is complete before the first move, so renaming folders away does not disturb the
    // loop.
    const QFileInfoList folders = QDir(source).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& folder : folders) {
        if (folder.isSymLink()) {
            continue;
        }
        const QString from = source + QLatin1Char('/') + folder.fileName();
        const QString rootName = projectRootName(from, folder.fileName());
        if (rootName.isEmpty()) {
            NL_INFO << "the project .nalo file not exist";
            // A folder without a root file is skipped and does not make the result false.
            continue;
        }
        if (moveProjectFolder(from, destination, rootName, moveMarkerScans).isEmpty()) {
            result = false;
        }
    }
    return result;
}

bool removeDir(const QString& path)
{
    const QFileInfo self(path);
    // Has to come before the isDir test, which follows links and would take a link to a folder for
    // the folder.
    if (self.isSymLink()) {
        // A link given as the folder: the link goes, its target stays.
        return QFile::remove(path);
    }
    if (path.isEmpty() || !self.isDir()) {
        NL_WARN << "Directory does not exist: " << path;
        return false;
    }
    // Hidden and System bring in dot files, broken links and special files; any entry left out
    // would make the final rmdir fail.
    const QFileInfoList entries = QDir(path).entryInfoList(
        QDir::Dirs | QDir::Files | QDir::Drives | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        const QString entryPath = entry.filePath();
        bool removed = false;
        if (entry.isDir() && !entry.isSymLink()) {
            removed = removeDir(entryPath);
        } else {
            // unlink removes a link itself, whatever it points to.
            removed = ::unlink(QFile::encodeName(entryPath).constData()) == 0;
            if (!removed) {
                // Saved first because the logging below may change errno.
                const int error = errno;
                NL_ERROR << "Failed to remove:" << entryPath;
                qWarning() << "error code:" << error << " error string: " << std::strerror(error);
            }
        }
        if (!removed) {
            NL_ERROR << "Failed to remove: " << entryPath;
            return false;
        }
    }
    // rmdir removes empty folders only, so this has to follow the loop.
    if (!QDir().rmdir(path)) {
        NL_ERROR << "Failed to remove directory: " << path;
        return false;
    }
    return true;
}

} // namespace importedfolders
