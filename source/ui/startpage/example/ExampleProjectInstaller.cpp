/*
 * Unpacks the skeleton archive into the projects folder, opens the unpacked project to prove it
 * usable, and registers it as a recent project. Each step returns its own Result on failure, and
 * the flag in NaloScanConfig is set last, so an attempt that failed is made again on the next
 * call.
 */
#include "ExampleProjectInstaller.h"

#include "ExampleProjectRules.h"
#include "LogRecord.h"
#include "NLzip.h"
#include "NaloProject.h"
#include "NaloScanConfig.h"
#include "NaloUtil.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

ExampleProjectInstaller::Result ExampleProjectInstaller::install()
{
    return install(exampleproject::skeletonArchivePath(), exampleproject::projectsFolder());
}

ExampleProjectInstaller::Result ExampleProjectInstaller::install(const QString& archivePath,
                                                                 const QString& projectsFolder)
{
    if (NaloScanConfig::getProjectDemoFlag()) {
        NL_INFO << "prj demo is existed!";
        return Result::AlreadyInstalled;
    }
    if (!QFileInfo::exists(archivePath)) {
        NL_WARN << "prj demo file not found! " << archivePath;
        return Result::ArchiveMissing;
    }

    const QString name = exampleproject::name();
    const QString destination = QDir::toNativeSeparators(projectsFolder + QLatin1Char('/'));
    const NLzip::ExtractResult extracted = NLzip::extractAll(archivePath, destination);
    // The folder comes as an entry of its own or as the start of its files'
    // paths, depending on the tool that made the archive.
    bool hasFolder = false;
    for (const QString& entry : extracted.entries) {
        // The slash keeps a longer name from matching: "Project_Example2/a" does not count as the
        // example folder.
        hasFolder = hasFolder || entry == name || entry.startsWith(name + QLatin1Char('/'));
    }
    if (extracted.entries.isEmpty() || !hasFolder) {
        NL_WARN << "extract file failed: " << destination << " " << extracted.entries.size();
        return Result::ExtractFailed;
    }

    const QString projectFile = exampleproject::projectFilePath(projectsFolder);
    NL_INFO << "[create project demo]" << projectFile;
    std::shared_ptr<nl::NaloProject> project;
    // Zero means the project opened. The emptiness test comes second, so it runs only on a project
    // that did open.
    if (nl::openNaloProject(QDir::fromNativeSeparators(projectFile).toStdString(), project) != 0
        || NaloUtil::isProjectEmpty(project)) {
        NL_WARN << "prj demo is invalid!";
        return Result::InvalidProject;
    }
    project->save();
    project->close(true);
    NaloScanConfig::addRecentProject(projectFile);
    // From here on install() returns AlreadyInstalled without looking at the disk.
    NaloScanConfig::setProjectDemoFlag(true);
    return Result::Installed;
}
