/*
 * Keeps at most one project open and ties it to its documents: creating or opening is refused
 * while a project is open, and signals announce what changed. Removing a sub-project takes its
 * node out of the tree at once but only queues its folder; the queue is worked off after the
 * project itself has been saved, and forgotten when the project closes. A save runs in a fixed
 * order: thumbnail, modified documents, project, queued folders. Names and paths go to the project
 * store and come back as UTF-8.
 */
#include "NaloProjectManager.h"

#include "AppContext.h"
#include "IModelIOer.h"
#include "LogRecord.h"
#include "ModelFileSuffix.h"
#include "ModelSubProject.h"
#include "NaloDocument.h"
#include "NaloProject.h"
#include "NlMessageBox.h"
#include "ProjectPropertyId.h"
#include "ScanSubProject.h"
#include "UtilConfine.h"

#include <QCoreApplication>
#include <QDate>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUndoGroup>

#include <functional>

namespace {

// Node kinds of the project tree.
constexpr int kRootKind = 0;
constexpr int kGroupKind = 1;
constexpr int kScanKind = 2;
constexpr int kModelKind = 3;

const char* const kDataFolder = "data";

// Depth-first, pre-order walk that skips the containers (root and groups).
void collectSubProjects(const std::shared_ptr<nl::ProjectNode>& node, QList<std::shared_ptr<nl::ProjectNode>>& out)
{
    for (const std::shared_ptr<nl::ProjectNode>& child : node->children()) {
        if (!child) {
            continue;
        }
        if (child->type() == kRootKind || child->type() == kGroupKind) {
            collectSubProjects(child, out);
        } else {
            // Anything that is not a container is listed and not descended into, so nodes below a
            // sub-project do not appear.
            out.append(child);
        }
    }
}

// The folder the store opened or made the sub-project in; the store names
// it only for a GUID in canonical form and confines it to <project>/data
// (a damaged or altered project file gives none). Empty for containers.
std::string subProjectFolder(const std::shared_ptr<nl::ProjectNode>& node)
{
    if (auto scan = std::dynamic_pointer_cast<nl::ScanSubProject>(node)) {
        return scan->directory();
    }
    if (auto model = std::dynamic_pointer_cast<nl::ModelSubProject>(node)) {
        return model->directory();
    }
    return std::string();
}

// Made on first use and shared by all managers, so a capture can be installed before a manager
// exists.
NaloProjectManager::ViewCapture& viewCapture()
{
    static NaloProjectManager::ViewCapture capture;
    return capture;
}

// The current view's picture in file path, through the capture the owner
// of the views installed; without one there is nothing to capture.
bool captureCurrentView(const QString& path)
{
    const NaloProjectManager::ViewCapture& capture = viewCapture();
    return capture && capture(path);
}

void showMessage(const QString& title, const QString& message)
{
    // The box has no parent, and exec returns only once the user has closed it, so the calling
    // operation waits here.
    NlMessageBox box(0, title, message, 0);
    box.addButton(QObject::tr("确定"), QMessageBox::Ok);
    box.exec();
}

} // namespace

NaloProjectManager::NaloProjectManager(QObject* parent) : QObject(parent), m_undoGroup(new QUndoGroup(this))
{
    // The initialiser of a local static runs once per process, however many managers are made. Qt
    // needs these types registered by name before queued connections can carry them.
    static const int registered = [] {
        qRegisterMetaType<std::shared_ptr<nl::ProjectNode>>("std::shared_ptr<nl::ProjectNode>");
        qRegisterMetaType<ModelDataType>("ModelDataType");
        return 0;
    }();
    Q_UNUSED(registered);
}

NaloProjectManager::~NaloProjectManager()
{
    qDebug() << "~NaloProjectManager end";
    // Nothing is saved; the documents the manager still owns are freed
    // without announcements (no one should hear from a dying manager).
    m_currentDocument = nullptr;
    const QList<NaloDocument*> remaining = documents();
    {
        QMutexLocker lock(&m_listMutex);
        // The list is emptied before the first document is destroyed, so it never holds a pointer
        // to a freed one, and the mutex is released again before the destruction starts.
        m_documents.clear();
    }
    for (NaloDocument* document : remaining) {
        destroyDocument(document);
    }
}

// ---- Projects -----------------------------------------------------------------

