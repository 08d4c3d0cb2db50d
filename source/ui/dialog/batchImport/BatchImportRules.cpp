/*
 * Turns converter results, disk figures and settings into what a batch upgrade needs: statuses,
 * folders, target files and the names of failed projects. The functions keep no state between
 * calls. They can be called in any order, and savePath builds on defaultSavePath.
 */
#include "BatchImportRules.h"

#include "NaloScanConfig.h"
#include "ProjectResult.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace batchimport {

int statusForResult(unsigned int result)
{
    if (result == 0) {
        return Converted;
    }
    if (result == static_cast<unsigned int>(nl::ProjectResult::ConvertCancelled)) {
        return Stopped;
    }
    return Failed;
}

bool hasEnoughSpace(qint64 freeBytes, qint64 neededBytes)
{
    // A free size of -1 converts to 18446744073709551615, so it passes for any needed size.
    return !(static_cast<quint64>(freeBytes) < static_cast<quint64>(neededBytes));
}

QString previousProjectFolder()
{
    const QString sep = QDir::separator();
    return QDir::homePath() + sep + QStringLiteral("NaloScanData") + sep + QStringLiteral("project");
}

QString defaultSavePath()
{
    const QStringList data = QStandardPaths::standardLocations(QStandardPaths::AppDataLocation);
    return QDir::toNativeSeparators((data.isEmpty() ? QString() : data.first()) + QStringLiteral("/Projects"));
}

QString savePath()
{
    return NaloScanConfig::getSavePath(defaultSavePath());
}

QString existingFolderFor(const QString& path)
{
    QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // For D:/a/b/c with just D:/a existing, the loop climbs past c and b and stops at D:/a.
    while (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        const QString up = QFileInfo(folder).path();
        // A root is its own parent. Without this break a missing drive would loop forever; its
        // root is returned though it does not exist.
        if (up == folder) {
            break;
        }
        folder = up;
    }
    return folder;
}

QString newRootFile(const QString& savePath, const QString& name)
{
    const QString sep = QDir::separator();
    return QDir::toNativeSeparators(savePath + sep + name + sep + name + QStringLiteral(".nalo"));
}

QStringList failedFileNames(const QStringList& paths, const QVector<int>& statuses)
{
    QStringList names;
    for (int i = 0; i < paths.size() && i < statuses.size(); ++i) {
        if (statuses.at(i) == Failed) {
            names << QFileInfo(paths.at(i)).fileName();
        }
    }
    return names;
}

} // namespace batchimport
