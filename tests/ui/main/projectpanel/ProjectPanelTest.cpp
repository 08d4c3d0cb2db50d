#include "AlignmentPanel.h"
#include "AppContext.h"
#include "CameraManager.h"
#include "FrameStandIns.h"
#include "GlobalMarkerInfoTableView.h"
#include "ModelInfoModel.h"
#include "ModelInfoTableView.h"
#include "ModelSubProject.h"
#include "NlSkin.h"
#include "NaloDocument.h"
#include "NaloFrame.h"
#include "NaloProjectManager.h"
#include "NaloRenderer.h"
#include "PanelPropertyRules.h"
#include "PanelTestSupport.h"
#include "PointCloud.h"
#include "ProjectNode.h"
#include "ProjectPanel.h"
#include "ProjectPropertyId.h"
#include "ScanDocument.h"
#include "ScanProjectFixture.h"
#include "TestSupport.h"
#include "UiLanguage.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTableView>
#include <QTranslator>

#include <algorithm>
#include <functional>

TEST(ProjectPanelTest, TablesSignalsAndFlags)
{
    QWidget frame;
    // The first argument is the work frame, and it is null here, so what this test checks has to
    // hold for a panel that has no frame to talk to.
    ProjectPanel panel(nullptr, &frame);
    ASSERT_NE(panel.modelInfoTableView(), nullptr);
    ASSERT_NE(panel.frameInfoTableView(), nullptr);
    ASSERT_NE(panel.globalMarkerInfoTableView(), nullptr);
    EXPECT_EQ(panel.modelInfoTableView()->model(), panel.modelInfoModel());
    // The parent makes the panel the owner of the model under Qt's rules, so the model goes when
    // the panel does.
    EXPECT_EQ(panel.modelInfoModel()->parent(), &panel);
    EXPECT_EQ(panel.currentPage(), ProjectPanel::ModelPage);
    // Leaving for the start page empties the model list.
    panel.enter(NaloFrame::WORK_MODE_NONE);
    EXPECT_EQ(panel.modelInfoTableView()->rowCount(), 0);
    EXPECT_FALSE(panel.isFramePlaying());
    EXPECT_TRUE(panel.isScanIdle());

    panel.setBatchFlag(true);
    panel.clearBatchFlag();
    EXPECT_FALSE(panel.batchFlag());

    // Connections by name are resolved at run time, so a renamed signal would still compile. The
    // lookup uses the normalized signature and gives -1 when the panel lacks it.
    for (const char* s : {"sigEnterFrameMode()", "sigExitFrameMode()", "sigEnterSingleFrameEdit()",
                          "sigEnterOriginEdit()", "sigExitFrameEdit()", "sigRedoActFinsh()", "sigDeleteFinsh()",
                          "sigNewFrameworkMarker()", "sigGoOnScan(std::shared_ptr<nl::ProjectNode>)"}) {
        EXPECT_GE(panel.metaObject()->indexOfSignal(QMetaObject::normalizedSignature(s)), 0) << s;
    }
    for (const char* s : {"slotPreviousFrameTriggered()", "slotNextFrameTriggered()"}) {
        EXPECT_GE(panel.metaObject()->indexOfSlot(s), 0) << s;
    }
    // The main window connects the table's delete request by name.
    QObject receiver;
    // Every QObject has deleteLater, and a slot may take fewer arguments than the signal, so it
    // serves as a target. The connection itself is the check; the signal must not fire here,
    // because the receiver lives on the stack.
    EXPECT_TRUE(QObject::connect(panel.modelInfoTableView(), SIGNAL(sigDeleteAct(QString, std::shared_ptr<void>)),
                                 &receiver, SLOT(deleteLater())));
    EXPECT_TRUE(QObject::connect(panel.globalMarkerInfoTableView(),
                                 SIGNAL(sigUseFrameworkScanTriggered(QString, std::shared_ptr<void>)), &receiver,
                                 SLOT(deleteLater())));

    // The table mode is announced only when it changes.
    QSignalSpy modes(panel.modelInfoTableView(), &ModelInfoTableView::sigModelTableModeChanged);
    // The spy is attached just before this, so mode changes made while the panel was built or
    // entered are not counted.
    panel.modelInfoTableView()->setTableMode(nlPrj::BatchProcessingMode);
    panel.modelInfoTableView()->setTableMode(nlPrj::BatchProcessingMode);
    EXPECT_EQ(modes.count(), 1);
    EXPECT_EQ(panel.modelInfoTableView()->modelTableMode(), nlPrj::BatchProcessingMode);
}

TEST(ProjectPanelTest, TextsInBothLanguages)
{
    QWidget frame;
    ProjectPanel project(nullptr, &frame);
    AlignmentPanel align(&frame);
    // Without the variable this is empty and no pictures are written; the text checks run either
    // way.
    const QString shots = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
    // The same two panels go through both languages, so texts set once at construction and not
    // renewed on a language change fail in the second round.
    for (bool english : {false, true}) {
        ASSERT_TRUE(nltest::useEnglish(english));
        // The widgets learn of a new language through a posted event, and no event loop runs here.
        // Without this delivery the labels would still hold the former texts when they are read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        for (QWidget* panel : {static_cast<QWidget*>(&project), static_cast<QWidget*>(&align)}) {
            panel->resize(320, 480);
            // Every text; the property values hold the node's data, not
            // texts, and icon buttons have none.
            QSet<QLabel*> values;
            for (int row = panelprops::kFirstRow; row <= panelprops::kLastRow; ++row) {
                values << project.propertyValueLabel(static_cast<panelprops::Row>(row));
            }
            for (QLabel* l : panel->findChildren<QLabel*>()) {
                // What shows of a rich text (an empty link shows nothing).
                const QString shown = QString(l->text()).remove(QRegularExpression(QStringLiteral("<[^>]*>")));
                if (!shown.isEmpty() && !values.contains(l)) {
                    // Works in both directions: a Chinese round needs Chinese characters in each
                    // text and an English round forbids them. A label with digits or Latin letters
                    // alone would therefore fail in the Chinese round.
                    EXPECT_EQ(nltest::hasHan(shown), !english) << l->text().toStdString();
                }
            }
            for (QPushButton* b : panel->findChildren<QPushButton*>()) {
                if (!b->text().isEmpty()) {
                    EXPECT_EQ(nltest::hasHan(b->text()), !english) << b->text().toStdString();
                }
            }
            if (!shots.isEmpty()) {
                const QString name = QString("%1_%2.png").arg(panel == &project ? "projectpanel" : "alignmentpanel",
                                                              english ? "en" : "zh");
                panel->grab().save(QDir(shots).filePath(name));
            }
        }
    }
    // The language belongs to the whole process, so it goes back to Chinese for the tests that
    // follow.
    nltest::useEnglish(false);
}

