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

// Moves every sub-folder D of source that holds the root file exactly
// "D.nalo" (a regular file) to destination/D: the project is opened, its
// marker scans moved out and it is saved first (a project that does not
// open moves unchanged). When the rename fails (the name is taken, another
// volume) the folder is copied into a fresh "D(n)" folder instead and
// stays in source; a failed copy leaves nothing of it behind. Folders
// without their root file stay in source. False when source is missing,
// destination cannot be made or a fallback copy failed.
bool moveFolder(const QString& source, const QString& destination, const MarkerScanMover& moveMarkerScans = {});

// Deletes the folder and everything in it. Symbolic links are removed as
// links, never followed (also a link given as path). False when the folder
// does not exist or at the first entry that cannot be removed (the rest
// stays).
bool removeDir(const QString& path);

} // namespace importedfolders