bool NaloProjectManager::newProject(const QString& folder, const QString& name)
{
    NL_INFO << "newProject, path: " << folder << " name: " << name;
    if (m_project) {
        NL_ERROR << "please close project first.";
        return false;
    }
    QDir().mkpath(folder);

    std::shared_ptr<nl::NaloProject> created;
    const int code = nl::NaloProject::create(folder.toUtf8().toStdString(), name.toUtf8().toStdString(), created);
    if (code == 0 && created) {
        m_project = created;
        // Queued folders belong to the project they were removed from and must not be deleted by a
        // save of this one.
        m_removedFolders.clear();
        NL_INFO << m_project->name();
    } else {
        NL_ERROR << "newDocument error. NaloProject::create return: " << code;
    }
    // Also sent after a failure, then with a null project, since no project was open on entry.
    emit sigProjectChanged(m_project);

    // Only a folder that cannot be written gets a message box; other failures are told by the log
    // and the return value.
    if (code != 0 && !QFileInfo(folder).isWritable()) {
        showMessage(tr("新建工程失败"), tr("当前存储路径无法写入，请在首选项中重新设置"));
    }
    return code == 0 && m_project;
}

bool NaloProjectManager::newProject(const QString& projectFile)
{
    NL_INFO << "newProject: " << projectFile;
    const QFileInfo info(projectFile);
    // Only the last suffix is dropped: "/work/cup.v2.prj" gives the folder "/work" and the name
    // "cup.v2".
    return newProject(info.path(), info.completeBaseName());
}

bool NaloProjectManager::openProject(const QString& projectFile)
{
    NL_INFO << "openProject: " << projectFile;
    if (m_project) {
        NL_ERROR << "please close project first.";
        return false;
    }
    std::shared_ptr<nl::NaloProject> opened;
    const int code = nl::openNaloProject(projectFile.toUtf8().toStdString(), opened);
    if (code != 0) {
        NL_ERROR << "NaloProject::open error: " << code;
        return false;
    }
    m_project = opened;
    m_removedFolders.clear();
    NL_INFO << "NaloProject::open success, project valid: " << static_cast<bool>(m_project);
    if (m_project) {
        emit sigProjectChanged(m_project);
    }
    return true;
}

void NaloProjectManager::closeProject()
{
    NL_INFO << "closeProject";
    // The documents go first, while the project whose nodes they work on still exists.
    closeAllDocuments();
    m_currentDocument = nullptr;
    m_project.reset();
    // Unsaved removals are dropped with the rest of the unsaved changes: the
    // project file still lists those sub-projects, so their folders stay.
    m_removedFolders.clear();
    // A null node tells the receivers that no project is open any more.
    emit sigProjectChanged(std::shared_ptr<nl::ProjectNode>());
}

unsigned NaloProjectManager::saveProject()
{
    if (!m_project) {
        return NoProject;
    }
    NL_INFO << "save";
    // Taken before the loop, because the picture is handed to the current document, and what that
    // changes can then still be saved with it.
    storeThumbnail();

    unsigned result = SaveOk;
    for (NaloDocument* document : documents()) {
        if (!document->isModified()) {
            continue;
        }
        const std::shared_ptr<nl::ProjectNode> node = document->projectNode();
        NL_DEBUG << "call document save. doc:" << (node ? node->name() : std::string());
        // The document's own code becomes the result, so a full disk met here is still recognised
        // below as DiskFull.
        const unsigned code = static_cast<unsigned>(document->save());
        if (code != 0) {
            NL_ERROR << "NaloDocument save return " << code;
            result = code;
            // The first failure ends the document loop, and the documents after it stay unsaved
            // and modified. The project itself is still saved below.
            break;
        }
    }

    const int rootCode = m_project->save();
    if (rootCode != 0) {
        NL_ERROR << "NaloProject save return " << rootCode;
        // The first error wins: a project code is reported only when the documents were saved
        // without one.
        if (result == SaveOk) {
            result = static_cast<unsigned>(rootCode);
        }
    } else {
        // Only now does the saved project no longer list the removed sub-projects. Deleting
        // earlier would, if the save then failed, leave a project file that names folders already
        // gone.
        deleteRemovedFolders();
    }

    if (result == DiskFull) {
        showMessage(tr("保存失败"), tr("当前磁盘可用空间不足，无法保存数据，请清理磁盘空间"));
    }
    // Sent after a failed save too; only the return value tells whether everything was written.
    emit sigSave(m_project);
    return result;
}

void NaloProjectManager::saveThumbnail()
{
    if (!m_project) {
        return;
    }
    // The same picture step as in saveProject, with neither documents nor project saved; receivers
    // get the same signal.
    storeThumbnail();
    emit sigSave(m_project);
}

