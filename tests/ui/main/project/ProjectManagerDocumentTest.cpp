/*
 * Runs the project manager on real sub-projects and checks how it creates, loads, makes current
 * and closes their documents. A node must have a loaded document before it can become current;
 * becoming current puts that document's undo stacks into the shared undo group, and its data
 * changes then choose the active stack. A signal log records the manager's announcements as short
 * texts, so both their order and their absence can be compared. Most tests share a fixture that
 * supplies the manager and a directory, while the scan document test builds its own project.
 */
#include "ProjectManagerTestSupport.h"

#include "IModelIOer.h"
#include "ModelDocument.h"
#include "ScanDocument.h"
#include "ScanProjectFixture.h"
#include "ScanSubProject.h"

#include <QAction>
#include <QFileInfo>
#include <QUndoCommand>
#include <QUndoGroup>
#include <QUndoStack>

namespace {

using pmtest::ProjectFixture;
using pmtest::SignalLog;

// Adds a shortcut to the shared fixture for tests that start from a model whose document is
// already loaded.
class ProjectManagerDocumentTest : public ProjectFixture
{
protected:
    // Uses EXPECT because the ASSERT macros return without a value and so cannot stand in a
    // function that returns one. A failure here lets the test run on, and the model may then be
    // null.
    std::shared_ptr<nl::ModelSubProject> openModel(const QString& name)
    {
        auto model = addModel(name);
        EXPECT_TRUE(model && m_manager.loadDocument(model));
        return model;
    }
};

TEST_F(ProjectManagerDocumentTest, DocumentKindFollowsTheNodeKind)
{
    auto scan = m_manager.createScanSubProject(QStringLiteral("s"));
    auto model = addModel(QStringLiteral("m"));
    std::shared_ptr<nl::ProjectNode> group;
    // The node comes back through the last argument, and 0 means success.
    ASSERT_EQ(m_manager.project()->addNode("g", nullptr, group), 0);

    struct Case
    {
        std::shared_ptr<nl::ProjectNode> node;
        int documentType;  // -1: no document
    };
    // Besides the two kinds that have documents, this covers a plain group, the project's own root
    // and a null node, all of which must give no document without failing.
    const Case cases[] = {{scan, 0}, {model, 1}, {group, -1}, {m_manager.project(), -1}, {nullptr, -1}};
    for (const Case& c : cases) {
        // The caller owns the returned document. It has no parent that would delete it, so without
        // the unique_ptr it would leak.
        std::unique_ptr<NaloDocument> document(m_manager.createDocument(c.node));
        if (c.documentType < 0) {
            EXPECT_EQ(document, nullptr);
        } else {
            ASSERT_NE(document, nullptr);
            EXPECT_EQ(document->documentType(), c.documentType);
            EXPECT_EQ(document->parent(), nullptr);
        }
    }
    // Creating a document does not register it with the manager; loading is what adds it to the
    // list.
    EXPECT_TRUE(m_manager.documents().isEmpty());
    EXPECT_FALSE(m_manager.loadDocument(group));
}

TEST_F(ProjectManagerDocumentTest, LoadKeepsOneDocumentPerNodeAndReportsFailures)
{
    auto model = addModel(QStringLiteral("m"));
    auto empty = addModel(QStringLiteral("empty"), 0);  // no model file: cannot load
    SignalLog log(m_manager);

    ASSERT_TRUE(m_manager.loadDocument(model));
    NaloDocument* document = m_manager.findDocument(model);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->pointCount(), 40);
    // Loading or opening a node again succeeds and keeps the existing document. The log checked
    // below holds a single open event, so the repeats are not announced either.
    EXPECT_TRUE(m_manager.loadDocument(model));
    EXPECT_TRUE(m_manager.openDocument(model, nullptr));
    EXPECT_EQ(m_manager.documents(), QList<NaloDocument*>{document});

    // Both ways of opening must fail without leaving a half-loaded document in the list or
    // announcing anything.
    EXPECT_FALSE(m_manager.loadDocument(empty));
    EXPECT_FALSE(m_manager.openDocument(empty, nullptr));
    EXPECT_EQ(m_manager.findDocument(empty), nullptr);
    EXPECT_EQ(m_manager.documents().size(), 1);
    EXPECT_EQ(log.events, QStringList{"open:m"});

    // A failed document cannot become current; the group is emptied.
    m_manager.setCurrentNode(model);
    ASSERT_EQ(m_manager.currentDocument(), document);
    m_manager.setCurrentNode(empty);
    // The earlier document stays current although its stacks have left the group, so the current
    // document and the group can disagree after a failed switch.
    EXPECT_EQ(m_manager.currentDocument(), document);
    EXPECT_TRUE(m_manager.undoGroup()->stacks().isEmpty());
}

