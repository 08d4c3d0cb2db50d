#pragma once

#include <QString>

// Puts the example project into the projects folder at the first start: the
// skeleton archive beside the program (root project file, sub-project
// property files, preview and the marker ".demo") is unpacked there, the
// project is checked by opening it, and it joins the recent projects. The
// setting "projectDemoFlag" records that this was done, so a later start
// does nothing, even when the user has deleted the example since.
//
// Its scanned data is fetched later, on request (ExampleDataDownloader).
class ExampleProjectInstaller
{
public:
    enum class Result
    {
        Installed,
        AlreadyInstalled, // the flag was set
        ArchiveMissing,   // no skeleton beside the program
        ExtractFailed,    // nothing, or no example folder, came out of it
        InvalidProject,   // the unpacked project does not open or is empty
    };

    // From exampleproject::skeletonArchivePath() into
    // exampleproject::projectsFolder().
    static Result install();
    static Result install(const QString& archivePath, const QString& projectsFolder);
};
