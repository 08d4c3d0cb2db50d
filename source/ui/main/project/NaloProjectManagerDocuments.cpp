/*
 * Keeps the list of open documents and takes each one through creation, loading, listing,
 * announcement and closing. Loading happens under m_mutex in loadDocument and openDocument, while
 * m_listMutex is held only for short accesses to the list and is released before a signal goes out
 * or a document is destroyed. A document belongs to the function that made it until it is listed,
 * and whoever takes it out of the list must destroy it. The current document supplies the stacks
 * of the undo group, and its change signals decide which of them is active.
 */
#include "NaloProjectManager.h"

#include "CommonProcessDialog.h"
#include "LogRecord.h"
#include "ModelDocument.h"
#include "NaloDocument.h"
#include "NaloProject.h"
#include "NaloUtil.h"
#include "PostProcessProgress.h"
#include "ProjectNode.h"
#include "ScanDocument.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QMutexLocker>
#include <QThread>
#include <QUndoGroup>
#include <QUndoStack>

namespace {

// A captureless function whose address can be given to the dialog; the cast brings the progress
// value to the int it returns.
int postProcessPercent()
{
    return static_cast<int>(nl::postProcessProgress());
}

// Accepts null, so log lines may name a node before it has been checked, as createDocument does.
std::string nodeName(const std::shared_ptr<nl::ProjectNode>& node)
{
    return node ? node->name() : std::string();
}

} // namespace

QList<NaloDocument*> NaloProjectManager::documents() const
{
    // The caller walks its copy without the lock. The pointers in it stay valid only until the
    // documents are closed.
    QMutexLocker lock(&m_listMutex);
    return m_documents;
}

NaloDocument* NaloProjectManager::createDocument(std::shared_ptr<nl::ProjectNode> node)
{
    NL_DEBUG << "createDocument: " << nodeName(node);
    if (!node) {
        return nullptr;
    }
    // Types 2, 4 and 5 share the scan document and type 3 has the model document. The caller owns
    // the result and must either list it or destroy it.
    switch (node->type()) {
    case 2:
    case 4:
    case 5:
        return new ScanDocument();
    case 3:
        return new ModelDocument();
    default:
        return nullptr;
    }
}

NaloDocument* NaloProjectManager::findDocument(std::shared_ptr<nl::ProjectNode> node) const
{
    // Without this test a null node would match a listed document that has no node itself.
    if (!node) {
        return nullptr;
    }
    // documents() locks m_listMutex, which is not recursive, so findDocument must not be called
    // with that mutex held. Nodes are compared by address, so equal names do not count as a match.
    for (NaloDocument* document : documents()) {
        if (document->projectNode().get() == node.get()) {
            return document;
        }
    }
    return nullptr;
}

bool NaloProjectManager::appendDocument(NaloDocument* document)
{
    {
        // The search and the append share one lock, so two loads of the same node cannot both be
        // listed.
        QMutexLocker lock(&m_listMutex);
        const std::shared_ptr<nl::ProjectNode> node = document->projectNode();
        for (NaloDocument* listed : m_documents) {
            if (listed->projectNode().get() == node.get()) {
                // Destruction runs outside the lock. After false the caller's pointer is dangling,
                // so callers ask findDocument for the one that stayed.
                lock.unlock();
                destroyDocument(document);
                return false;
            }
        }
        m_documents.append(document);
    }
    // Emitted after the lock has ended, so that connected slots can call documents() or
    // findDocument.
    emit sigModelOpen(document, document->projectNode());
    return true;
}

bool NaloProjectManager::takeDocument(NaloDocument* document)
{
    QMutexLocker lock(&m_listMutex);
    // The result acts as a claim: only the caller that gets true goes on to destroy the document.
    return m_documents.removeOne(document);
}

void NaloProjectManager::destroyDocument(NaloDocument* document)
{
    // For documents that are not listed, or no longer so. The delete is immediate, so a receiver
    // of sigModelClose must not keep the pointer for later.
    document->releaseEngine();
    delete document;
}

bool NaloProjectManager::loadDocument(std::shared_ptr<nl::ProjectNode> node)
{
    // Checked first without m_mutex, so that asking for an open document does not wait for another
    // load to finish. A null node passes this test and fails in createDocument.
    if (findDocument(node)) {
        return true;
    }
    NL_DEBUG << "start loading....";
    QMutexLocker lock(&m_mutex);
    // Looked up again under the lock: a load of the same node may have ended
    // in between.
    if (findDocument(node)) {
        NL_DEBUG << "end loading.";
        return true;
    }
    NaloDocument* document = createDocument(node);
    if (!document) {
        NL_ERROR << "createDocument failed.";
        return false;
    }
    bool loaded = document->load(node);
    if (loaded) {
        NL_DEBUG << "document load ok.";
        // appendDocument returns false when it dropped this document as a duplicate; the node is
        // then open through the other one, which still counts as success.
        loaded = appendDocument(document) || findDocument(node);
    } else {
        NL_ERROR << "document load error.";
        destroyDocument(document);
    }
    NL_DEBUG << "end loading.";
    return loaded;
}