// A QObject belongs to one thread, and its queued slots and events run there. A document loaded on
// a worker must therefore be handed over before the window uses it.
TEST_F(ProjectManagerDocumentTest, OpenOnWorkerLeavesTheDocumentOnTheGuiThread)
{
    auto model = addModel(QStringLiteral("m"));
    SignalLog log(m_manager);
    ASSERT_TRUE(m_manager.openDocument(model, nullptr));
    NaloDocument* document = m_manager.findDocument(model);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->thread(), qApp->thread());
    // Checked on its own because moving a QObject takes along only its children; a stack without
    // that parent would stay behind on the worker.
    EXPECT_EQ(document->pointCloudUndoStack()->thread(), qApp->thread());
    EXPECT_EQ(document->pointCount(), 40);
    EXPECT_EQ(log.events, QStringList{"open:m"});
}

TEST_F(ProjectManagerDocumentTest, CurrentNodeRebindsTheGroupAndTheDataRelay)
{
    auto a = openModel(QStringLiteral("a"));
    auto b = openModel(QStringLiteral("b"));
    NaloDocument* docA = m_manager.findDocument(a);
    NaloDocument* docB = m_manager.findDocument(b);
    // Created after both models are open, so their open events are not in the log.
    SignalLog log(m_manager);

    m_manager.setCurrentNode(a);
    m_manager.setCurrentNode(b);
    m_manager.setCurrentNode(a);
    m_manager.setCurrentNode(a);  // same document: rebuilt, not announced
    EXPECT_EQ(log.events, (QStringList{"current:a", "current:b", "current:a"}));
    EXPECT_EQ(m_manager.currentDocument(), docA);
    EXPECT_EQ(m_manager.undoGroup()->stacks(),
              (QList<QUndoStack*>{docA->pointCloudUndoStack(), docA->meshUndoStack()}));
    // Becoming current adds the stacks but activates none of them. Undo has no target until the
    // first data change names one.
    EXPECT_EQ(m_manager.undoGroup()->activeStack(), nullptr);

    log.events.clear();
    // The other document is not current, so its change must neither reach the log nor activate a
    // stack. The first entry below is data:2, which comes from the next line.
    emit docB->signalDataChanged(ModelData::PointCloud);
    emit docA->signalDataChanged(ModelData::TriMesh);
    EXPECT_EQ(m_manager.undoGroup()->activeStack(), docA->meshUndoStack());
    emit docA->signalDataChangedByIndexs(ModelData::PointCloud, std::vector<int>{1, 2});
    EXPECT_EQ(m_manager.undoGroup()->activeStack(), docA->pointCloudUndoStack());
    // A texture change is relayed like the others but has no stack of its own here, so the point
    // cloud stack activated just before stays active.
    emit docA->signalDataChanged(ModelData::TextureMesh);
    EXPECT_EQ(m_manager.undoGroup()->activeStack(), docA->pointCloudUndoStack());
    EXPECT_EQ(log.events, (QStringList{"data:2", "data:1", "data:3"}));
    EXPECT_EQ(log.dataSenders, (QList<NaloDocument*>{docA, docA, docA}));
}

// The bound actions follow the group's active stack, not the stacks it merely holds, so an edit
// cannot be undone until a data change has activated its stack.
TEST_F(ProjectManagerDocumentTest, UndoActionFollowsTheActiveStack)
{
    auto a = openModel(QStringLiteral("a"));
    NaloDocument* docA = m_manager.findDocument(a);
    QAction undo(nullptr);
    QAction redo(nullptr);
    m_manager.bindUndoAction(&undo);
    m_manager.bindRedoAction(&redo);
    EXPECT_FALSE(undo.isEnabled());

    m_manager.setCurrentNode(a);
    // The stack takes ownership of the command and its index goes to 1.
    docA->pointCloudUndoStack()->push(new QUndoCommand(QStringLiteral("edit")));
    EXPECT_FALSE(undo.isEnabled()) << "no stack is active yet";
    EXPECT_FALSE(m_manager.canUndoOrRedo());

    // Called directly in place of the document's signal, to activate the point cloud stack.
    m_manager.slotDocumentDataChanged(ModelData::PointCloud);
    EXPECT_TRUE(undo.isEnabled());
    EXPECT_TRUE(m_manager.canUndoOrRedo());
    // Undoing moves the index from 1 back to 0, which leaves nothing to undo and one command to
    // redo.
    undo.trigger();
    EXPECT_EQ(docA->pointCloudUndoStack()->index(), 0);
    EXPECT_FALSE(undo.isEnabled());
    EXPECT_TRUE(redo.isEnabled());
}

