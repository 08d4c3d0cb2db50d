#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace nl {
class NaloProject;
}

// Folder operations of the companion import: moving the project folders a
// companion import copied into its temporary folder over into the projects
// folder, and deleting a folder tree. Safe on any thread; no state.
namespace importedfolders {

// Called with each project that opened before its folder moves; true when
// marker scans moved out of it. The default moves them into the global
// marker library (moveMarkerScansToLibrary).
using MarkerScanMover = std::function<bool(const std::shared_ptr<nl::NaloProject>&)>;

// The file name of the root file of the project folder named name, a
// regular file (never a link): "name.nalo", or for a name that an import
// numbered, "base(n)" (also more than once, "base(n)(m)"), "base.nalo".
// Exact names only: "name.nalo.bak" is no root file. Empty when there is
// none.
QString projectRootName(const QString& folder, const QString& name);

// Moves the project folder from (root file rootName in it) into
// destination: the project is opened and its marker scans moved out first,
// and saved when some moved (a project that does not open, or has none to
// move, moves unchanged, its scans' times kept). It keeps its
// folder name while that is free; otherwise (the name taken, or the rename
// failed, another volume) it is copied into a fresh folder numbered after
// its root file: "Bridge" into "Bridge(1)", "Bridge(2)" holding Bridge.nalo
// into "Bridge(3)", so that the root keeps its name. A copied folder stays
// in from; a failed copy leaves nothing of it behind. Returns the folder's
// name in destination, empty when it failed.
QString moveProjectFolder(const QString& from, const QString& destination, const QString& rootName,
                          const MarkerScanMover& moveMarkerScans = {});

// Moves every sub-folder of source that holds its root file
// (projectRootName) into destination, as moveProjectFolder does. Folders
// without their root file stay in source. False when source is missing,
// destination cannot be made or a fallback copy failed.
bool moveFolder(const QString& source, const QString& destination, const MarkerScanMover& moveMarkerScans = {});

// Deletes the folder and everything in it. Symbolic links are removed as
// links, never followed (also a link given as path). False when the folder
// does not exist or at the first entry that cannot be removed (the rest
// stays).
bool removeDir(const QString& path);

} // namespace importedfolders