bool NaloProjectManager::openDocument(std::shared_ptr<nl::ProjectNode> node, QWidget* parent)
{
    if (findDocument(node)) {
        return true;
    }
    NL_DEBUG << "start loading....";
    // The document is made here, so that it and its undo stacks belong to
    // the GUI thread; only the load runs on the worker.
    NaloDocument* document = createDocument(node);
    if (!document) {
        NL_ERROR << "createDocument failed.";
        NL_DEBUG << "end loading.";
        return false;
    }

    bool alreadyOpen = false;
    // The task may hold alreadyOpen by reference because this call returns only after the task has
    // ended.
    const bool loaded = NaloUtil::asyncProcessing(
        tr("打开模型"), tr("处理中……"),
        [this, node, document, &alreadyOpen](CommonProcessDialog* dialog) {
            QMutexLocker lock(&m_mutex);
            // Another load may have finished while this task waited for m_mutex. The task returns
            // true here too, so alreadyOpen has to be tested before loaded below.
            if (findDocument(node)) {
                alreadyOpen = true;
                return true;
            }
            if (dialog) {
                dialog->setProgressFunc(&postProcessPercent);
            }
            if (!document->load(node)) {
                NL_ERROR << "document load error.";
                return false;
            }
            NL_DEBUG << "document load ok.";
            return true;
        },
        parent);

    bool open = false;
    if (alreadyOpen) {
        destroyDocument(document);
        open = true;
    } else if (loaded) {
        // m_mutex was released when the task ended, so another load could have listed the node
        // since; appendDocument settles that case.
        open = appendDocument(document) || findDocument(node);
    } else {
        destroyDocument(document);
    }
    NL_DEBUG << "end loading.";
    return open;
}

bool NaloProjectManager::loadModel(const QString& path, std::shared_ptr<nl::ProjectNode>& node, QWidget* parent)
{
    auto* document = new ModelDocument();
    NL_DEBUG << "start loading....";
    // The copy keeps the project alive during the import, even if m_project changes meanwhile.
    const std::shared_ptr<nl::NaloProject> project = m_project;
    const bool imported = NaloUtil::asyncProcessing(
        tr("打开模型"), tr("处理中……"),
        [document, project, path](CommonProcessDialog* dialog) {
            if (dialog) {
                dialog->setProgressFunc(&postProcessPercent);
            }
            const bool ok = project && document->import(project, path);
            if (ok) {
                NL_DEBUG << "document load ok.";
            } else {
                NL_ERROR << "document load error.";
            }
            return ok;
        },
        parent);
    NL_DEBUG << "end loading.";

    // An import that reports success but leaves no node counts as failed; the caller's node is
    // then left untouched.
    if (!imported || !document->projectNode()) {
        destroyDocument(document);
        return false;
    }
    const std::shared_ptr<nl::ProjectNode> added = document->projectNode();
    {
        QMutexLocker lock(&m_listMutex);
        m_documents.append(document);
    }
    qDebug() << "sigModelAdd";
    // The node is announced before its document, so that receivers know the node when sigModelOpen
    // names it.
    emit sigModelAdd(added);
    emit sigModelOpen(document, added);
    node = added;
    return true;
}

void NaloProjectManager::closeDocument(NaloDocument* document)
{
    // The pointer is only compared here, not dereferenced, so closing a document that is no longer
    // listed does nothing.
    if (!document || !takeDocument(document)) {
        return;
    }
    // Cleared before the signal, so that slots asking for currentDocument() do not get the one
    // about to be deleted. The document itself still exists while they run.
    if (document == m_currentDocument) {
        m_currentDocument = nullptr;
    }
    emit sigModelClose(document, document->projectNode());
    destroyDocument(document);
}

void NaloProjectManager::closeDocument(std::shared_ptr<nl::ProjectNode> node)
{
    if (NaloDocument* document = findDocument(node)) {
        closeDocument(document);
    }
}

