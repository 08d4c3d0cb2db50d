#include "AlignmentPanel.h"
#include "AppContext.h"
#include "CameraManager.h"
#include "FrameStandIns.h"
#include "ModelInfoModel.h"
#include "ModelInfoTableView.h"
#include "ModelSubProject.h"
#include "NaloDocument.h"
#include "NaloFrame.h"
#include "NaloProjectManager.h"
#include "NaloRenderer.h"
#include "PanelTestSupport.h"
#include "PointCloud.h"
#include "ProjectNode.h"
#include "ProjectPanel.h"
#include "TestSupport.h"
#include "UiLanguage.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>

#include <algorithm>
#include <functional>

TEST(ProjectPanelTest, TablesSignalsAndFlags)
{
    QWidget frame;
    ProjectPanel panel(nullptr, &frame);
    ASSERT_NE(panel.modelInfoTableView(), nullptr);
    ASSERT_NE(panel.frameInfoTableView(), nullptr);
    ASSERT_NE(panel.globalMarkerInfoTableView(), nullptr);
    EXPECT_EQ(panel.modelInfoTableView()->model(), panel.modelInfoModel());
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
    EXPECT_TRUE(QObject::connect(panel.modelInfoTableView(), SIGNAL(sigDeleteAct(QString, std::shared_ptr<void>)),
                                 &receiver, SLOT(deleteLater())));
    EXPECT_TRUE(QObject::connect(panel.globalMarkerInfoTableView(),
                                 SIGNAL(sigUseFrameworkScanTriggered(QString, std::shared_ptr<void>)), &receiver,
                                 SLOT(deleteLater())));

    // The table mode is announced only when it changes.
    QSignalSpy modes(panel.modelInfoTableView(), &ModelInfoTableView::sigModelTableModeChanged);
    panel.modelInfoTableView()->setModelTableMode(nlPrj::BatchProcessingMode);
    panel.modelInfoTableView()->setModelTableMode(nlPrj::BatchProcessingMode);
    EXPECT_EQ(modes.count(), 1);
    EXPECT_EQ(panel.modelInfoTableView()->modelTableMode(), nlPrj::BatchProcessingMode);
}

TEST(ProjectPanelTest, TextsInBothLanguages)
{
    QWidget frame;
    ProjectPanel project(nullptr, &frame);
    AlignmentPanel align(&frame);
    const QString shots = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
    for (bool english : {false, true}) {
        ASSERT_TRUE(nltest::useEnglish(english));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        for (QWidget* panel : {static_cast<QWidget*>(&project), static_cast<QWidget*>(&align)}) {
            panel->resize(320, 480);
            for (QLabel* l : panel->findChildren<QLabel*>()) {
                EXPECT_EQ(nltest::hasHan(l->text()), !english) << l->text().toStdString();
            }
            for (QPushButton* b : panel->findChildren<QPushButton*>()) {
                EXPECT_EQ(nltest::hasHan(b->text()), !english) << b->text().toStdString();
            }
            if (!shots.isEmpty()) {
                const QString name = QString("%1_%2.png").arg(panel == &project ? "projectpanel" : "alignmentpanel",
                                                              english ? "en" : "zh");
                panel->grab().save(QDir(shots).filePath(name));
            }
        }
    }
    nltest::useEnglish(false);
}

