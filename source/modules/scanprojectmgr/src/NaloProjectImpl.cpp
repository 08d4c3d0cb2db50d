/*
 * Creates, opens, edits and saves a project: one root file plus a folder under "data" for each
 * scan or model sub-project. Opening upgrades the file if needed, reads it into a record, then
 * rebuilds the node tree from that record; saving goes the other way, from tree to record to file.
 * Edits to the tree's structure reach the root file at the next save. The folder and file name
 * must be set, by setLocation or load, before paths are built, and GUIDs decide which folder
 * belongs to which sub-project.
 */
#include "NaloProjectImpl.h"

#include "LogRecord.h"
#include "Logger.h"
#include "ModelSubProjectImpl.h"
#include "ProjectFileHelpers.h"
#include "ProjectFiles.h"
#include "ProjectPropertyId.h"
#include "ProjectPropertyText.h"
#include "ProjectResult.h"
#include "ScanSubProjectImpl.h"
#include "Util.h"

#include <deque>
#include <filesystem>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace nl {

namespace {

// Written by each save and returned as the version property, whatever version the opened file
// carried.
const char* const kCurrentVersion = "2.0";
const char* const kRootExtension = ".nalo";
const char* const kDataFolder = "data";

// Types 2, 4 and 5 are opened as scan sub-projects. Type 3 is the model sub-project and type 1 a
// plain group node.
bool isScanType(int type)
{
    return type == 2 || type == 4 || type == 5;
}

// Covers the scan types and the model type 3; the root (0) and groups (1) fall outside.
bool isSubProjectType(int type)
{
    return type >= 2 && type <= 5;
}

// Calls visit for every node below root, breadth first.
template <typename Visit>
void walkBreadthFirst(const std::list<std::shared_ptr<ProjectNode>>& top, Visit visit)
{
    // The queue holds shared pointers, so a node stays alive while it is visited, and its children
    // are read only after visit returns. With top nodes A and B and a child C below A, the order
    // is A, B, C.
    std::deque<std::shared_ptr<ProjectNode>> queue(top.begin(), top.end());
    while (!queue.empty()) {
        std::shared_ptr<ProjectNode> node = queue.front();
        queue.pop_front();
        visit(node);
        for (const auto& child : node->children()) {
            queue.push_back(child);
        }
    }
}

// True when a node below top other than except carries guid; with
// subProjectsOnly, only scan and model sub-projects count. GUIDs compare
// without regard to case: a project may lie on a file system that does not
// tell two data/<GUID> folders apart by case.
bool guidCarriedElsewhere(const std::list<std::shared_ptr<ProjectNode>>& top, const std::string& guid,
                          const ProjectNode* except, bool subProjectsOnly)
{
    // The walk has no early stop, so the whole tree is visited even after a match. A null except
    // leaves no node out.
    bool found = false;
    walkBreadthFirst(top, [&](const std::shared_ptr<ProjectNode>& node) {
        if (node.get() != except && (!subProjectsOnly || isSubProjectType(node->type())) &&
            util::equalsIgnoreCase(node->guid(), guid)) {
            found = true;
        }
    });
    return found;
}

ProjectNodeData nodeInfo(const ProjectNode& node)
{
    ProjectNodeData info;
    info.guid = node.guid();
    info.name = node.name();
    info.type = node.type();
    // Children are copied recursively in tree order, so the saved file keeps the order the user
    // sees in the list of children.
    for (const auto& child : node.children()) {
        info.childs.push_back(nodeInfo(*child));
    }
    return info;
}

// True when the folder holds anything that is not a folder.
bool holdsFiles(const std::string& folder)
{
    std::error_code ec;
    for (fs::directory_iterator it(fs::u8path(folder), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code statusError;
        // symlink_status does not follow links, so a link to a folder counts as a file here, and
        // so does an entry whose status cannot be read.
        if (!fs::is_directory(it->symlink_status(statusError))) {
            return true;
        }
    }
    return false;
}

} // namespace

NaloProject::~NaloProject() = default;

// --- creation and opening --------------------------------------------------

int NaloProject::create(const std::string& folderIn, const std::string& nameIn, std::shared_ptr<NaloProject>& out)
{
    // Works on trimmed copies, and the trimmed name serves both as the project name and as the
    // file name. The caller's out is set only when the final save succeeds.
    std::string folder = folderIn;
    std::string name = nameIn;
    util::trimSpaces(folder);
    util::trimSpaces(name);
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(fs::u8path(folder), ec)) {
        return ProjectResult::FolderMissing;
    }
    // Existing sub-folders are accepted; one entry of any other kind directly in the folder is
    // enough to refuse.
    if (holdsFiles(folder)) {
        return ProjectResult::FolderHasFiles;
    }
    // The name "Site" gives "Site.nalo". The complete file name is checked, and before anything is
    // created on disk, so a refused name leaves the folder unchanged.
    const std::string fileName = name + kRootExtension;
    if (!util::isSafePathComponent(fileName)) {
        NL_ERROR << "Refused project name '" << name << "': it cannot name a file";
        return ProjectResult::FileOpenFailed;
    }
    auto project = std::make_shared<NaloProjectImpl>(newGuid(), name);
    // Must come before save, which builds the root file's path from these two parts.
    project->setLocation(folder, fileName);
    if (!util::makeDirectories(util::joinPath(folder, kDataFolder), false)) {
        return ProjectResult::FolderCreateFailed;
    }
    const int code = project->save();
    if (code == ProjectResult::Ok) {
        out = project;
    }
    return code;
}

