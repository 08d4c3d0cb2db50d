/*
 * Carries a received project from its receive folder to a saved project in the projects folder, in
 * a fixed chain: check the name, move the folder, find the root file, open, move marker scans,
 * rename, save, record. The first step that fails sets the outcome and ends the chain. Nothing
 * after the move is rolled back, so a project that fails to open or save stays in its new folder.
 */
#include "ReceivedProjectImport.h"

#include "LogRecord.h"
#include "MarkerScanLibrary.h"
#include "NaloProject.h"
#include "NaloScanConfig.h"
#include "NaloUtil.h"
#include "UtilConfine.h"

#include <QDir>
#include <QFileInfo>

namespace pairing {

namespace {

// The received folder, when the name is one plain component naming a real
// folder (not a link) inside the receive folder; empty otherwise.
QString confinedSource(const ReceivedProject& received)
{
    const std::string name = received.name.toStdString();
    std::string path;
    if (!util::isSafePathComponent(name) || !util::confinePath(received.receiveFolder.toStdString(), name, path)) {
        return QString();
    }
    const QString source = QString::fromStdString(path);
    const QFileInfo info(source);
    // isDir follows links and is true for a link to a folder, hence the separate link test.
    if (info.isSymLink() || !info.isDir()) {
        return QString();
    }
    return source;
}

bool isRegularFile(const QFileInfo& info)
{
    // isFile is also true for a link to a file, so links are excluded explicitly.
    return info.isFile() && !info.isSymLink();
}

} // namespace

// Either function may be left empty by a caller; importReceivedProject tests each one before
// calling it.
ImportServices ImportServices::defaults()
{
    ImportServices services;
    services.moveMarkerScans = [](const std::shared_ptr<nl::NaloProject>& project) {
        return moveMarkerScansToLibrary(project);
    };
    services.addRecentProject = [](const QString& file) { NaloScanConfig::addRecentProject(file); };
    return services;
}

QString findProjectFile(const QString& dir)
{
    const QFileInfoList entries =
        QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        // The ending is compared case-sensitively, although the list is sorted without regard to
        // case: "a.nalo" comes before "B.nalo", and "a.NALO" is skipped.
        if (isRegularFile(entry) && entry.fileName().endsWith(QLatin1String(".nalo"))) {
            return entry.fileName();
        }
    }
    return QString();
}

QString moveProjectToProjectsDir(const QString& source, const QString& projectsFolder, QString* suffix)
{
    if (suffix) {
        suffix->clear();
    }
    // cleanPath drops a trailing slash, so "/p/Trip/" still yields the name "Trip" and not an
    // empty one.
    const QString cleanSource = QDir::cleanPath(source);
    const QString name = cleanSource.mid(cleanSource.lastIndexOf(QLatin1Char('/')) + 1);
    // The usual case for version 1, which receives straight into the projects folder: "/p/Trip" is
    // already in place. A version 2 source such as "/p/download/Trip" goes on to be moved.
    if (QDir::cleanPath(projectsFolder + QLatin1Char('/') + name) == cleanSource) {
        return source;
    }
    // The free name is taken by making its folder, so no other import can
    // pick the same one meanwhile.
    const QString made = NaloUtil::makeFreeFolder(projectsFolder, name);
    if (made.isEmpty()) {
        NL_ERROR << "[phone import] move project failed!!!, from: " << source << ", to: " << projectsFolder;
        return QString();
    }
    const QString target = projectsFolder + QLatin1Char('/') + made;
    if (!NaloUtil::moveDirectory(source, target, true)) {
        NL_ERROR << "[phone import] move project failed!!!, from: " << source << ", to: " << projectsFolder;
        QDir().rmdir(target);  // only when nothing arrived in it
        return QString();
    }
    // What was appended to the name: "Trip" stored as "Trip(1)" gives "(1)", and a name that was
    // free gives an empty suffix.
    if (suffix) {
        *suffix = made.mid(name.size());
    }
    return target;
}

ImportResult importReceivedProject(const ReceivedProject& received, const QString& projectsFolder,
                                   bool modelsMovedBefore, const ImportServices& services)
{
    ImportResult result;
    // Carried over first, so that every early return still reports scans moved by an earlier
    // import.
    result.modelsMoved = modelsMovedBefore;
    // Returns with the outcome's initial value, NothingReceived.
    if (received.receiveFolder.isEmpty() || received.name.isEmpty()) {
        return result;
    }
    const QString source = confinedSource(received);
    if (source.isEmpty()) {
        NL_ERROR << "[phone import] refused received project name '" << received.name << "' in "
                 << received.receiveFolder;
        result.outcome = ImportOutcome::NameRefused;
        return result;
    }

    QString suffix;
    const QString target = moveProjectToProjectsDir(source, projectsFolder, &suffix);
    if (target.isEmpty()) {
        NL_ERROR << "copy project failed of wifi transfer";
        result.outcome = ImportOutcome::MoveFailed;
        return result;
    }

    // The root file keeps the name it was sent with even if the folder was renamed, as in
    // "Trip(1)/Trip.nalo". When it is missing or a link, the first project file in the folder is
    // taken instead.
    QString file = target + QLatin1Char('/') + received.name + QStringLiteral(".nalo");
    NL_INFO << "[import] open import project " << file;
    if (!isRegularFile(QFileInfo(file))) {
        const QString other = findProjectFile(target);
        if (other.isEmpty()) {
            NL_ERROR << "[import] open import project failed!";
            result.outcome = ImportOutcome::NoProjectFile;
            return result;
        }
        file = target + QLatin1Char('/') + other;
        NL_INFO << "[import] src proj not exist, open import project " << file;
    }
    // Set before opening, so OpenFailed and SaveFailed also carry the path.
    result.projectFile = file;

    std::shared_ptr<nl::NaloProject> project;
    const int code = nl::openNaloProject(file.toUtf8().toStdString(), project);
    if (code != 0 || !project) {
        NL_ERROR << "[import] open import project failed! code " << code << ": " << file;
        result.outcome = ImportOutcome::OpenFailed;
        return result;
    }
    if (!result.modelsMoved && services.moveMarkerScans) {
        result.modelsMoved = services.moveMarkerScans(project);
    }
    // Only the project object changes here, for example from "Trip" to "Trip(1)"; the save below
    // is what stores it.
    if (!suffix.isEmpty()) {
        project->setName(project->name() + suffix.toUtf8().toStdString());
    }
    const int saved = project->save();
    if (saved != 0) {
        NL_ERROR << "[import] save import project failed! code " << saved << ": " << file;
        result.outcome = ImportOutcome::SaveFailed;
        return result;
    }
    // Reached only after a successful save, so a failed import does not enter the recent list.
    if (services.addRecentProject) {
        services.addRecentProject(file);
    }
    result.outcome = ImportOutcome::Imported;
    return result;
}

} // namespace pairing