void NaloProjectManager::storeThumbnail()
{
    // Outside the program (no managers registered) the manager stands alone.
    NaloProjectManager* current = appctx::currentProjectManager();
    if (current == nullptr) {
        // Otherwise the registered manager's current document gets the picture, which need not be
        // one of this manager's.
        current = this;
    }
    NaloDocument* document = current ? current->currentDocument() : nullptr;
    if (!document) {
        return;
    }
    // A private file (made new, readable by the user only, removed after
    // use), never a fixed name in the shared temporary folder.
    QTemporaryFile file(QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                            .filePath(QStringLiteral("nl_model_XXXXXX.png")));
    if (!file.open()) {
        NL_ERROR << "thumbnail: no temporary file: " << file.errorString();
        return;
    }
    // Closing releases the handle so that the capture can write to the file by its name; the file
    // itself stays until the QTemporaryFile is destroyed.
    file.close();
    // The file disappears when this function returns, so saveScreenCapture has to be finished with
    // it by then. A failed capture leaves the document's earlier picture alone.
    if (captureCurrentView(file.fileName())) {
        document->saveScreenCapture(file.fileName());
    }
}

void NaloProjectManager::setViewCapture(ViewCapture capture)
{
    // An empty capture switches thumbnails off: captureCurrentView then returns false and nothing
    // is stored.
    viewCapture() = std::move(capture);
}

bool NaloProjectManager::isModified()
{
    if (!m_project) {
        return false;
    }
    // A change to the tree, such as a removed node, may exist with no document modified, and the
    // reverse holds as well, so both are asked.
    if (m_project->isModified()) {
        NL_DEBUG << "project return modified.";
        return true;
    }
    for (NaloDocument* document : documents()) {
        if (document->isModified()) {
            NL_DEBUG << "document return modified.";
            return true;
        }
    }
    return false;
}

// ---- Queries --------------------------------------------------------------------

QString NaloProjectManager::projectName() const
{
    return m_project ? QString::fromUtf8(m_project->name().c_str()) : QString();
}

QString NaloProjectManager::projectFilePath() const
{
    return m_project ? QString::fromUtf8(m_project->filePath().c_str()) : QString();
}

void NaloProjectManager::renameProject(const QString& name)
{
    if (m_project) {
        m_project->setName(name.toUtf8().toStdString());
    }
}

QList<std::shared_ptr<nl::ProjectNode>> NaloProjectManager::nodeList() const
{
    QList<std::shared_ptr<nl::ProjectNode>> nodes;
    if (m_project) {
        collectSubProjects(m_project, nodes);
    }
    return nodes;
}

QStringList NaloProjectManager::nodeNames() const
{
    QStringList names;
    for (const std::shared_ptr<nl::ProjectNode>& node : nodeList()) {
        names.append(QString::fromUtf8(node->name().c_str()));
    }
    return names;
}

int NaloProjectManager::subProjectCount() const
{
    return nodeList().size();
}

bool NaloProjectManager::isSubProjectNameUsed(const QString& name) const
{
    // Case counts: "Cup" and "cup" are two different names.
    return m_project && nodeNames().contains(name, Qt::CaseSensitive);
}

QString NaloProjectManager::nextScanSubProjectName(const QString& prefix, const QString& suffix) const
{
    // Read once before the loop; the list is finite, so some number is free and the loop ends.
    const QStringList names = nodeNames();
    const QString date = QDate::currentDate().toString(QStringLiteral("MMdd"));
    for (int i = 1;; ++i) {
        // On 5 March with the prefix "S", an empty suffix and "S0305_01" taken, the result is
        // "S0305_02". Two digits are the minimum width, so 100 gives "_100". The arg calls apply
        // to the literal alone, so a "%1" in the prefix is left as it is.
        const QString candidate =
            prefix + QStringLiteral("%1_%2").arg(date).arg(i, 2, 10, QLatin1Char('0')) + suffix;
        if (!names.contains(candidate, Qt::CaseSensitive)) {
            return candidate;
        }
    }
}

// A scan counts as used when the merge sources of a model name its GUID, so renaming either one
// does not change the answer. A null node, a node of another kind or no open project gives false.
bool NaloProjectManager::isScanUsedByModel(std::shared_ptr<nl::ProjectNode> node) const
{
    if (!node || node->type() != kScanKind || !m_project) {
        return false;
    }
    const std::string guid = node->guid();
    for (const std::shared_ptr<nl::ProjectNode>& child : m_project->children()) {
        if (!child || child->type() != kModelKind) {
            continue;
        }
        const auto model = std::dynamic_pointer_cast<nl::ModelSubProject>(child);
        if (!model) {
            continue;
        }
        std::vector<std::string> sources;
        std::vector<std::vector<double>> poses;
        // Fills both lists; the poses are required by the call but play no part in the answer.
        model->mergeSources(sources, poses);
        for (const std::string& source : sources) {
            if (source == guid) {
                return true;
            }
        }
    }
    return false;
}

// ---- Sub-projects ---------------------------------------------------------------