int NaloProject::open(const std::string& path, std::shared_ptr<NaloProject>& out)
{
    // Has to run before load, which then reads the root file in its upgraded form. The code
    // returned to the caller comes from load alone.
    ProjectFiles::upgradeProject(path);
    auto project = std::make_shared<NaloProjectImpl>();
    const int code = project->load(path);
    if (code == ProjectResult::Ok) {
        out = project;
    }
    return code;
}

int openNaloProject(const std::string& path, std::shared_ptr<NaloProject>& out)
{
    return NaloProject::open(path, out);
}

NaloProjectImpl::NaloProjectImpl() : NaloProjectImpl(std::string(), std::string())
{
}

NaloProjectImpl::NaloProjectImpl(std::string guid, std::string name)
    : NaloProject(std::move(guid), std::move(name)), m_logger(Logger::get("scanprojectmgr"))
{
    // Type 0 marks the root, which keeps it apart from groups and lets parentAccepts take it as a
    // parent.
    setNodeType(0);
}

NaloProjectImpl::~NaloProjectImpl() = default;

void NaloProjectImpl::setLocation(const std::string& folder, const std::string& fileName)
{
    m_folder = folder;
    m_fileName = fileName;
    // Nothing measured yet: the size is computed when asked.
    m_size = "-1";
}

int NaloProjectImpl::load(const std::string& path)
{
    NaloProjectData data;
    std::string error;
    // The file is read into a local record first, so a failure here returns before any member of
    // the project has changed.
    const int code = ProjectFiles::readRootFile(path, data, &error);
    if (code == ProjectResult::FileOpenFailed) {
        m_logger->error("Open project file '{}' failed.", path);
        return code;
    }
    if (code != ProjectResult::Ok) {
        m_logger->error("Parse project file failed: {}, file={}", error, path);
        return code;
    }
    setIdentity(data.guid, data.name);
    m_editTime = data.edit_time;
    m_size = data.size;
    m_modelPointCloudCount = data.model_pointcloud_count;
    m_modelMeshCount = data.model_mesh_count;
    m_scanScene = data.scan_scene;
    // The folder must be known before the loop below, because openNode finds each sub-project's
    // folder relative to it.
    m_folder = util::dirNameOf(path);
    m_fileName = util::fileNameOf(path);

    bool anyOpened = false;
    int lastFailure = ProjectResult::Ok;
    // One bad record does not stop the others. Only the results of top-level records are looked
    // at; openNode does not pass on failures further down.
    for (const ProjectNodeData& record : data.nodes) {
        const int result = openNode(record, nullptr);
        if (result == ProjectResult::Ok) {
            anyOpened = true;
        } else {
            NL_ERROR << "[project] open sub project " << record.name << ", guid: " << record.guid << " failed!!!";
            lastFailure = result;
        }
    }
    // Opening succeeds if there are no nodes or at least one top-level node opened. With three
    // records where only the second opens the result is Ok; if all three fail, the code of the
    // third is returned.
    return data.nodes.empty() || anyOpened ? ProjectResult::Ok : lastFailure;
}

bool NaloProjectImpl::subProjectFolder(const std::string& guid, std::string& folder) const
{
    // The GUID may come straight from the root file, so it is checked before it becomes part of a
    // path. confinePath then has to accept the joined path as well, and folder is of use only when
    // this returns true.
    if (!isValidGuid(guid)) {
        return false;
    }
    // An empty project folder stands for the current directory.
    const std::string base = m_folder.empty() ? std::string(".") : m_folder;
    return util::confinePath(base, std::string(kDataFolder) + "/" + guid, folder);
}