namespace {

using frametest::FakeFrameHost;
using frametest::FrameView;
using paneltest::FakeMainWindow;
using NodePtr = std::shared_ptr<nl::ProjectNode>;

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
    void SetUp() override
    {
        m_views.clear();
        const QString folder = m_dir.path() + QStringLiteral("/proj%1").arg(m_round++);
        ASSERT_TRUE(m_manager.newProject(folder, QStringLiteral("proj")));
        for (const char* name : {"A", "B", "C"}) {
            ASSERT_TRUE(m_manager.createModelSubProject(QString::fromLatin1(name), cloudOf(30)));
        }
        ASSERT_EQ(m_manager.saveProject(), NaloProjectManager::SaveOk);
        const QString file = m_manager.projectFilePath();
        m_manager.closeProject();

        appctx::Managers managers;
        managers.workProjects = &m_manager;
        managers.projectMode = [] { return 1; };
        appctx::setManagers(managers);
        m_host.manager = &m_manager;
        NaloFrameServices services;
        services.host = &m_host;
        services.makeContainer = [this](bool, QWidget* parent) {
            auto* view = new FrameView(parent);
            m_views.push_back(view);
            return view;
        };
        m_frame = std::make_unique<NaloFrame>(nullptr, services);
        m_window = std::make_unique<FakeMainWindow>();
        m_panel = std::make_unique<ProjectPanel>(m_frame.get());
        ASSERT_TRUE(m_manager.openProject(file));
        ASSERT_EQ(m_manager.nodeList().size(), 3);
    }
    void TearDown() override
    {
        m_panel.reset();
        m_window.reset();
        m_frame.reset();
        m_manager.closeProject();
        appctx::clearManagers();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    ModelInfoTableView* table() const { return m_panel->modelInfoTableView(); }
    NodePtr node(const char* name) const
    {
        for (const NodePtr& n : m_manager.nodeList()) {
            if (n->name() == name) {
                return n;
            }
        }
        return nullptr;
    }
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
        NaloRenderer* renderer = m_frame->currentRenderer();
        NaloDocument* document = renderer != nullptr ? renderer->document() : nullptr;
        return document != nullptr && document->projectNode() ? document->projectNode()->name() : std::string();
    }
    int openDocuments() const { return m_manager.documents().size(); }
    // Collects, from now on, the models the main window relays.
    void collectRelayedModels()
    {
        m_relayed.clear();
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
        TearDown();
        SetUp();
        c.before();
        m_frame->setWorkMode(NaloFrame::WORK_MODE_EDIT);
        EXPECT_EQ(rowNames(), all);
        const std::string expected = *c.expected ? c.expected : rowName(0);
        EXPECT_EQ(currentRowName(), expected);
        EXPECT_TRUE(table()->selectionModel()->isRowSelected(table()->currentIndex().row(), QModelIndex()));
        EXPECT_EQ(shownName(), expected);
        ASSERT_NE(m_manager.currentDocument(), nullptr);
        EXPECT_EQ(m_manager.currentDocument()->projectNode()->name(), expected);
    }
}

TEST_F(ProjectPanelFlow, AChosenRowOpensAndShowsItsModelUnlessAScanRuns)
{
    struct Case
    {
        const char* what;
        std::function<void()> scanState;
        bool opened;
    };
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
        ASSERT_EQ(m_relayed.size(), c.opened ? 1u : 0u);
        if (c.opened) {
            EXPECT_EQ(m_relayed[0], chosen);
            EXPECT_GE(m_views[0]->count("drawModel"), 1);
        }
    }
}

TEST_F(ProjectPanelFlow, SelectionRequestsMakeTheNodesRowCurrent)
{
    m_frame->setWorkMode(NaloFrame::WORK_MODE_EDIT);
    QSignalSpy chosen(table(), &ModelInfoTableView::sigChooseChange);
    struct Case
    {
        const char* what;
        std::function<void()> request;
        int current;
        bool announced; // sigChooseChange, and the row's model drawn
    };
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
        m_frame->clearMainView();
        m_views[0]->clearCalls();
        c.request();
        EXPECT_EQ(table()->currentIndex().row(), c.current);
        EXPECT_EQ(chosen.size(), c.announced ? 1 : 0);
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
    m_panel = std::make_unique<ProjectPanel>(m_frame.get());
    ASSERT_EQ(table()->rowCount(), 1);
    collectRelayedModels();
    table()->selectRow(0);
    ASSERT_EQ(m_relayed.size(), 1u);
    EXPECT_EQ(m_relayed[0], nullptr);
    EXPECT_EQ(openDocuments(), 0);
}

} // namespace