namespace {

using frametest::FakeFrameHost;
using frametest::FrameView;
using paneltest::FakeMainWindow;
using NodePtr = std::shared_ptr<nl::ProjectNode>;

// Point 8 lies at (4.0, 0.25, 0.25), from 8 x 0.5, 8 % 7 = 1 and 8 % 3 = 2. As x grows with the
// index, no two points coincide.
std::shared_ptr<DIZ::PointCloud> cloudOf(int points)
{
    auto cloud = std::make_shared<DIZ::PointCloud>();
    cloud->Resize(points);
    for (int i = 0; i < points; ++i) {
        cloud->SetPointCoord(i, DIZ::Vector3(i * 0.5, (i % 7) * 0.25, (i % 3) * 0.125));
    }
    return cloud;
}

// A project of three models saved to disk and opened again, so that no
// model document is open; the panel over a work frame with stand-in views
// and a stand-in main window.
class ProjectPanelFlow : public ::testing::Test
{
protected:
    // Several tests call this again after TearDown to start a case afresh, so it may not rely on
    // members still having their initial values.
    void SetUp() override
    {
        // The views of an earlier round belonged to a frame that is gone by now; their pointers
        // must not be reached through m_views[0].
        m_views.clear();
        // The counter gives every round its own folder, proj0, then proj1, so a rerun does not
        // meet the project saved before. openScanCopy draws on the same counter.
        const QString folder = m_dir.path() + QStringLiteral("/proj%1").arg(m_round++);
        ASSERT_TRUE(m_manager.newProject(folder, QStringLiteral("proj")));
        for (const char* name : {"A", "B", "C"}) {
            ASSERT_TRUE(m_manager.createModelSubProject(QString::fromLatin1(name), cloudOf(30)));
        }
        ASSERT_EQ(m_manager.saveProject(), NaloProjectManager::SaveOk);
        // Taken while the project is open; the same file is opened again at the end.
        const QString file = m_manager.projectFilePath();
        m_manager.closeProject();

        // The managers are registered before the frame and the panel are built, so both can look
        // them up from their constructors on.
        appctx::Managers managers;
        managers.workProjects = &m_manager;
        managers.projectMode = [] { return 1; };
        appctx::setManagers(managers);
        m_host.manager = &m_manager;
        NaloFrameServices services;
        services.host = &m_host;
        // Records the views in the order the frame asks for them, so m_views[0] is the first one.
        // The vector only observes; ownership lies with the parent passed in.
        services.makeContainer = [this](bool, QWidget* parent) {
            auto* view = new FrameView(parent);
            m_views.push_back(view);
            return view;
        };
        m_frame = std::make_unique<NaloFrame>(nullptr, services);
        // Its constructor registers it as the main window, which has to happen before the panel
        // connects to the window's signals.
        m_window = std::make_unique<FakeMainWindow>();
        m_panel = std::make_unique<ProjectPanel>(m_frame.get());
        // Opened once the panel exists, so the panel has to take in a project that arrives later
        // and not one it finds at construction.
        ASSERT_TRUE(m_manager.openProject(file));
        ASSERT_EQ(m_manager.nodeList().size(), 3);
    }
    // Takes things down against the order of construction: the panel goes before the window and
    // the frame it is connected to, and the managers stay registered until the project is closed.
    void TearDown() override
    {
        m_panel.reset();
        m_window.reset();
        m_frame.reset();
        m_manager.closeProject();
        appctx::clearManagers();
        // No event loop runs between the rounds, so objects handed to deleteLater would live on
        // into the next one without this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    ModelInfoTableView* table() const { return m_panel->modelInfoTableView(); }
    // Compares by the node's current name, so after a rename a node is found under its new name
    // alone; null when no name matches.
    NodePtr node(const char* name) const
    {
        for (const NodePtr& n : m_manager.nodeList()) {
            if (n->name() == name) {
                return n;
            }
        }
        return nullptr;
    }
    // Sorted, so tests can check which models are listed without fixing the table's order. A row
    // without a model counts as an empty name.
    QStringList rowNames() const
    {
        QStringList names;
        for (int row = 0; row < table()->rowCount(); ++row) {
            const NodePtr n = table()->nodeOfRow(row);
            names << (n ? QString::fromStdString(n->name()) : QString());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // The name of a row's model, "" without one.
    std::string rowName(int row) const
    {
        const NodePtr n = table()->nodeOfRow(row);
        return n ? n->name() : std::string();
    }
    std::string currentRowName() const { return rowName(table()->currentIndex().row()); }
    // The model the main view shows, "" for none.
    std::string shownName()
    {
        // Each step may be missing, the renderer, its document or the document's node, and a gap
        // at any of them reads as nothing shown.
        NaloRenderer* renderer = m_frame->currentRenderer();
        NaloDocument* document = renderer != nullptr ? renderer->document() : nullptr;
        return document != nullptr && document->projectNode() ? document->projectNode()->name() : std::string();
    }
    int openDocuments() const { return m_manager.documents().size(); }

    // The property rows whose value shows, top down.
    std::vector<panelprops::Row> shownRows() const
    {
        std::vector<panelprops::Row> rows;
        for (int r = panelprops::kFirstRow; r <= panelprops::kLastRow; ++r) {
            // isHidden reads the label's own state. isVisible would be false for each label,
            // because the tests do not put the panel on screen.
            if (!m_panel->propertyValueLabel(static_cast<panelprops::Row>(r))->isHidden()) {
                rows.push_back(static_cast<panelprops::Row>(r));
            }
        }
        return rows;
    }
    QString value(panelprops::Row row) const { return m_panel->propertyValueLabel(row)->text(); }
    QString caption(panelprops::Row row) const { return m_panel->propertyCaptionLabel(row)->text(); }
    bool linesShown() const
    {
        // One line showing is enough for true, so a test that expects false demands that both are
        // hidden.
        return !m_panel->scanSceneLabel()->isHidden() || !m_panel->scanModeLabel()->isHidden();
    }
    // Opens a copy of the real scan (fused, meshed and textured) in place
    // of the three models; its node.
    NodePtr openScanCopy()
    {
        m_manager.closeProject();
        scanfixture::ScanProject scan;
        std::string why;
        const std::string folder = m_dir.pathStd() + "/scan" + std::to_string(m_round++);
        // ADD_FAILURE with a null return is used because the ASSERT macros return without a value
        // and do not compile in a function that returns a node. Callers check the result.
        if (!scanfixture::makeScanProject(folder, scan, why)) {
            ADD_FAILURE() << why;
            return nullptr;
        }
        m_scanRootFile = QString::fromStdString(scan.rootFile);
        // Replaces the struct, which lets go of whatever it held of the copy before the manager
        // opens the same files. The root file's path has been kept above.
        scan = scanfixture::ScanProject();
        if (!m_manager.openProject(m_scanRootFile)) {
            ADD_FAILURE() << "cannot open the scan copy";
            return nullptr;
        }
        m_frame->setWorkMode(NaloFrame::WORK_MODE_EDIT);
        return node(scanfixture::kSubProjectName);
    }
    // The node's row chosen (its model opened and drawn), then the main
    // view switched to type.
    void showAs(const NodePtr& n, ModelDataType type)
    {
        // Selecting the row that is already current would change nothing, so for that row the call
        // goes straight to the load below.
        if (table()->rowOfNode(n) != table()->currentIndex().row()) {
            table()->selectRow(table()->rowOfNode(n));
        }
        NaloRenderer* renderer = m_frame->currentRenderer();
        ASSERT_NE(renderer, nullptr);
        // Guards the load: the main view must hold the document of this node, or the rows read
        // later would describe another model. A failed assertion ends this helper only, not the
        // test that called it.
        ASSERT_EQ(renderer->document()->projectNode(), n);
        renderer->load(type, true, false);
    }
    // Collects, from now on, the models the main window relays.
    void collectRelayedModels()
    {
        m_relayed.clear();
        // The connection ends with the window. A test that reruns SetUp gets a new window and has
        // to call this again, and two calls for one window would record each model twice.
        QObject::connect(m_window.get(), &FakeMainWindow::sigModelChanged, m_window.get(),
                         [this](NodePtr n) { m_relayed.push_back(n); });
    }

    nltest::TempDir m_dir;
    int m_round = 0;
    NaloProjectManager m_manager;
    FakeFrameHost m_host;
    std::vector<FrameView*> m_views;
    std::unique_ptr<NaloFrame> m_frame;
    std::unique_ptr<FakeMainWindow> m_window;
    std::unique_ptr<ProjectPanel> m_panel;
    std::vector<NodePtr> m_relayed;
    QString m_scanRootFile;
};

TEST_F(ProjectPanelFlow, EnteringEditModeListsTheModelsAndShowsTheOpenDocumentsRow)
{
    const QStringList all = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    struct Case
    {
        const char* what;
        std::function<void()> before;
        const char* expected; // current row and shown model; "" picks row 0
    };
    // The steps run after the fresh SetUp below, so they use the project, frame and panel of their
    // own case. The last one empties the rows first, so that entering edit mode has to fill them
    // again.
    const Case cases[] = {
        {"no open document: the first row", [] {}, ""},
        {"the open document's row",
         [this] {
             ASSERT_TRUE(m_manager.loadDocument(node("B")));
             m_manager.setCurrentNode(node("B"));
         },
         "B"},
        {"rows emptied on the start page come back",
         [this] {
             m_frame->setWorkMode(NaloFrame::WORK_MODE_EDIT);
             m_frame->setWorkMode(NaloFrame::WORK_MODE_NONE);
             ASSERT_EQ(table()->rowCount(), 0);
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the round gtest or the previous case set up. The SetUp after it is matched by the
        // next TearDown, gtest's own after the last case.
        TearDown();
        SetUp();
        c.before();
        m_frame->setWorkMode(NaloFrame::WORK_MODE_EDIT);
        EXPECT_EQ(rowNames(), all);
        // The table's order is not fixed by the test, so the name of row 0 is read once the edit
        // mode has filled the rows.
        const std::string expected = *c.expected ? c.expected : rowName(0);
        EXPECT_EQ(currentRowName(), expected);
        // Qt keeps the current index and the selection apart, so a row can be current without
        // being selected; both are required.
        EXPECT_TRUE(table()->selectionModel()->isRowSelected(table()->currentIndex().row(), QModelIndex()));
        EXPECT_EQ(shownName(), expected);
        ASSERT_NE(m_manager.currentDocument(), nullptr);
        EXPECT_EQ(m_manager.currentDocument()->projectNode()->name(), expected);
    }
}

// Edit mode is not entered, so no document is open before the choice and the count of open
// documents shows the effect of the chosen row alone.
TEST_F(ProjectPanelFlow, AChosenRowOpensAndShowsItsModelUnlessAScanRuns)
{
    struct Case
    {
        const char* what;
        std::function<void()> scanState;
        bool opened;
    };
    // The third case starts like the second, with a scan running, and loses the scanner. It
    // expects a model to open, so the disconnect has to end the scanning state without another
    // signal from the window.
    const Case cases[] = {
        {"idle", [this] { emit m_window->sigScanNoneStateChanged(true); }, true},
        {"scanning", [this] { emit m_window->sigScanNoneStateChanged(false); }, false},
        {"scanner gone during a scan",
         [this] {
             emit m_window->sigScanNoneStateChanged(false);
             m_panel->slotScannerDisConnected(QString(), QStringLiteral("S1"), ConnectModeUsb, QString(),
                                                QString());
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        c.scanState();
        collectRelayedModels();
        const NodePtr chosen = node("C");
        table()->selectRow(table()->rowOfNode(chosen));
        // The lighting control goes off for every choice.
        EXPECT_EQ(m_window->lightingCalls, QList<bool>{false});
        EXPECT_FALSE(m_window->action(IRendererHost::kLighting)->isChecked());
        EXPECT_EQ(m_manager.findDocument(chosen) != nullptr, c.opened);
        EXPECT_EQ(openDocuments(), c.opened ? 1 : 0);
        EXPECT_EQ(shownName(), c.opened ? "C" : "");
        // Asserted before the element below is read: during a scan nothing is relayed and the list
        // is empty.
        ASSERT_EQ(m_relayed.size(), c.opened ? 1u : 0u);
        if (c.opened) {
            EXPECT_EQ(m_relayed[0], chosen);
            // Asks for at least one draw, as opening a model may draw it more than once.
            EXPECT_GE(m_views[0]->count("drawModel"), 1);
        }
    }
}

TEST_F(ProjectPanelFlow, SelectionRequestsMakeTheNodesRowCurrent)
{
    m_frame->setWorkMode(NaloFrame::WORK_MODE_EDIT);
    // Attached after edit mode has made its own choice, so that one is not counted.
    QSignalSpy chosen(table(), &ModelInfoTableView::sigChooseChange);
    struct Case
    {
        const char* what;
        std::function<void()> request;
        int current;
        bool announced; // sigChooseChange, and the row's model drawn
    };
    // The cases build on each other: the current row goes 1, 0, 2 and then stays 2. The last one
    // passes row 0's node on purpose, since reacting to it would move the current row.
    const Case cases[] = {
        {"the main window names a node",
         [this] { emit m_window->sigSelectProjNode(table()->nodeOfRow(1)); }, 1, true},
        {"the main window names none: the first row",
         [this] { emit m_window->sigSelectProjNode(nullptr); }, 0, true},
        {"a finished scan's node",
         [this] { m_frame->chooseScanSubProject(1, table()->nodeOfRow(2)); }, 2, true},
        {"the current node again is shown again",
         [this] { m_frame->chooseScanSubProject(1, table()->nodeOfRow(2)); }, 2, true},
        {"no node: the current row again",
         [this] { m_frame->chooseScanSubProject(1, nullptr); }, 2, true},
        {"a node of the marker library leaves the model list",
         [this] { m_frame->chooseScanSubProject(2, table()->nodeOfRow(0)); }, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chosen.clear();
        // An empty main view makes sure that a model shown afterwards comes from this request. The
        // recorded calls are cleared after it, so the clearing itself does not count.
        m_frame->clearMainView();
        m_views[0]->clearCalls();
        c.request();
        EXPECT_EQ(table()->currentIndex().row(), c.current);
        EXPECT_EQ(chosen.size(), c.announced ? 1 : 0);
        // Ties the announcement to the drawing: a request that emits sigChooseChange also draws,
        // even for a row that was current already, and a quiet one draws nothing.
        EXPECT_EQ(m_views[0]->count("drawModel") > 0, c.announced);
        if (c.announced) {
            EXPECT_EQ(shownName(), rowName(c.current));
        }
    }
}

TEST_F(ProjectPanelFlow, ARowWithoutModelOpensNothing)
{
    // Before any project arrives the table holds one row without a model.
    m_manager.closeProject();
    // Built while no project is open. The new panel exists before the assignment deletes the old
    // one, so for a moment both are there.
    m_panel = std::make_unique<ProjectPanel>(m_frame.get());
    ASSERT_EQ(table()->rowCount(), 1);
    collectRelayedModels();
    table()->selectRow(0);
    // The choice is still relayed, with a null node, so a receiver of sigModelChanged has to
    // accept null.
    ASSERT_EQ(m_relayed.size(), 1u);
    EXPECT_EQ(m_relayed[0], nullptr);
    EXPECT_EQ(openDocuments(), 0);
}

// ---- work modes, table modes and batch mode

TEST_F(ProjectPanelFlow, EachWorkModeSetsTheTableModeAndTheBatchFlagOutlivesTheAlignMode)
{
    // Set before edit mode is entered, because the batch button is enabled only for certain
    // actions, 700 among them, and click() does nothing on a disabled button.
    m_window->currentAction = 700;
    m_frame->setWorkMode(NaloFrame::WORK_MODE_EDIT);
    QSignalSpy entered(m_window.get(), &FakeMainWindow::sigEnterBatchProcess);
    m_panel->findChild<QPushButton*>(QStringLiteral("BatchButton"))->click();
    EXPECT_EQ(entered.size(), 1);
    // Asserted because the cases below rely on the flag being set before the align mode is
    // entered.
    ASSERT_TRUE(m_panel->batchFlag());
    struct Case
    {
        const char* what;
        std::function<void()> enter;
        int rows;
        nlPrj::ModelTableMode table;
        bool properties; // the property title and area
    };
    // One continuous run: each case starts from the state the one before left. In the align modes
    // the table mode follows the align view while the flag stays set, which is why edit mode
    // returns to batch mode without another click.
    const Case cases[] = {
        {"align by markers",
         [this] {
             // The align view is chosen before the panel enters, since entering is the moment at
             // which the table mode is derived from it.
             m_frame->setAlignViewMode(NaloFrame::Align_MODE_MARKER);
             m_panel->enter(NaloFrame::WORK_MODE_ALIGNMENT);
         },
         3, nlPrj::MarkerAlignMode, false},
        {"align by features",
         [this] {
             m_frame->setAlignViewMode(NaloFrame::Align_MODE_FEATURE);
             m_panel->enter(NaloFrame::WORK_MODE_ALIGNMENT);
         },
         3, nlPrj::FeatureAlignMode, false},
        {"edit again: batch mode again", [this] { m_panel->enter(NaloFrame::WORK_MODE_EDIT); }, 3,
         nlPrj::BatchProcessingMode, true},
        {"scan", [this] { m_panel->enter(NaloFrame::WORK_MODE_SCAN); }, 3, nlPrj::BatchProcessingMode, true},
        {"start page: no rows, no properties",
         [this] { m_panel->enter(NaloFrame::WORK_MODE_NONE); }, 0, nlPrj::BatchProcessingMode, true},
        {"edit lists the rows again", [this] { m_panel->enter(NaloFrame::WORK_MODE_EDIT); }, 3,
         nlPrj::BatchProcessingMode, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.enter();
        EXPECT_EQ(table()->rowCount(), c.rows);
        EXPECT_EQ(table()->modelTableMode(), c.table);
        EXPECT_TRUE(m_panel->batchFlag());
        // On the start page the area itself is not hidden; it is the rows in it that go, which the
        // check below covers.
        EXPECT_EQ(!m_panel->propertyWidget()->isHidden(), c.properties);
        if (c.rows > 0) {
            EXPECT_TRUE(table()->selectionModel()->hasSelection());
        } else {
            EXPECT_TRUE(shownRows().empty());
        }
    }

    // The quit-batch button only asks the main window; its signal coming
    // back ends batch mode.
    QSignalSpy quit(m_window.get(), &FakeMainWindow::sigExitBatchProcess);
    // The click emits the window's sigExitBatchProcess, and the panel's slot on that signal then
    // sets the normal mode and clears the flag. Both have happened when click() returns.
    m_panel->findChild<QPushButton*>(QStringLiteral("QuitBatchButton"))->click();
    EXPECT_EQ(quit.size(), 1);
    EXPECT_EQ(table()->modelTableMode(), nlPrj::NormalMode);
    EXPECT_FALSE(m_panel->batchFlag());
    // Leaving batch mode is refused outside it.
    m_panel->enter(NaloFrame::WORK_MODE_ALIGNMENT);
    // The table is in an align mode now, so the signal must not push it into the normal mode.
    emit m_window->sigExitBatchProcess();
    EXPECT_NE(table()->modelTableMode(), nlPrj::NormalMode);
}

TEST_F(ProjectPanelFlow, TheBatchButtonFollowsTheMainWindowsEditAction)
{
    auto* batch = m_panel->findChild<QPushButton*>(QStringLiteral("BatchButton"));
    auto* quit = m_panel->findChild<QPushButton*>(QStringLiteral("QuitBatchButton"));
    ASSERT_NE(batch, nullptr);
    m_frame->setWorkMode(NaloFrame::WORK_MODE_EDIT);
    const QList<QKeySequence> deleteKeys = {QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)};
    EXPECT_EQ(m_window->action(FakeMainWindow::kDelete)->shortcuts(), deleteKeys);
    // Action 720 is the one that also switches the page; the others stay on page 0. The enabled
    // column agrees with the ids isBatchCapableAction accepts, and -1 stands for no current
    // action.
    const struct
    {
        int action;
        bool enabled;
        int page;
    } cases[] = {{700, true, 0}, {701, true, 0}, {702, false, 0}, {706, true, 0}, {711, false, 0},
                 {712, true, 0}, {714, false, 0}, {720, false, 2}, {-1, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        // In batch mode when it is offered: another action leaves it.
        m_window->currentAction = 700;
        // Setting the mode brings the button up to date with the current action, so it can be
        // clicked again although the case before may have left it disabled.
        m_panel->setTableMode(nlPrj::NormalMode);
        batch->click();
        ASSERT_EQ(table()->modelTableMode(), nlPrj::BatchProcessingMode);
        // The current action is changed before the signal goes out, so the id in the signal and
        // the one the panel can ask the window for agree.
        m_window->currentAction = c.action;
        emit m_window->sigActionChanged(c.action);
        EXPECT_EQ(m_panel->currentPage(), c.page);
        EXPECT_EQ(table()->modelTableMode(), c.enabled ? nlPrj::BatchProcessingMode : nlPrj::NormalMode);
        EXPECT_EQ(m_panel->batchFlag(), c.enabled);
        EXPECT_EQ(quit->isHidden(), !c.enabled);
        // The normal mode offers batch processing for the action.
        m_panel->slotExitBatchProcess();
        // Back in the normal mode the button is shown for each action, and its enabled state alone
        // tells whether batch mode is offered.
        EXPECT_FALSE(batch->isHidden());
        EXPECT_EQ(batch->isEnabled(), c.enabled);
        // The same fact is kept as a dynamic property, so both have to be changed together.
        EXPECT_EQ(batch->property("isEnable").toBool(), c.enabled);
        // Action 720 left the panel on page 2; the next case expects to start from the model list.
        m_panel->showModelListPage();
    }
}

TEST_F(ProjectPanelFlow, TheDeselectButtonShowsForAlignmentChecksOnly)
{
    auto* deselect = m_panel->findChild<QPushButton*>(QStringLiteral("AlignSelectedBtn"));
    ASSERT_NE(deselect, nullptr);
    // Two conditions have to hold together: an align mode and a state other than unchecked. The
    // last three rows break one of them each.
    const struct
    {
        nlPrj::ModelTableMode mode;
        Qt::CheckState state;
        bool shown;
    } cases[] = {
        {nlPrj::FeatureAlignMode, Qt::PartiallyChecked, true}, {nlPrj::MarkerAlignMode, Qt::Checked, true},
        {nlPrj::FeatureAlignMode, Qt::Unchecked, false},       {nlPrj::NormalMode, Qt::Checked, false},
        {nlPrj::BatchProcessingMode, Qt::PartiallyChecked, false},
    };
    for (const auto& c : cases) {
        // Puts both values into one number for the trace: a mode of 3 with a state of 2 prints 32.
        SCOPED_TRACE(static_cast<int>(c.mode) * 10 + c.state);
        m_panel->setTableMode(c.mode);
        // The table's signal is emitted by hand, so no rows have to be checked to reach a given
        // state.
        emit table()->sigAlignAllItemCheckStateChange(c.state);
        EXPECT_EQ(!deselect->isHidden(), c.shown);
        // The state is stored as a text on the button even where the button stays hidden.
        EXPECT_EQ(deselect->property("checkedState").toString(), QString::number(c.state));
    }
    m_panel->setTableMode(nlPrj::FeatureAlignMode);
    emit table()->sigAlignAllItemCheckStateChange(Qt::Checked);
    // The click both hides the button and puts its stored state back to "0", which is
    // Qt::Unchecked.
    deselect->click();
    EXPECT_TRUE(deselect->isHidden());
    EXPECT_EQ(deselect->property("checkedState").toString(), QStringLiteral("0"));
}

// The deselect button and the frame list's way back are drawn in the dark
// look like the panel's other buttons, not as light system buttons.
TEST_F(ProjectPanelFlow, TheDeselectAndBackButtonsHaveTheDarkLook)
{
    // The style sheet belongs to the application that the other tests share, so it is kept here
    // and put back at the end.
    const QString previousSheet = qApp->styleSheet();
    NlSkin::apply(*qApp);
    const QString shots = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
    for (const char* name : {"AlignSelectedBtn", "QuitFrameListBtn"}) {
        ASSERT_NE(m_panel->findChild<QPushButton*>(QLatin1String(name)), nullptr) << name;
        // The look is the style sheet's, by object name: a button of that
        // name on the panel's ground.
        QPushButton button(QStringLiteral("取消选择 scan 1"));
        button.setObjectName(QLatin1String(name));
        // Applies the style sheet before the size is taken; without it sizeHint could miss the
        // padding and font the sheet sets.
        button.ensurePolished();
        button.resize(button.sizeHint());
        QImage picture(button.size(), QImage::Format_ARGB32);
        picture.fill(QColor(0x3D, 0x3D, 0x3D));
        // With DrawChildren alone the widget's window background is left out, so what the button
        // does not paint keeps the grey filled in before.
        button.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        ASSERT_FALSE(picture.isNull()) << name;
        // Off the text: a pixel inside the button's area, near its left end.
        const QColor ground = picture.pixelColor(3, button.height() / 2);
        // The fill has a lightness of 61, so a dark or see-through button passes and a light one
        // fails.
        EXPECT_LT(ground.lightness(), 120) << name << " " << ground.name().toStdString();
        if (!shots.isEmpty()) {
            picture.save(QDir(shots).filePath(QStringLiteral("projectpanel_%1.png").arg(QLatin1String(name))));
        }
    }
    qApp->setStyleSheet(previousSheet);
}

// The requests of the model table, the main window and its home page reach
// the panel's slots (a connection that exists can be undone).
TEST_F(ProjectPanelFlow, RequestsOfTheTableAndTheMainWindowReachThePanel)
{
    // Held as plain QObject pointers, so one table can mix the window, the panel, the model table
    // and an action as senders and receivers.
    const QObject* window = m_window.get();
    const QObject* panel = m_panel.get();
    const struct
    {
        const QObject* sender;
        const char* signal;
        const QObject* receiver;
        const char* slot;
    } rows[] = {
        {window, SIGNAL(sigContinueScan()), panel, SLOT(slotContinueScan())},
        {window, SIGNAL(sigCancelContinueScan()), panel, SLOT(slotCancelContinueScan())},
        {window, SIGNAL(sigDeleteModel(QString, std::shared_ptr<void>)), panel,
         SLOT(slotDeleteAct(QString, std::shared_ptr<void>))},
        {window, SIGNAL(sigDeleteModels(QList<std::shared_ptr<nl::ProjectNode>>)), panel,
         SLOT(slotDeleteModels(QList<std::shared_ptr<nl::ProjectNode>>))},
        {window, SIGNAL(sigExitBatchProcess()), panel, SLOT(slotExitBatchProcess())},
        {window, SIGNAL(sigActionChanged(int)), panel, SLOT(slotEditPanelActionChanged(int))},
        {table(), SIGNAL(sigExportAll(QString, std::shared_ptr<void>)), panel,
         SLOT(slotExportAll(QString, std::shared_ptr<void>))},
        {table(), SIGNAL(sigExportPointClound(QString, std::shared_ptr<void>)), panel,
         SLOT(slotExportPointClound(QString, std::shared_ptr<void>))},
        {table(), SIGNAL(sigExportMesh(QString, std::shared_ptr<void>)), panel,
         SLOT(slotExportMesh(QString, std::shared_ptr<void>))},
        {table(), SIGNAL(sigExportTexture(QString, std::shared_ptr<void>)), panel,
         SLOT(slotExportTexture(QString, std::shared_ptr<void>))},
        {table(), SIGNAL(sigRedoAct(QString, std::shared_ptr<void>)), panel,
         SLOT(slotRedoAct(QString, std::shared_ptr<void>))},
        {table(), SIGNAL(sigGoOnAct(QString, std::shared_ptr<void>)), panel,
         SLOT(slotGoOnAct(QString, std::shared_ptr<void>))},
        {table(), SIGNAL(sigDeleteAct(QString, std::shared_ptr<void>)), panel,
         SLOT(slotDeleteAct(QString, std::shared_ptr<void>))},
        {table(), SIGNAL(sigAlignAllItemCheckStateChange(Qt::CheckState)), panel,
         SLOT(setAlignCheckState(Qt::CheckState))},
        {m_window->action(FakeMainWindow::kHome), SIGNAL(triggered()), table(), SLOT(slotCloseGuideTip())},
    };
    for (const auto& row : rows) {
        // disconnect gives true only where such a connection existed. It also removes it, so
        // nothing after this loop may count on the panel reacting to these signals.
        EXPECT_TRUE(QObject::disconnect(row.sender, row.signal, row.receiver, row.slot)) << row.signal;
    }
}

// ---- property area

TEST_F(ProjectPanelFlow, TheRootAndAModelShowTheirRows)
{
    using namespace panelprops;
    m_frame->setWorkMode(NaloFrame::WORK_MODE_EDIT);
    const NodePtr model = node("B");
    showAs(model, ModelData::PointCloud);
    // The Source row is absent as long as the model has no source stored; it gets its text further
    // down.
    EXPECT_EQ(shownRows(), (std::vector<Row>{ModelName, RenderState, PointCount}));
    EXPECT_EQ(value(ModelName), QStringLiteral("B"));
    EXPECT_EQ(value(RenderState), QStringLiteral("点云"));
    // The cloud was made with 30 points, and the count survived saving and reopening.
    EXPECT_EQ(value(PointCount), QStringLiteral("30"));
    // An imported model's source.
    model->setProperty(nl::PropertyId::SourceType, "2");
    // The row is current already, so this loads the view again, and that makes the panel read the
    // property just set.
    showAs(model, ModelData::PointCloud);
    EXPECT_EQ(value(Source), QStringLiteral("导入模型"));
    EXPECT_FALSE(linesShown());
    EXPECT_EQ(m_panel->shownRenderState(), 1);

    // The project root: four rows, 4 x 28 + 16 high.
    m_panel->showNodeProperties(m_manager.project());
    // Calling the panel directly shows the root although the main view still holds model B.
    EXPECT_EQ(shownRows(), (std::vector<Row>{ProjectName, LastModified, PointCloudModelCount, MeshModelCount}));
    EXPECT_EQ(value(ProjectName), QStringLiteral("proj"));
    EXPECT_EQ(value(PointCloudModelCount), QStringLiteral("3"));
    EXPECT_EQ(m_panel->propertyWidget()->height(), 128);
    EXPECT_EQ(m_panel->propertyWidget()->minimumHeight(), 128);

    // A model name too wide for its label is elided; the tooltip keeps it.
    const QString longName = QString(60, QLatin1Char('W'));
    m_panel->setPropertyRow(ModelName, longName);
    // Compares with the full name, so a label wide enough for 60 letters would fail here and not
    // pass unnoticed.
    EXPECT_NE(value(ModelName), longName);
    // 0x2026 is the single ellipsis character that Qt puts where it cuts a text, not three dots.
    EXPECT_TRUE(value(ModelName).endsWith(QChar(0x2026)));
    EXPECT_EQ(m_panel->propertyValueLabel(ModelName)->toolTip(), longName);

    // No current document: the start of the edit mode hides every row.
    m_frame->clearMainView();
    // The main view was emptied first, so it no longer shows the document that is closed here.
    m_manager.closeDocument(model);
    m_panel->enter(NaloFrame::WORK_MODE_EDIT);
    m_panel->enter(NaloFrame::WORK_MODE_NONE);
    EXPECT_TRUE(shownRows().empty());
}

// A rename in the table shows in the property view of the model shown at
// once; the rename of another model leaves the view as it is.
TEST_F(ProjectPanelFlow, ARenameShowsInThePropertyView)
{
    using panelprops::ModelName;
    m_frame->setWorkMode(NaloFrame::WORK_MODE_EDIT);
    showAs(node("B"), ModelData::PointCloud);
    ASSERT_EQ(value(ModelName), QStringLiteral("B"));
    // The order matters: the third case looks up "Bridge", a name the first one gave. In the
    // second, C is renamed while B's node is shown, so the view keeps "Bridge".
    const struct
    {
        const char* row;
        const char* newName;
        const char* shown;
    } cases[] = {{"B", "Bridge", "Bridge"}, {"C", "Column", "Bridge"}, {"Bridge", "Beam", "Beam"}};
    for (const auto& c : cases) {
        const QModelIndex name = table()->model()->index(table()->rowOfNode(node(c.row)), modeltable::NameColumn);
        // Calls the slot that ends an edit with the new text, so no cell editor has to be opened.
        table()->slotItemEditerFinsih(name, QString::fromUtf8(c.newName));
        EXPECT_EQ(name.data().toString(), QString::fromUtf8(c.newName)) << c.row;
        EXPECT_EQ(value(ModelName), QString::fromUtf8(c.shown)) << c.row;
    }
}

TEST_F(ProjectPanelFlow, AScanShowsWhatTheViewShowsOfIt)
{
    using namespace panelprops;
    const NodePtr scan = openScanCopy();
    ASSERT_TRUE(scan);
    // A quality of 0 hides its row, so a value above it is stored to get the Quality row in the
    // mesh case.
    scan->setProperty(nl::PropertyId::MeshQuality, "3.5");
    const std::vector<Row> device = {ModelName, DeviceModel, DeviceSerial, RenderState};
    // Sorts by the enum's value, because shownRows walks the rows in that order. Source can
    // therefore be named last here wherever it stands in the panel.
    const auto plus = [&device](std::vector<Row> more) {
        std::vector<Row> rows = device;
        rows.insert(rows.end(), more.begin(), more.end());
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    const struct
    {
        ModelDataType type;
        std::vector<Row> rows;
        const char* state;
        bool lines;
    } cases[] = {
        {ModelData::PreviewCache, plus({FrameCount, Source}), "原始", true},
        {ModelData::PointCloud, plus({DotPitch, PointCount, Source}), "点云", true},
        {ModelData::TriMesh, plus({Quality, VertexCount, FaceCount, Source}), "网 格", true},
        {ModelData::TextureMesh, plus({Source}), "贴 图", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        showAs(scan, c.type);
        EXPECT_EQ(shownRows(), c.rows);
        EXPECT_EQ(value(RenderState), QString::fromUtf8(c.state));
        EXPECT_EQ(value(DeviceSerial), QString::fromLatin1(scanfixture::kSerial));
        EXPECT_EQ(linesShown(), c.lines);
        EXPECT_TRUE(m_panel->scanSceneLabel()->text().startsWith(QStringLiteral("扫描场景:   ")));
        // The render state kept by the panel has the same number as the data type that was loaded,
        // so the two enums have to stay in step.
        EXPECT_EQ(m_panel->shownRenderState(), static_cast<int>(c.type));
    }
    NaloDocument* document = m_manager.findDocument(scan);
    ASSERT_NE(document, nullptr);
    // The loop ended with the texture, and this confirms that state before the view is switched
    // back to the mesh.
    EXPECT_EQ(value(RenderState), QStringLiteral("贴 图"));
    showAs(scan, ModelData::TriMesh);
    // The expected numbers come from the open document and not from constants, so the check holds
    // for whatever mesh the scan copy contains.
    EXPECT_EQ(value(VertexCount), groupDigits(QString::number(document->vertexCount())));
    EXPECT_EQ(value(FaceCount), groupDigits(QString::number(document->triangleCount())));
    EXPECT_EQ(value(Quality), QStringLiteral("3.5"));
    showAs(scan, ModelData::PointCloud);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]+\\.[0-9]{2}$")).match(value(DotPitch)).hasMatch())
        << value(DotPitch).toStdString();

    // Settings outside the tables clear the lines instead of keeping the
    // ones shown before.
    for (const auto& stored : {std::make_pair(nl::PropertyId::ScanObject, "6"),
                               std::make_pair(nl::PropertyId::AccuracyType, "3"),
                               std::make_pair(nl::PropertyId::ScanMode, "4")}) {
        SCOPED_TRACE(stored.second);
        // The stored value is read before it is replaced and written back at the end of the round,
        // so each setting is tried alone and the next round starts with lines that show.
        std::string was;
        scan->getProperty(stored.first, was);
        // Shows the lines with good settings first, so that their absence later is a change. The
        // next call uses another data type, which makes the panel read the settings again.
        showAs(scan, ModelData::PointCloud);
        ASSERT_TRUE(linesShown());
        scan->setProperty(stored.first, stored.second);
        showAs(scan, ModelData::TriMesh);
        EXPECT_FALSE(linesShown());
        EXPECT_TRUE(m_panel->scanSceneLabel()->text().isEmpty());
        EXPECT_TRUE(m_panel->scanModeLabel()->text().isEmpty());
        scan->setProperty(stored.first, was);
    }
}

TEST_F(ProjectPanelFlow, AScanSavedWithoutItsFrameCountTakesTheCountOfItsDocument)
{
    using namespace panelprops;
    const NodePtr scan = openScanCopy();
    ASSERT_TRUE(scan);
    showAs(scan, ModelData::PointCloud);
    // The cast gives null both for a missing document and for one that is no scan, and the
    // assertion below covers the two.
    auto* document = qobject_cast<ScanDocument*>(m_manager.findDocument(scan));
    ASSERT_NE(document, nullptr);
    // Read before the stored count is overwritten, so the expected value cannot come from the "0".
    const int frames = document->frameCount();
    ASSERT_GT(frames, 0);
    // Stands for a scan that was saved without its count.
    scan->setProperty(nl::PropertyId::VfCount, "0");
    // The raw data is the view that has a FrameCount row, so showing it is what makes the panel
    // look for the count.
    showAs(scan, ModelData::PreviewCache);
    EXPECT_EQ(value(FrameCount), QString::number(frames));
    std::string stored;
    scan->getProperty(nl::PropertyId::VfCount, stored);
    // The count is written back to the node as well as shown, so the zero is gone from the project
    // too.
    EXPECT_EQ(stored, std::to_string(frames));
    // Kept in the project on disk.
    m_manager.closeProject();
    // A second manager reads the file from disk, so the value cannot come from the memory of the
    // first. The test itself calls no save.
    NaloProjectManager again;
    ASSERT_TRUE(again.openProject(m_scanRootFile));
    // Without this flag the test would pass if the scan were missing from the reopened project, as
    // the check inside the loop would not run.
    bool found = false;
    for (const NodePtr& n : again.nodeList()) {
        if (n->name() == scanfixture::kSubProjectName) {
            found = true;
            // Emptied first, since a read that fails and leaves the string alone would otherwise
            // pass with the count from before.
            stored.clear();
            n->getProperty(nl::PropertyId::VfCount, stored);
            EXPECT_EQ(stored, std::to_string(frames));
        }
    }
    EXPECT_TRUE(found);
    again.closeProject();
}

// Both languages: captions (the two keyed ones included), the lines, the
// help tip, and a language change that re-texts what shows without showing
// more. Screenshots of the root, a scan and a model when NALOSCAN_SHOT_DIR
// is set.
TEST_F(ProjectPanelFlow, PropertyTextsFollowTheLanguage)
{
    using namespace panelprops;
    QTranslator chinese;
    // The file is looked for beside the test program, in its lang folder, and the test stops here
    // when it is not found.
    ASSERT_TRUE(chinese.load(QCoreApplication::applicationDirPath() + QStringLiteral("/lang/NaloScan_zh_CN.qm")));
    // Takes the Chinese translator out before either switch, so repeated calls do not install it
    // twice, and adds it for Chinese alone. The posted events are delivered at the end so the
    // labels are up to date on return.
    const auto useLanguage = [&chinese](bool english) {
        QCoreApplication::removeTranslator(&chinese);
        ASSERT_TRUE(nltest::useEnglish(english));
        if (!english) {
            QCoreApplication::installTranslator(&chinese);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    };
    m_panel->resize(320, 900);
    const QString shots = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
    const auto shoot = [&](const char* what, bool english) {
        if (!shots.isEmpty()) {
            m_panel->grab().save(QDir(shots).filePath(
                QStringLiteral("projectpanel_%1_%2.png").arg(QLatin1String(what), english ? "en" : "zh")));
        }
    };

    // A model has no scan scene, before or after a language change.
    m_frame->setWorkMode(NaloFrame::WORK_MODE_EDIT);
    // Each round starts in the opposite language and shows the model there, so the texts checked
    // afterwards come from the change and not from showing the model.
    for (bool english : {false, true}) {
        useLanguage(!english);
        showAs(node("B"), ModelData::PointCloud);
        const std::vector<Row> rows = shownRows();
        useLanguage(english);
        // A language change writes the texts anew and must not bring back rows that were hidden
        // for this node.
        EXPECT_EQ(shownRows(), rows);
        EXPECT_FALSE(linesShown());
        EXPECT_EQ(value(RenderState), english ? QStringLiteral("Point Cloud") : QStringLiteral("点云"));
        shoot("model", english);
    }

    const NodePtr scan = openScanCopy();
    ASSERT_TRUE(scan);
    const struct
    {
        bool english;
        const char* modified;
        const char* frames;
        const char* scene;
        const char* link;
    } languages[] = {
        {false, "最后修改时间:", "累计帧数:", "扫描场景:   ", "查看使用手册&gt;"},
        {true, "Last modified:", "Accumulated frames:", "Scan Scene:   ", "View the manual &gt;"},
    };
    for (const auto& l : languages) {
        SCOPED_TRACE(l.english ? "English" : "Chinese");
        useLanguage(l.english);
        EXPECT_EQ(caption(LastModified), QString::fromUtf8(l.modified));
        EXPECT_EQ(caption(FrameCount), QString::fromUtf8(l.frames));
        // The tip's labels are children of the help button, so they are looked up from there.
        auto* tip = m_panel->findChild<QPushButton*>(QStringLiteral("attributeTitleHelpBtn"));
        ASSERT_NE(tip, nullptr);
        QStringList tipTexts;
        for (QLabel* label : tip->findChildren<QLabel*>()) {
            tipTexts << label->text();
        }
        // The label's raw markup is compared, which is why the ">" of the link is written as an
        // entity. The "|" between the texts keeps a match from running across two labels.
        EXPECT_TRUE(tipTexts.join(QLatin1Char('|')).contains(QString::fromUtf8(l.link))) << tipTexts.join('|').toStdString();

        // A scan shown before the change: its lines in the new language.
        useLanguage(!l.english);
        // Shown in the other language first, so the scene line, render state and source checked
        // below have to be renewed by the change.
        showAs(scan, ModelData::PreviewCache);
        const std::vector<Row> rows = shownRows();
        useLanguage(l.english);
        EXPECT_TRUE(m_panel->scanSceneLabel()->text().startsWith(QString::fromUtf8(l.scene)));
        EXPECT_EQ(shownRows(), rows);
        // The values are translated texts here, unlike a name or a serial, so they have to change
        // language with the captions.
        EXPECT_EQ(nltest::hasHan(value(RenderState)), !l.english);
        EXPECT_EQ(nltest::hasHan(value(Source)), !l.english);
        shoot("scan", l.english);

        m_panel->showNodeProperties(m_manager.project());
        shoot("root", l.english);
    }

    // The translator is local to this test while the application is shared, so it is taken out and
    // Chinese restored. The last call delivers the language events while the panel still exists.
    QCoreApplication::removeTranslator(&chinese);
    nltest::useEnglish(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
}

} // namespace