int NaloProjectImpl::openNode(const ProjectNodeData& record, const std::shared_ptr<ProjectNode>& parent)
{
    std::shared_ptr<ProjectNode> made;
    int code = ProjectResult::Ok;
    // A group has no folder of its own, so its record is all that is needed to build it.
    if (record.type == 1) {
        made = std::make_shared<ProjectNode>(record.guid, record.name);
    } else if (isScanType(record.type) || record.type == 3) {
        const bool scan = record.type != 3;
        std::string folder;
        // Both checks run before the sub-project is opened. The second sees only nodes attached so
        // far, and since a node is attached before its children are opened, the first one met
        // going down the tree keeps the folder. Nodes that failed to open are attached too, so
        // they also claim their GUID.
        if (!subProjectFolder(record.guid, folder)) {
            m_logger->error("Refused sub project '{}': guid '{}' cannot name its folder", record.name, record.guid);
            code = ProjectResult::FileParseFailed;
        } else if (guidCarriedElsewhere(childList(), record.guid, nullptr, true)) {
            // Two sub-projects in one folder would save over each other, and
            // removing one would delete the other's data.
            m_logger->error("Refused sub project '{}': guid '{}' is already used by another sub project", record.name,
                            record.guid);
            code = ProjectResult::FileParseFailed;
        }
        if (scan) {
            auto node = std::make_shared<ScanSubProjectImpl>(record.guid, record.name);
            // Keeps the recorded type, 2, 4 or 5, so that a later save writes the same one back.
            node->setType(record.type);
            if (code == ProjectResult::Ok) {
                code = node->open(folder);
                if (code != ProjectResult::Ok) {
                    m_logger->error("Open scan sub project failed: {}, dir={}", code, folder);
                }
            }
            // Called on success as well, with Ok. Saving, and counting in buildData, skip
            // sub-projects whose open result is anything else.
            node->setOpenFailed(code);
            made = node;
        } else {
            auto node = std::make_shared<ModelSubProjectImpl>(record.guid, record.name);
            if (code == ProjectResult::Ok) {
                code = node->open(folder);
                if (code != ProjectResult::Ok) {
                    m_logger->error("Open model sub project failed: {}, dir={}", code, folder);
                }
            }
            node->setOpenFailed(code);
            made = node;
        }
    }
    // A sub-project that failed stays in the tree (unopened), so that the
    // next save keeps its entry in the root file.
    if (made) {
        // The node joins the tree before its children are opened, so that they find their parent
        // and the duplicate check finds this node. The false keeps opening from marking the
        // project as modified.
        attach(made, parent, false);
    }
    if (code == ProjectResult::Ok) {
        for (const ProjectNodeData& child : record.childs) {
            openNode(child, made);
        }
    }
    return code;
}

void NaloProjectImpl::attach(const std::shared_ptr<ProjectNode>& node, const std::shared_ptr<ProjectNode>& parent,
                             bool markModified)
{
    // A null parent means the node goes directly below the root.
    if (parent) {
        parent->addChild(node, markModified);
    } else {
        addChild(node, markModified);
    }
}

bool NaloProjectImpl::parentAccepts(const std::shared_ptr<ProjectNode>& parent) const
{
    // Null (the root) and groups may take children, sub-projects may not. Only the methods that
    // add new nodes ask this; openNode follows the tree in the file.
    return !parent || !isSubProjectType(parent->type());
}

// --- tree --------------------------------------------------------------------

int NaloProjectImpl::removeChild(std::shared_ptr<ProjectNode> child, bool deleteFiles)
{
    // The base class only unlinks the node here; files are dealt with below, once the unlinking
    // has succeeded. From this point the method returns Ok even if the folder is kept or cannot be
    // deleted, because the node is already out of the tree.
    const int code = ProjectNode::removeChild(child, false);
    if (code != ProjectResult::Ok || !deleteFiles) {
        return code;
    }
    std::string folder;
    if (!subProjectFolder(child->guid(), folder)) {
        m_logger->error("Refused to delete the folder of node '{}': guid '{}' names no sub project folder",
                        child->name(), child->guid());
        return ProjectResult::Ok;
    }
    // The node is unlinked now: any node still carrying the GUID (anywhere
    // in the tree, or below the removed node) may keep its data there.
    if (guidCarriedElsewhere(childList(), child->guid(), child.get(), false) ||
        guidCarriedElsewhere(child->children(), child->guid(), child.get(), false)) {
        m_logger->error("Kept the folder of removed node '{}': another node also carries guid '{}'", child->name(),
                        child->guid());
        return ProjectResult::Ok;
    }
    // The existence test comes first because a group normally has no folder, and its removal
    // should not log an error.
    if (util::fileExists(folder) && !util::removeDirectoryTree(folder, true, true)) {
        m_logger->error("Delete sub project folder '{}' failed.", folder);
    }
    return ProjectResult::Ok;
}