TEST_F(ProjectManagerDocumentTest, ClosingDocumentsAndTheProject)
{
    auto a = openModel(QStringLiteral("a"));
    auto b = openModel(QStringLiteral("b"));
    auto c = openModel(QStringLiteral("c"));
    m_manager.setCurrentNode(b);
    SignalLog log(m_manager);

    // Closing the current document has to clear the current pointer and empty the group as well,
    // or both would go on referring to a deleted object.
    m_manager.closeDocument(b);
    EXPECT_EQ(m_manager.currentDocument(), nullptr);
    EXPECT_TRUE(m_manager.undoGroup()->stacks().isEmpty());
    m_manager.closeDocument(b);                                   // no document: nothing
    // The cast picks the overload that takes a document, since a bare nullptr would also fit the
    // one that takes a node.
    m_manager.closeDocument(static_cast<NaloDocument*>(nullptr));  // nothing
    EXPECT_EQ(m_manager.documents().size(), 2);

    // Closing every document forgets the current one at once, not only
    // when the project closes.
    m_manager.setCurrentNode(c);
    // Here c is current and a is merely open, so both kinds are closed in one call.
    m_manager.closeAllDocuments();
    EXPECT_EQ(m_manager.currentDocument(), nullptr);
    // New models are used because the earlier ones have lost their documents; only a2 and c2 can
    // then appear among the close events.
    a = openModel(QStringLiteral("a2"));
    c = openModel(QStringLiteral("c2"));

    m_manager.setCurrentNode(c);
    log.events.clear();
    m_manager.closeProject();
    // Documents close in the order they were opened, and the project is announced last, when no
    // document is left.
    EXPECT_EQ(log.events, (QStringList{"close:a2", "close:c2", "project:-"}));
    EXPECT_TRUE(m_manager.documents().isEmpty());
    EXPECT_EQ(m_manager.currentDocument(), nullptr);
}

// An import either adds the sub-project together with its document or leaves the project as it
// was.
TEST_F(ProjectManagerDocumentTest, ModelImportAddsNodeAndDocumentOrNothing)
{
    const QString good = m_dir.path() + QStringLiteral("/cube.ply");
    // The good file comes from the program's own exporter. Its 30 points differ from the 40 of the
    // fixture's models, so the count at the end shows that this file was read.
    ASSERT_EQ(nl::createModelIOer()->exportPointCloud(pmtest::makeCloud(30, true), good.toStdString(), 0), 0);
    const QString bad = m_dir.path() + QStringLiteral("/broken.ply");
    ASSERT_TRUE(nltest::writeAll(bad, "ply\nformat nonsense\n"));
    SignalLog log(m_manager);

    std::shared_ptr<nl::ProjectNode> node;
    EXPECT_FALSE(m_manager.loadModel(bad, node, nullptr));
    // After a failed import the output node stays empty, so the caller can test it as well as the
    // return value.
    EXPECT_FALSE(node);
    EXPECT_TRUE(log.events.isEmpty());
    EXPECT_EQ(m_manager.subProjectCount(), 0);

    ASSERT_TRUE(m_manager.loadModel(good, node, nullptr));
    ASSERT_TRUE(node);
    EXPECT_EQ(node->name(), "cube");
    // The node is announced before its document, so a listener already knows the node when the
    // open event arrives. Its name is the file name without the extension.
    EXPECT_EQ(log.events, (QStringList{"add:cube", "open:cube"}));
    NaloDocument* document = m_manager.findDocument(node);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->pointCount(), 30);
}

// A real scan sub-project: its document brings a third, frame undo stack.
TEST(ProjectManagerScanDocumentTest, ScanDocumentAddsItsFrameStack)
{
    // Declared first so that it is destroyed last, after the manager that works on the files
    // inside it.
    nltest::TempDir dir;
    scanfixture::ScanProject fixture;
    std::string why;
    ASSERT_TRUE(scanfixture::makeScanProject(dir.pathStd() + "/project", fixture, why)) << why;
    // The fixture lets go of its own project and sub-project first, so the manager opens the
    // project from its root file.
    fixture.project.reset();
    fixture.sub.reset();

    NaloProjectManager manager;
    ASSERT_TRUE(manager.openProject(QString::fromStdString(fixture.rootFile)));
    ASSERT_EQ(manager.nodeList().size(), 1);
    const std::shared_ptr<nl::ProjectNode> node = manager.nodeList().first();
    ASSERT_TRUE(manager.openDocument(node, nullptr));
    // The cast gives null both when there is no document and when it is of another kind, so the
    // one check below covers both.
    auto* document = dynamic_cast<ScanDocument*>(manager.findDocument(node));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->thread(), qApp->thread());

    manager.setCurrentNode(node);
    EXPECT_EQ(manager.undoGroup()->stacks(),
              (QList<QUndoStack*>{document->pointCloudUndoStack(), document->meshUndoStack(),
                                  document->frameUndoStack()}));
    // A frame change activates the third stack, which the model documents above do not have.
    manager.slotDocumentDataChanged(ModelData::Frames);
    EXPECT_EQ(manager.undoGroup()->activeStack(), document->frameUndoStack());
    manager.closeProject();
}

} // namespace