void NaloProjectManager::closeAllDocuments()
{
    // Takes one document per round, oldest first, and drops the lock before signalling. A document
    // that a slot opens meanwhile is closed as well.
    for (;;) {
        NaloDocument* document = nullptr;
        {
            QMutexLocker lock(&m_listMutex);
            if (m_documents.isEmpty()) {
                break;
            }
            document = m_documents.takeFirst();
        }
        if (document == m_currentDocument) {
            m_currentDocument = nullptr;
        }
        emit sigModelClose(document, document->projectNode());
        destroyDocument(document);
    }
}

void NaloProjectManager::setCurrentNode(std::shared_ptr<nl::ProjectNode> node)
{
    NaloDocument* document = findDocument(node);
    if (!document) {
        clearUndoGroup();
        NL_ERROR << "can't found document, please load document first.";
        return;
    }

    using IndexSignal = void (NaloDocument::*)(ModelDataType, std::vector<int>);
    // The cast selects the signal with the index list; the slot takes only the type, and Qt drops
    // the extra argument.
    const auto indexSignal = static_cast<IndexSignal>(&NaloDocument::signalDataChangedByIndexs);
    // Every listed document is disconnected, the new one included, so that selecting the same node
    // twice does not deliver each change twice.
    for (NaloDocument* listed : documents()) {
        disconnect(listed, &NaloDocument::signalDataChanged, this, &NaloProjectManager::slotDocumentDataChanged);
        disconnect(listed, indexSignal, this, &NaloProjectManager::slotDocumentDataChanged);
    }
    connect(document, &NaloDocument::signalDataChanged, this, &NaloProjectManager::slotDocumentDataChanged);
    connect(document, indexSignal, this, &NaloProjectManager::slotDocumentDataChanged);

    clearUndoGroup();
    m_undoGroup->addStack(document->pointCloudUndoStack());
    m_undoGroup->addStack(document->meshUndoStack());
    if (auto* scan = dynamic_cast<ScanDocument*>(document)) {
        m_undoGroup->addStack(scan->frameUndoStack());
    }

    // The undo group is rebuilt on each call, but the signal goes out only when the document
    // really changes.
    if (document != m_currentDocument) {
        m_currentDocument = document;
        NL_DEBUG << "sigCurrentNodeChanged: " << nodeName(node);
        emit sigCurrentNodeChanged(node);
    }
}

void NaloProjectManager::clearUndoGroup()
{
    // stacks() returns a copy, so removing inside the loop is fine. The stacks are only detached,
    // not deleted.
    for (QUndoStack* stack : m_undoGroup->stacks()) {
        m_undoGroup->removeStack(stack);
    }
}

bool NaloProjectManager::canUndoOrRedo() const
{
    return m_undoGroup && (m_undoGroup->canRedo() || m_undoGroup->canUndo());
}

void NaloProjectManager::bindUndoAction(QAction* action)
{
    if (!action) {
        return;
    }
    // canUndoChanged reports changes only, so the starting state is set by hand. Bind an action
    // once: a second binding would undo two steps per trigger.
    action->setEnabled(m_undoGroup->canUndo());
    connect(m_undoGroup, &QUndoGroup::canUndoChanged, action, &QAction::setEnabled);
    connect(action, &QAction::triggered, m_undoGroup, &QUndoGroup::undo);
}

void NaloProjectManager::bindRedoAction(QAction* action)
{
    if (!action) {
        return;
    }
    action->setEnabled(m_undoGroup->canRedo());
    connect(m_undoGroup, &QUndoGroup::canRedoChanged, action, &QAction::setEnabled);
    connect(action, &QAction::triggered, m_undoGroup, &QUndoGroup::redo);
}

// The kind of data changed last decides what undo acts on: after a TriMesh change the mesh stack
// is active. Types without a stack, and Frames on a document that is not a scan, leave the active
// stack as it was.
void NaloProjectManager::slotDocumentDataChanged(ModelDataType type)
{
    if (m_currentDocument) {
        QUndoStack* stack = nullptr;
        switch (type) {
        case ModelData::PointCloud:
            stack = m_currentDocument->pointCloudUndoStack();
            break;
        case ModelData::TriMesh:
            stack = m_currentDocument->meshUndoStack();
            break;
        case ModelData::Frames:
            if (auto* scan = dynamic_cast<ScanDocument*>(m_currentDocument)) {
                stack = scan->frameUndoStack();
            }
            break;
        default:
            break;
        }
        if (stack) {
            m_undoGroup->setActiveStack(stack);
        }
    }
    // sender() is set only when a signal called the slot; after a direct call the document passed
    // on is null.
    emit sigDocumentDataChanged(qobject_cast<NaloDocument*>(sender()), type);
}
