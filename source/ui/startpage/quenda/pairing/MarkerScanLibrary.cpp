/*
 * Moves marker scans out of a project into a library project, each as a node together with its
 * folder. For each scan moveOne finds a free name, creates a library entry, puts the scan's folder
 * in place of the entry's own and only then takes the node out of the project. The library is
 * saved once, after all scans. The overload without a library uses the program's global one.
 */
#include "MarkerScanLibrary.h"

#include "AppContext.h"
#include "LogRecord.h"
#include "NaloProject.h"
#include "NaloProjectManager.h"
#include "NaloUtil.h"
#include "ScanSubProject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <string>

namespace {

bool libraryHoldsName(const nl::NaloProject& library, const std::string& name)
{
    for (const std::shared_ptr<nl::ProjectNode>& node : library.children()) {
        if (node && node->name() == name) {
            return true;
        }
    }
    return false;
}

std::string freeName(const nl::NaloProject& library, const std::string& name)
{
    std::string candidate = name;
    // If the library holds "A" and "A(1)", "A" becomes "A(2)".
    for (int n = 1; libraryHoldsName(library, candidate); ++n) {
        candidate = name + "(" + std::to_string(n) + ")";
    }
    return candidate;
}

// Puts the folder from at to (which must not exist): a rename, or a copy
// and removal of the original when the two lie on different volumes.
bool relocateFolder(const QString& from, const QString& to)
{
    if (QFile::rename(from, to)) {
        return true;
    }
    if (NaloUtil::copyDirectoryTree(QDir(from), QDir(to), false)) {
        return QDir(from).removeRecursively();
    }
    QDir(to).removeRecursively();
    return false;
}

bool moveOne(const std::shared_ptr<nl::NaloProject>& project, const std::shared_ptr<nl::NaloProject>& library,
             const std::shared_ptr<nl::ScanSubProject>& scan)
{
    const std::string oldName = scan->name();
    const std::string name = freeName(*library, oldName);
    std::shared_ptr<nl::ScanSubProject> added;
    const int code = library->createScanSubProject(name, nullptr, added);
    if (code != 0 || !added) {
        NL_ERROR << "moveMarkerScans: library refused '" << name << "', code " << code;
        return false;
    }
    const QString target = QString::fromStdString(added->directory());
    // relocateFolder needs a target that does not exist, so the folder of the new entry makes way.
    QDir(target).removeRecursively();
    // Saved under the new name before the folder moves, so the files arrive with it; a failed move
    // puts the old name back.
    scan->setName(name);
    scan->save();
    if (!relocateFolder(QString::fromStdString(scan->directory()), target)) {
        NL_ERROR << "moveMarkerScans: could not move " << scan->directory() << " to " << target;
        scan->setName(oldName);
        scan->save();
        library->removeChild(added, true);
        return false;
    }
    // The entry was created with a folder of its own, so it is opened again to read the files that
    // have now arrived.
    added->open(target.toStdString());
    added->setType(scan->type());
    // Comes last, so that the project keeps its scan until the library has it.
    project->removeChild(scan, false);
    return true;
}

} // namespace

bool moveMarkerScansToLibrary(const std::shared_ptr<nl::NaloProject>& project,
                              const std::shared_ptr<nl::NaloProject>& library)
{
    if (!project || !library) {
        return false;
    }
    bool moved = false;
    for (const std::shared_ptr<nl::ProjectNode>& node : project->children()) {
        if (!node || (node->type() != 4 && node->type() != 5)) {
            continue;
        }
        const auto scan = std::dynamic_pointer_cast<nl::ScanSubProject>(node);
        if (scan && moveOne(project, library, scan)) {
            moved = true;
        }
    }
    if (moved) {
        const int code = library->save();
        if (code != 0) {
            NL_ERROR << "moveMarkerScans: saving the library failed, code " << code;
        }
    }
    return moved;
}

bool hasMarkerScans(const std::shared_ptr<nl::NaloProject>& project)
{
    if (!project) {
        return false;
    }
    for (const std::shared_ptr<nl::ProjectNode>& node : project->children()) {
        // Goes by the type alone, without the cast to ScanSubProject that moving also requires.
        if (node && (node->type() == 4 || node->type() == 5)) {
            return true;
        }
    }
    return false;
}

bool moveMarkerScansToLibrary(const std::shared_ptr<nl::NaloProject>& project)
{
    NaloProjectManager* manager = appctx::globalMarkerProjectManager();
    // Without a manager the library is null, and the other overload then returns false.
    return moveMarkerScansToLibrary(project, manager ? manager->project() : nullptr);
}
