#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace nl {
class NaloProject;
}

// Bringing a project received over the network into the projects folder:
// the received folder is moved there (as "<name>(n)" when the name is
// taken), its project opened, its marker scans moved into the global
// marker library, renamed like its folder, saved and added to the recent
// projects. Runs on a worker thread; takes no lock of the dialog.
namespace pairing {

// The project a transfer left behind: the folder name the peer gave and
// the folder it arrived in (receiveFolder of its version).
struct ReceivedProject
{
    QString receiveFolder;
    QString name;
};

// What the import needs of the program; the defaults are the real ones.
struct ImportServices
{
    // Moves the project's marker scans into the library; true when one moved.
    std::function<bool(const std::shared_ptr<nl::NaloProject>&)> moveMarkerScans;
    std::function<void(const QString&)> addRecentProject;
    static ImportServices defaults();
};

enum class ImportOutcome
{
    Imported,
    NothingReceived,  // no name (nothing arrived, or a path starting with "/")
    NameRefused,      // the name is not one plain folder name inside the receive folder
    MoveFailed,       // the folder could not be moved into the projects folder
    NoProjectFile,    // no root file in the moved folder
    OpenFailed,       // the project store could not open it
    SaveFailed,       // opened, but the renamed project could not be saved
};

struct ImportResult
{
    ImportOutcome outcome = ImportOutcome::NothingReceived;
    QString projectFile;      // the root file, when the import got that far
    bool modelsMoved = false; // marker scans went into the library
};

// Only Imported hands a project to the caller (opened, added to the
// recent projects). modelsMovedBefore: the dialog moved marker scans of an
// earlier transfer already, so none are moved this time.
ImportResult importReceivedProject(const ReceivedProject& received, const QString& projectsFolder,
                                   bool modelsMovedBefore, const ImportServices& services = ImportServices::defaults());

// Moves source into projectsFolder under its own folder name, or under the
// first free "<name>(n)" (n = 1, 2, ...); suffix receives "" or "(n)".
// source itself when it lies there already (nothing moved). Empty when the
// move failed; what was moved stays in the new folder, the rest in source.
QString moveProjectToProjectsDir(const QString& source, const QString& projectsFolder, QString* suffix);

// The first regular file (not a link) of dir whose name ends in ".nalo",
// in name order ignoring case; empty when there is none.
QString findProjectFile(const QString& dir);

} // namespace pairing
