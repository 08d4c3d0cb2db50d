#pragma once

#include "DocumentTypes.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace DIZ {
class IPointCloud;
} // namespace DIZ

namespace nl {
class ModelSubProject;
class NaloProject;
class ProjectNode;
class ScanSubProject;
} // namespace nl

class NaloDocument;
class QAction;
class QUndoGroup;
class QWidget;

// The user interface's gateway to one project on disk: creates, opens,
// saves and closes it, creates and removes its sub-projects, answers
// questions about its tree, and owns the documents opened from its
// sub-projects together with the undo group of the current document.
//
// Threads: everything runs on the GUI thread except the loading task of
// openDocument and the import task of loadModel, which run on a pool worker
// while the GUI thread waits in a modal progress dialog. The mutex guards
// only the creation and loading of documents.
class NaloProjectManager : public QObject
{
    Q_OBJECT

public:
    // Result codes of saveProject.
    static constexpr unsigned SaveOk = 0;            // the project file and every modified document were written
    static constexpr unsigned NoProject = 0x3020000; // no project is open
    static constexpr unsigned DiskFull = 0x3050014;  // a document lacked disk space

    explicit NaloProjectManager(QObject* parent = nullptr);
    ~NaloProjectManager() override;

    NaloProjectManager(const NaloProjectManager&) = delete;
    NaloProjectManager& operator=(const NaloProjectManager&) = delete;

    // ---- Projects -----------------------------------------------------------
    bool newProject(const QString& folder, const QString& name);
    bool newProject(const QString& projectFile);
    bool openProject(const QString& projectFile);
    void closeProject();
    // 0 when every modified document and the project file were written;
    // NoProject without a project; else the code of the first document that
    // failed (later documents are not saved), or the project file's code.
    // Folders of sub-projects removed since the last save are deleted once
    // the project file no longer lists them.
    unsigned saveProject();
    void saveThumbnail();
    // Writes the picture of the current document's view as a PNG into the
    // file; installed by whoever owns the views (empty: no thumbnail).
    using ViewCapture = std::function<bool(const QString& path)>;
    static void setViewCapture(ViewCapture capture);
    bool isModified();

    // ---- Queries --------------------------------------------------------------
    // The open project; empty when none.
    std::shared_ptr<nl::NaloProject> project() const { return m_project; }
    QString projectName() const;
    QString projectFilePath() const;
    void renameProject(const QString& name);
    QList<std::shared_ptr<nl::ProjectNode>> nodeList() const;
    QStringList nodeNames() const;
    int subProjectCount() const;
    bool isSubProjectNameUsed(const QString& name) const;
    QString nextScanSubProjectName(const QString& prefix, const QString& suffix) const;
    bool isScanUsedByModel(std::shared_ptr<nl::ProjectNode> node) const;

    // ---- Sub-projects ---------------------------------------------------------
    std::shared_ptr<nl::ScanSubProject> createScanSubProject(const QString& name);
    std::shared_ptr<nl::ModelSubProject> createModelSubProject(const QString& name,
                                                               std::shared_ptr<DIZ::IPointCloud> cloud);
    // Closes the node's document and takes the node out of the project. Its
    // folder (inside <project>/data) is deleted by the next successful save,
    // so that the project file on disk never lists a missing folder; a folder
    // that does not lie inside <project>/data is never deleted.
    bool removeNode(std::shared_ptr<nl::ProjectNode> node);

    // ---- Documents --------------------------------------------------------------
    // A new, unloaded document of the node's kind (no parent, not listed);
    // null for a node without document kind.
    NaloDocument* createDocument(std::shared_ptr<nl::ProjectNode> node);
    // The open document of the node (same node object), or null.
    NaloDocument* findDocument(std::shared_ptr<nl::ProjectNode> node) const;
    // Open the node's document on the calling thread (loadDocument) or on a
    // pool worker behind a modal progress dialog (openDocument). True when
    // the document is open afterwards; false when it could not be made or
    // loaded. openDocument makes the document on the GUI thread and lists
    // and announces it (sigModelOpen) there once the dialog has closed.
    bool loadDocument(std::shared_ptr<nl::ProjectNode> node);
    bool openDocument(std::shared_ptr<nl::ProjectNode> node, QWidget* parent);
    // Imports a model file as a new model sub-project with its document; on
    // success node receives the new node.
    bool loadModel(const QString& path, std::shared_ptr<nl::ProjectNode>& node, QWidget* parent);
    void closeDocument(NaloDocument* document);
    void closeDocument(std::shared_ptr<nl::ProjectNode> node);
    void closeAllDocuments();
    void setCurrentNode(std::shared_ptr<nl::ProjectNode> node);
    NaloDocument* currentDocument() const { return m_currentDocument; }
    // A copy of the open documents in opening order.
    QList<NaloDocument*> documents() const;
    QUndoGroup* undoGroup() const { return m_undoGroup; }
    void clearUndoGroup();
    bool canUndoOrRedo() const;
    void bindUndoAction(QAction* action);
    void bindRedoAction(QAction* action);

public slots:
    void slotDocumentDataChanged(ModelDataType type);

signals:
    void sigProjectChanged(std::shared_ptr<nl::ProjectNode> root);
    void sigModelAdd(std::shared_ptr<nl::ProjectNode> node);
    void sigModelRemove(std::shared_ptr<nl::ProjectNode> node);
    void sigModelOpen(NaloDocument* document, std::shared_ptr<nl::ProjectNode> node);
    void sigModelClose(NaloDocument* document, std::shared_ptr<nl::ProjectNode> node);
    void sigCurrentNodeChanged(std::shared_ptr<nl::ProjectNode> node);
    void sigSave(std::shared_ptr<nl::ProjectNode> root);
    void sigDocumentDataChanged(NaloDocument* document, ModelDataType type);

private:
    // Stores the current view's picture as the current document's preview.
    void storeThumbnail();
    void deleteRemovedFolders();
    // Lists a loaded document (GUI thread) unless its node has one already;
    // false when the document was dropped as a duplicate.
    bool appendDocument(NaloDocument* document);
    // Takes the document out of the list; false when it was not listed.
    bool takeDocument(NaloDocument* document);
    void destroyDocument(NaloDocument* document);

    std::shared_ptr<nl::NaloProject> m_project;
    QList<NaloDocument*> m_documents;
    NaloDocument* m_currentDocument = nullptr;
    QUndoGroup* m_undoGroup = nullptr;
    // Serialises the creation and loading of documents.
    QMutex m_mutex;
    // Guards m_documents, which the loading task reads on a pool worker.
    mutable QMutex m_listMutex;
    // Folders of removed sub-projects, deleted by the next save.
    std::vector<std::string> m_removedFolders;
};
