/*
 * Works out where a converted project is stored, checks name and space, makes or removes its
 * folder, and sorts result codes. The functions share no state; the folder and name that
 * makeTargetFolder hands out are the caller's to keep for a later removeTargetFolder.
 */
#include "ConvertRules.h"

#include "LogRecord.h"
#include "NaloUtil.h"
#include "NaloScanConfig.h"
#include "ProjectResult.h"
#include "UtilConfine.h"
#include "UtilDirectory.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace convertrules {

QString projectsFolder()
{
    const QStringList data = QStandardPaths::standardLocations(QStandardPaths::AppDataLocation);
    const QString def = QDir::toNativeSeparators((data.isEmpty() ? QString() : data.first()) + QStringLiteral("/Projects"));
    return NaloScanConfig::getSavePath(def);
}

bool isUsableProjectName(const QString& name)
{
    return util::isSafePathComponent(name.toStdString());
}

bool hasRoomFor(qint64 freeBytes, qint64 neededBytes)
{
    // A negative need counts as 0, so free 0 with need 0 passes while free -1 fails.
    return freeBytes >= 0 && freeBytes >= qMax<qint64>(neededBytes, 0);
}

QString makeTargetFolder(const QString& projects, const QString& base, QString* name)
{
    if (projects.isEmpty() || !isUsableProjectName(base)) {
        return QString();
    }
    const QString made = NaloUtil::makeFreeFolder(projects, base);
    if (made.isEmpty()) {
        return QString();
    }
    // The name is written only on success, so after a failure the caller's text is unchanged.
    if (name) {
        *name = made;
    }
    return projects + QDir::separator() + made;
}

bool removeTargetFolder(const QString& projects, const QString& target)
{
    // Both paths are cleaned first, so "a/../b" is compared as "b".
    const std::string folder = QDir::cleanPath(projects).toStdString();
    const std::string path = QDir::cleanPath(target).toStdString();
    if (target.isEmpty() || !util::isPathInside(folder, path)) {
        NL_ERROR << "Not removed: " << target << " is not inside " << projects;
        return false;
    }
    // A folder that is already gone counts as removed.
    if (!QFileInfo::exists(target)) {
        return true;
    }
    return util::removeDirectoryTree(path, true, true);
}

Outcome outcomeFor(unsigned int code)
{
    if (code == 0) {
        return Outcome::Accept;
    }
    if (code == static_cast<unsigned int>(nl::ProjectResult::ConvertCancelled)) {
        return Outcome::Cancelled;
    }
    // Codes other than 0 and ConvertCancelled all count as failures.
    return Outcome::Failed;
}

} // namespace convertrules