int NaloProjectImpl::addNode(const std::string& name, const std::shared_ptr<ProjectNode>& parent,
                             std::shared_ptr<ProjectNode>& out)
{
    // Adds the group in memory only; it reaches the root file with the next save.
    if (!parentAccepts(parent)) {
        return ProjectResult::ChildOfSubProject;
    }
    auto node = std::make_shared<ProjectNode>(newGuid(), name);
    attach(node, parent, true);
    out = node;
    return ProjectResult::Ok;
}

template <class Impl, class Node>
int NaloProjectImpl::createSubProject(const std::string& name, const std::shared_ptr<ProjectNode>& parent,
                                      std::shared_ptr<Node>& out)
{
    // The parent is checked first, so a refused request creates no folder.
    if (!parentAccepts(parent)) {
        return ProjectResult::ChildOfSubProject;
    }
    // The new GUID also names the folder: in project folder "/p", a GUID G gives "/p/data/G".
    const std::string guid = newGuid();
    std::string folder;
    if (!subProjectFolder(guid, folder) || !util::makeDirectories(folder, false)) {
        return ProjectResult::FolderCreateFailed;
    }
    auto node = std::make_shared<Impl>(guid, name);
    const int code = node->setDirectory(folder);
    if (code != ProjectResult::Ok) {
        return code;
    }
    // Attached last, so a sub-project whose folder could not be made or set never shows up in the
    // tree, and out keeps its old value.
    attach(node, parent, true);
    out = node;
    return ProjectResult::Ok;
}

int NaloProjectImpl::createScanSubProject(const std::string& name, const std::shared_ptr<ProjectNode>& parent,
                                          std::shared_ptr<ScanSubProject>& out)
{
    return createSubProject<ScanSubProjectImpl>(name, parent, out);
}

int NaloProjectImpl::copyScanSubProject(const std::string& /*newName*/, const std::string& /*sourceName*/,
                                        const std::shared_ptr<ProjectNode>& /*parent*/,
                                        std::shared_ptr<ScanSubProject>& /*out*/)
{
    return ProjectResult::FolderCreateFailed;
}

int NaloProjectImpl::createModelSubProject(const std::string& name, const std::shared_ptr<ProjectNode>& parent,
                                           std::shared_ptr<ModelSubProject>& out)
{
    return createSubProject<ModelSubProjectImpl>(name, parent, out);
}

// --- properties ----------------------------------------------------------------

int NaloProjectImpl::getProperty(int id, std::string& value)
{
    // An unknown id leaves value untouched. The two counts are those of the last load or save, not
    // of the tree as it stands now, while the size may be measured on disk during the call.
    switch (id) {
    case PropertyId::Version: value = kCurrentVersion; break;
    case PropertyId::Guid: value = guid(); break;
    case PropertyId::Name: value = name(); break;
    case PropertyId::EditTime: value = m_editTime; break;
    case PropertyId::Size: value = propertytext::fromInt(diskSize()); break;
    case PropertyId::ModelPointCloudCount: value = propertytext::fromInt(m_modelPointCloudCount); break;
    case PropertyId::ModelMeshCount: value = propertytext::fromInt(m_modelMeshCount); break;
    default: return ProjectResult::RootPropertyNotHandled;
    }
    return ProjectResult::Ok;
}

int NaloProjectImpl::setProperty(int /*id*/, const std::string& /*value*/)
{
    return ProjectResult::Ok;
}

std::int64_t NaloProjectImpl::diskSize()
{
    if (m_size == "-1") {
        // Measured on every call: the root file is not rewritten here, since
        // the project lists ask from worker threads while the project may be
        // saved elsewhere.
        return folderFilesSize(m_folder.empty() ? std::string(".") : m_folder);
    }
    // A size recorded in the root file is taken as it is, without looking at the disk. "2048"
    // gives 2048; empty text, text that does not start with a number, or a number too large for 64
    // bits gives 0.
    std::istringstream in(m_size);
    std::int64_t size = 0;
    if (!(in >> size)) {
        return 0;
    }
    return size;
}

std::string NaloProjectImpl::directory() const
{
    return m_folder;
}

std::string NaloProjectImpl::filePath() const
{
    return util::joinPath(m_folder, m_fileName);
}

