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
#include <unistd.h>

namespace importedfolders {

namespace {

// Opens the project, moves its marker scans out and saves it.
void prepareProject(const QString& rootFile, const MarkerScanMover& moveMarkerScans)
{
    std::shared_ptr<nl::NaloProject> project;
    if (nl::openNaloProject(rootFile.toUtf8().toStdString(), project) != 0 || !project) {
        NL_INFO << "moveFolder: project does not open, moved unchanged: " << rootFile;
        return;
    }
    if (moveMarkerScans) {
        moveMarkerScans(project);
    } else {
        moveMarkerScansToLibrary(project);
    }
    const int code = project->save();
    if (code != 0) {
        NL_ERROR << "moveFolder: saving " << rootFile << " failed, code " << code;
    }
}

// The copy of a folder whose rename failed goes into a folder of its own
// that this call makes, never into one that exists.
bool copyIntoFreshFolder(const QString& from, const QString& destination, const QString& name)
{
    const QString made = NaloUtil::makeFreeFolder(destination, name);
    if (made.isEmpty()) {
        NL_ERROR << "moveFolder: no free folder for " << name << " in " << destination;
        return false;
    }
    const QString target = destination + QLatin1Char('/') + made;
    if (!NaloUtil::copyDirectoryTree(QDir(from), QDir(target), false)) {
        NL_ERROR << "moveFolder: copy of " << from << " to " << target << " failed";
        removeDir(target);
        return false;
    }
    return true;
}

} // namespace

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
    const QFileInfoList folders = QDir(source).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& folder : folders) {
        if (folder.isSymLink()) {
            continue;
        }
        const QString name = folder.fileName();
        const QString from = source + QLatin1Char('/') + name;
        const QFileInfo root(from + QLatin1Char('/') + name + QStringLiteral(".nalo"));
        if (!root.isFile() || root.isSymLink()) {
            NL_INFO << "the project .nalo file not exist";
            continue;
        }
        prepareProject(root.filePath(), moveMarkerScans);
        const QString to = destination + QLatin1Char('/') + name;
        if (!QFile(QDir::toNativeSeparators(from)).rename(QDir::toNativeSeparators(to))) {
            if (!copyIntoFreshFolder(from, destination, name)) {
                result = false;
            }
        }
    }
    return result;
}

bool removeDir(const QString& path)
{
    const QFileInfo self(path);
    if (self.isSymLink()) {
        // A link given as the folder: the link goes, its target stays.
        return QFile::remove(path);
    }
    if (path.isEmpty() || !self.isDir()) {
        NL_WARN << "Directory does not exist: " << path;
        return false;
    }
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
    if (!QDir().rmdir(path)) {
        NL_ERROR << "Failed to remove directory: " << path;
        return false;
    }
    return true;
}

} // namespace importedfolders