std::shared_ptr<nl::ScanSubProject> NaloProjectManager::createScanSubProject(const QString& name)
{
    NL_INFO << "createScanSubProject: " << name;
    // The local copy keeps the project alive until the call is over, even if m_project is reset
    // meanwhile.
    std::shared_ptr<nl::NaloProject> project = m_project;
    if (!project) {
        return {};
    }
    std::shared_ptr<nl::ScanSubProject> node;
    const int code = project->createScanSubProject(name.toUtf8().toStdString(), nullptr, node);
    // Code 0 without a node is treated as a failure too, so a null node is never announced.
    if (code != 0 || !node) {
        NL_ERROR << "createScanSubProject failed. error code: " << code << " name:" << name;
        return {};
    }
    qDebug() << "sigModelAdd1";
    emit sigModelAdd(node);
    return node;
}

std::shared_ptr<nl::ModelSubProject> NaloProjectManager::createModelSubProject(const QString& name,
                                                                             std::shared_ptr<DIZ::IPointCloud> cloud)
{
    NL_INFO << "createModelSubProject: " << name;
    if (!m_project) {
        return {};
    }
    std::shared_ptr<nl::ModelSubProject> node;
    const int code = m_project->createModelSubProject(name.toUtf8().toStdString(), nullptr, node);
    if (code != 0 || !node) {
        NL_ERROR << "createModelSubProject failed. error code: " << code << " name:" << name;
        return {};
    }
    // Without points nothing is written and no property is set; the node is still made and
    // announced.
    if (cloud && cloud->GetPointCount() > 0) {
        const std::string path = node->pointCloudPath();
        nl::createModelIOer()->exportPointCloud(cloud, path, nl::SUFFIX_PLY);
        node->setProperty(nl::PropertyId::ModelColorType, cloud->HasColor() ? "1" : "0");
        // The mesh flag of a model: planFromDisk reads "0" as a point cloud without a mesh. If it
        // were missing, an export from the closed sub-project would find nothing to write.
        node->setProperty(nl::PropertyId::ModelType, "0");
        // Used by ModelExportSource::bytesToWrite to estimate the export size while the document
        // is closed.
        node->setProperty(nl::PropertyId::PointCount, std::to_string(cloud->GetPointCount()));
        node->setProperty(nl::PropertyId::FuseFile, "model_pointcloud.ply");
    }
    qDebug() << "sigModelAdd2";
    // Sent last, so receivers find the properties already set.
    emit sigModelAdd(node);
    return node;
}

bool NaloProjectManager::removeNode(std::shared_ptr<nl::ProjectNode> node)
{
    if (!m_project || !node) {
        return false;
    }
    // An open document is closed before its node leaves the tree, so none remains open on a
    // removed node. If removeChild then fails, the document stays closed.
    if (NaloDocument* document = findDocument(node)) {
        closeDocument(document);
    }
    // The folder goes with the next save; a GUID that cannot name a folder
    // inside <project>/data (a damaged or altered project file) deletes
    // nothing at all.
    const bool subProject = node->type() != kRootKind && node->type() != kGroupKind;
    // Containers give an empty folder as a matter of course, so the warning below is only for
    // sub-projects.
    const std::string folder = subProjectFolder(node);
    if (subProject && folder.empty()) {
        NL_WARN << "removeNode: guid '" << node->guid() << "' names no folder inside the project; no files deleted";
    }
    const int code = m_project->removeChild(node, false);
    if (code != 0) {
        return false;
    }
    // Queued only once the node has really left the tree; a refused removal must not cost the
    // sub-project its files.
    if (!folder.empty()) {
        m_removedFolders.push_back(folder);
    }
    emit sigModelRemove(node);
    return true;
}

void NaloProjectManager::deleteRemovedFolders()
{
    // The queue is taken over whole, and the explicit clear is needed because a moved-from vector
    // has no guaranteed content. Each folder is therefore tried once, and one that is skipped or
    // fails is not queued again.
    const std::vector<std::string> folders = std::move(m_removedFolders);
    m_removedFolders.clear();
    for (const std::string& folder : folders) {
        const QString path = QString::fromUtf8(folder.c_str());
        // Checked again at deletion time: the folder must still resolve
        // inside <project>/data (a link planted since would not).
        const std::string data = m_project->directory() + "/" + kDataFolder;
        if (!util::isPathInside(data, folder)) {
            NL_WARN << "removed sub-project folder left alone, it lies outside the project: " << path;
            continue;
        }
        const QFileInfo info(path);
        if (info.isSymLink()) {
            // Removes the link alone; the folder it points to keeps its content, which is why this
            // case comes before the recursive removal. A path that no longer exists matches
            // neither branch and passes without an error.
            QFile::remove(path);
        } else if (info.isDir() && !QDir(path).removeRecursively()) {
            NL_ERROR << "Delete sub project folder failed: " << path;
        }
    }
}