// --- saving ----------------------------------------------------------------------

NaloProjectData NaloProjectImpl::buildData()
{
    // Leaves the members alone: the edit time and counts are worked out afresh for the record, and
    // save copies them back.
    NaloProjectData data;
    data.version = kCurrentVersion;
    data.guid = guid();
    data.name = name();
    data.edit_time = propertytext::fromInt(currentTimeSeconds());
    data.size = "-1";
    data.scan_scene = m_scanScene;
    walkBreadthFirst(childList(), [&data](const std::shared_ptr<ProjectNode>& node) {
        // A scan is counted by its step: 2 as a point cloud, 3 or 4 as a mesh, others not at all.
        // Scans at steps 1, 2 and 4 plus one mesh model give one point cloud and two meshes.
        // Sub-projects that failed to open are not counted.
        if (auto scan = std::dynamic_pointer_cast<ScanSubProject>(node)) {
            if (scan->openResult() != ProjectResult::Ok) {
                return;
            }
            const int step = scan->scanStep();
            if (step == 2) {
                ++data.model_pointcloud_count;
            } else if (step == 3 || step == 4) {
                ++data.model_mesh_count;
            }
        } else if (auto model = std::dynamic_pointer_cast<ModelSubProject>(node)) {
            if (model->openResult() != ProjectResult::Ok) {
                return;
            }
            if (model->isMeshModel()) {
                ++data.model_mesh_count;
            } else {
                ++data.model_pointcloud_count;
            }
        }
    });
    // Unlike the counts, the node list takes in sub-projects that failed to open, which keeps
    // their entries in the file.
    for (const auto& child : childList()) {
        data.nodes.push_back(nodeInfo(*child));
    }
    return data;
}

int NaloProjectImpl::save()
{
    // The record is built before the sub-projects are saved, so the counts show their state at
    // this moment. The members take the new values even if writing the root file fails later.
    const NaloProjectData data = buildData();
    m_editTime = data.edit_time;
    m_modelPointCloudCount = data.model_pointcloud_count;
    m_modelMeshCount = data.model_mesh_count;

    int result = ProjectResult::Ok;
    walkBreadthFirst(childList(), [&result](const std::shared_ptr<ProjectNode>& node) {
        int code = ProjectResult::Ok;
        if (auto scan = std::dynamic_pointer_cast<ScanSubProject>(node)) {
            if (scan->openResult() == ProjectResult::Ok) {
                code = scan->save();
            }
        } else if (auto model = std::dynamic_pointer_cast<ModelSubProject>(node)) {
            if (model->openResult() == ProjectResult::Ok) {
                code = model->save();
            }
        }
        // The first failure is remembered and the walk goes on, so the other sub-projects still
        // get saved. If the second and fourth fail, the second's code is returned.
        if (code != ProjectResult::Ok && result == ProjectResult::Ok) {
            result = code;
        }
    });

    const std::string path = filePath();
    // The root file is written even if a sub-project failed to save. If this write fails, its code
    // replaces the sub-project's, and the modified flags below stay set.
    if (ProjectFiles::writeRootFile(path, data) != ProjectResult::Ok) {
        m_logger->error("Save project failed: open file '{}' error.", path);
        return ProjectResult::FileOpenFailed;
    }
    // Group nodes live in the root file only: written now.
    setModified(false);
    walkBreadthFirst(childList(), [](const std::shared_ptr<ProjectNode>& node) {
        if (node->type() == 1) {
            node->setModified(false);
        }
    });
    // The files may have changed in size, so the next diskSize call has to measure them again.
    m_size = "-1";
    return result;
}

int NaloProjectImpl::close(bool saveFirst)
{
    // A failed save is reported, not dropped.
    return saveFirst ? save() : ProjectResult::Ok;
}

std::vector<PreviewImage> NaloProjectImpl::previewImages()
{
    std::vector<PreviewImage> images;
    // Sub-projects that failed to open are listed too; groups are passed over. The images come in
    // breadth-first order.
    walkBreadthFirst(childList(), [&images](const std::shared_ptr<ProjectNode>& node) {
        std::string path;
        if (auto scan = std::dynamic_pointer_cast<ScanSubProject>(node)) {
            path = scan->thumbnailPath();
        } else if (auto model = std::dynamic_pointer_cast<ModelSubProject>(node)) {
            path = model->thumbnailPath();
        } else {
            return;
        }
        // The thumbnail path is added without checking here that the file exists.
        images.push_back(PreviewImage{fileModifiedSeconds(path), path});
    });
    return images;
}

} // namespace nl
