// The project panel's global-marker page on a real library and work
// project: its rows, the row menu, renames, and the import, export and move
// of framework files.
#include "CameraManager.h"
#include "DialogAnswerer.h"
#include "GlobalMarkerInfoModel.h"
#include "GlobalMarkerInfoTableView.h"
#include "GlobalMarkerRules.h"
#include "LibraryTestSupport.h"
#include "ModelInfoTableView.h"
#include "NaloProject.h"
#include "NaloUtil.h"
#include "ProjectPanel.h"
#include "ProjectPropertyId.h"
#include "QMenuWidget.h"
#include "UiLanguage.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QLayout>
#include <QStackedLayout>

#include <memory>

namespace {

using librarytest::folderOf;
using librarytest::nodeNamed;
using librarytest::readAll;
using librarytest::writeFramework;
using NodePtr = std::shared_ptr<nl::ProjectNode>;
using Row = GlobalMarkerInfoTableView::MenuRow;

// Fixture with two real projects in a temporary folder, one serving as the marker library and one
// as the work project, which the panel reaches through appctx. SetUp builds no panel: a test first
// adds the sets that should already be there, then calls makePanel(). table() and rowNames() go
// through m_panel, so they must not be called before that.
class GlobalMarkerPageTest : public ::testing::Test
{
protected:
    // A failed ASSERT leaves SetUp early. gtest then skips the test body but still runs TearDown,
    // which therefore has to work with a window that was never made.
    void SetUp() override
    {
        ASSERT_TRUE(m_library.newProject(m_dir.path() + QStringLiteral("/library"), QStringLiteral("library")));
        ASSERT_TRUE(m_work.newProject(m_dir.path() + QStringLiteral("/work"), QStringLiteral("work")));
        appctx::Managers managers;
        managers.workProjects = &m_work;
        managers.globalMarkerProjects = &m_library;
        // The lambda holds the fixture's this pointer and reads m_mode at each call, so it must be
        // dropped with clearManagers() before the fixture is gone.
        managers.projectMode = [this] { return m_mode; };
        appctx::setManagers(managers);
        m_window = std::make_unique<librarytest::FakeMainWindow>();
    }
    void TearDown() override
    {
        // The order matters: the panel goes first because it uses the window, the projects and the
        // managers. The projects are closed while the managers still point at them, and the
        // pointers are cleared after that.
        m_panel.reset();
        m_window.reset();
        nltest::useEnglish(false);
        // Tests install prompts that capture their local variables by reference. Those variables
        // are gone by now, so the prompts must be emptied. Like the export folder below, they are
        // static and would otherwise reach the next test.
        ProjectPanel::setMarkerFilePrompts({}, {});
        NaloUtil::setLastExportDir(QString());
        m_library.closeProject();
        m_work.closeProject();
        appctx::clearManagers();
        // deleteLater() only posts an event, and no event loop runs between tests. Sending these
        // events by hand destroys the objects now and not in the middle of a later test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void makePanel() { m_panel = std::make_unique<ProjectPanel>(nullptr); }
    GlobalMarkerInfoTableView* table() const { return m_panel->globalMarkerInfoTableView(); }
    // Column 2 holds the name. The names come top row first, so comparing the list checks the
    // order as well as the content.
    QStringList rowNames() const
    {
        QStringList names;
        for (int row = 0; row < table()->model()->rowCount(); ++row) {
            names << table()->model()->index(row, 2).data().toString();
        }
        return names;
    }

    // A set (scan sub-project) of manager with a framework of markers
    // markers in file (none for 0), of the given source.
    std::shared_ptr<nl::ScanSubProject> addSet(NaloProjectManager& manager, const QString& name, int markers = 3,
                                               const char* file = globalmarker::kFrameworkFile, int source = 7)
    {
        auto set = manager.createScanSubProject(name);
        // The ASSERT macros return without a value, which does not compile in a function that
        // returns a pointer, so the failure is added by hand. The caller gets null and the test is
        // already marked as failed.
        if (!set) {
            ADD_FAILURE() << "cannot create " << name.toStdString();
            return nullptr;
        }
        set->setType(5);
        // Properties are stored as text, so source 7 is read back as "7" after a move.
        set->setProperty(nl::PropertyId::SourceType, std::to_string(source));
        set->save();
        // With 0 markers the set has no framework file at all, which is how the export test gets a
        // set that cannot be exported.
        if (markers > 0) {
            EXPECT_TRUE(writeFramework(folderOf(set) + QLatin1Char('/') + QLatin1String(file), markers));
        }
        return set;
    }

    // Members are destroyed in reverse order, so the folder comes first to outlive the projects
    // whose files lie in it.
    nltest::TempDir m_dir;
    NaloProjectManager m_library;
    NaloProjectManager m_work;
    int m_mode = 1;
    std::unique_ptr<librarytest::FakeMainWindow> m_window;
    std::unique_ptr<ProjectPanel> m_panel;
};

TEST_F(GlobalMarkerPageTest, ThePageListsTheLibraryNewestFirstAndFollowsIt)
{
    // These three sets exist before the panel does, so the page has to fill itself from the
    // library when it is built. D, added later, tests that it also follows changes.
    addSet(m_library, QStringLiteral("A"));
    const auto b = addSet(m_library, QStringLiteral("B"));
    addSet(m_library, QStringLiteral("C"));
    makePanel();

    // The page stack is the first item of the panel's layout.
    auto* pages = qobject_cast<QStackedLayout*>(m_panel->layout()->itemAt(0)->layout());
    ASSERT_NE(pages, nullptr);
    ASSERT_GE(pages->count(), 3);
    EXPECT_EQ(pages->widget(ProjectPanel::GlobalMarkerPage), m_panel->globalMarkerPage());
    EXPECT_EQ(m_panel->globalMarkerPage()->objectName(), QStringLiteral("GlobalMarkerPage"));
    EXPECT_EQ(table()->parentWidget(), m_panel->globalMarkerPage());
    // The panel is never shown here, so isVisible() would be false whatever the page did.
    // isHidden() tells only whether the table itself was hidden.
    EXPECT_FALSE(table()->isHidden());
    EXPECT_EQ(m_panel->currentPage(), ProjectPanel::ModelPage);
    // Action 720 is what brings the panel from the model page to the marker page.
    m_panel->slotEditPanelActionChanged(720);
    EXPECT_EQ(pages->currentWidget(), m_panel->globalMarkerPage());
    EXPECT_EQ(m_panel->globalMarkerPageTitle()->text(), QStringLiteral("全局标记点"));
    // No scanner has connected yet, so no set can be recorded. Importing files needs none and
    // stays possible.
    EXPECT_FALSE(m_panel->newGlobalMarkerButton()->isEnabled());
    EXPECT_TRUE(m_panel->importGlobalMarkerButton()->isEnabled());
    EXPECT_EQ(rowNames(), (QStringList{"C", "B", "A"}));
    for (int column = 6; column < table()->model()->columnCount(); ++column) {
        EXPECT_TRUE(table()->isColumnHidden(column)) << column;
    }

    // "新建" follows the scanner: a model the device table does not know
    // (series 0) may record sets; none connected, none can.
    m_panel->slotMarkerScannerConnected(QString(), QStringLiteral("SIM202401000100ZZ9"), ConnectMode(0), QString(),
                                        QString());
    EXPECT_TRUE(m_panel->newGlobalMarkerButton()->isEnabled());
    m_panel->slotMarkerScannerDisConnected(QString(), QString(), ConnectMode(0), QString(), QString());
    EXPECT_FALSE(m_panel->newGlobalMarkerButton()->isEnabled());

    addSet(m_library, QStringLiteral("D"));
    EXPECT_EQ(rowNames(), (QStringList{"D", "C", "B", "A"}));
    // The removed set is the one in the middle, so its neighbours must close up and keep their
    // order.
    ASSERT_TRUE(m_library.removeNode(b));
    EXPECT_EQ(rowNames(), (QStringList{"D", "C", "A"}));

    // A language change: the title names the library; the menu is English.
    ASSERT_TRUE(nltest::useEnglish(true));
    // Widgets get a language change as a posted event, so the queue has to be run before their
    // texts are read.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_panel->globalMarkerPageTitle()->text(), QStringLiteral("Global Markers"));
    EXPECT_EQ(m_panel->newGlobalMarkerButton()->text(), QStringLiteral("New"));
    EXPECT_EQ(m_panel->importGlobalMarkerButton()->text(), QStringLiteral("Import"));
    for (int r = 0; r < GlobalMarkerInfoTableView::MenuRowCount; ++r) {
        const QString text = table()->menuAction(static_cast<Row>(r))->text();
        EXPECT_FALSE(text.isEmpty() || nltest::hasHan(text)) << text.toStdString();
    }
    nltest::useEnglish(false);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // The page opened with a shorter title. Once a language change has set the texts again, it has
    // the library's name in Chinese too, so this differs from the first check.
    EXPECT_EQ(m_panel->globalMarkerPageTitle()->text(), QStringLiteral("全局标记点库"));
}

TEST_F(GlobalMarkerPageTest, TheRowMenuActsOnTheRowItWasOpenedForAndNeedsAScanner)
{
    addSet(m_library, QStringLiteral("A"));
    addSet(m_library, QStringLiteral("B"));
    // The table alone: the panel's answers to its signals are tested apart.
    GlobalMarkerInfoModel model(&m_library, nullptr);
    // After this loop B is in row 0 and A in row 1, which the row numbers below rely on.
    for (const NodePtr& node : m_library.nodeList()) {
        model.addNode(node, true);
    }
    GlobalMarkerInfoTableView table;
    table.setModel(&model);
    table.initColumns();
    GlobalMarkerInfoTableView* view = &table;
    QSignalSpy exported(view, &GlobalMarkerInfoTableView::sigExportTriggered);
    QSignalSpy used(view, &GlobalMarkerInfoTableView::sigUseFrameworkScanTriggered);
    QSignalSpy continued(view, &GlobalMarkerInfoTableView::sigGoOnScanTriggered);
    QSignalSpy deleted(view, &GlobalMarkerInfoTableView::sigItemDeleted);
    const QList<QSignalSpy*> spies{&exported, &used, &continued, &deleted};
    // The order matches that of spies, so that spies[i] listens to the signal of rows[i].
    const Row rows[] = {GlobalMarkerInfoTableView::ExportFramework, GlobalMarkerInfoTableView::UseFramework,
                        GlobalMarkerInfoTableView::GoOnScan, GlobalMarkerInfoTableView::Delete};

    // No row remembered yet: nothing happens.
    for (const Row r : rows) {
        // An action can be triggered without its menu ever being opened, so the handlers must cope
        // with having no row.
        view->menuAction(r)->trigger();
    }
    for (QSignalSpy* s : spies) {
        EXPECT_EQ(s->count(), 0);
    }

    // Without a scanner the scanner-bound rows are grey; the others never are.
    view->prepareMenu(view->model()->index(1, 4));
    // Indexed by MenuRow, so a row added to or moved in that enum needs the same change here. The
    // loop runs to MenuRowCount and would read past a shorter array.
    const bool enabled[] = {true, false, false, true, true};
    for (int r = 0; r < GlobalMarkerInfoTableView::MenuRowCount; ++r) {
        EXPECT_EQ(view->menuAction(static_cast<Row>(r))->isEnabled(), enabled[r]) << r;
        // The action and the widget that draws the row each keep their own enabled state, and the
        // two must agree.
        EXPECT_EQ(view->menuRow(static_cast<Row>(r))->isMenuEnabled(), enabled[r]) << r;
    }
    const QString guid = QString::fromStdString(nodeNamed(m_library, QStringLiteral("A"))->guid());
    for (int i = 0; i < 4; ++i) {
        view->menuAction(rows[i])->trigger();
        ASSERT_EQ(spies[i]->count(), 1) << i;
        // The menu was prepared for row 1, hence A's guid. takeFirst() also empties the spy, so
        // the delete checks below count from zero.
        EXPECT_EQ(spies[i]->takeFirst().at(0).toString(), guid) << i;
    }

    // The delete cell asks the panel straight away; other cells do not.
    view->slotItemClicked(view->model()->index(0, 2), QPoint(), QRect());
    EXPECT_EQ(deleted.count(), 0);
    view->slotItemClicked(view->model()->index(0, 3), QPoint(), QRect());
    ASSERT_EQ(deleted.count(), 1);
    // Row 0 is B. The menu still remembers A, so this shows that the delete cell goes by the
    // clicked row and not by the remembered one.
    EXPECT_EQ(deleted.takeFirst().at(0).toString(), QString::fromStdString(nodeNamed(m_library, "B")->guid()));
}

TEST_F(GlobalMarkerPageTest, ARenameIsCheckedAgainstEveryRowIgnoringCase)
{
    addSet(m_library, QStringLiteral("Bridge"));
    addSet(m_library, QStringLiteral("Pier"));
    makePanel();
    // Answers the message boxes that come up and keeps their texts, so a modal box cannot hold up
    // the test.
    nltest::DialogAnswerer answerer(QStringLiteral("globalmarker"));
    // Being refused and being told so are separate. An empty, blank or unchanged name is turned
    // down without a word, and only a clash brings up the message. "bridge" for "Bridge" counts as
    // a clash, with its own row.
    const struct
    {
        const char* from;
        const char* to;
        bool accepted;
        bool dialog;
    } cases[] = {
        {"Bridge", "bridge", false, true}, // the row itself, in other case
        {"Bridge", "PIER", false, true},   {"Bridge", "", false, false},
        {"Bridge", "   ", false, false},   {"Bridge", "Bridge", false, false},
        {"Bridge", "Span", true, false},
    };
    for (const auto& c : cases) {
        answerer.clear();
        EXPECT_EQ(table()->acceptNewName(QString::fromUtf8(c.from), QString::fromUtf8(c.to)), c.accepted) << c.to;
        // This has to be an ASSERT, since seen()[0] is read next and would not exist if no box had
        // come up.
        ASSERT_EQ(answerer.seen().size(), c.dialog ? 1u : 0u) << c.to;
        if (c.dialog) {
            EXPECT_TRUE(answerer.seen()[0].texts.contains(QStringLiteral("名称重复")));
        }
        EXPECT_EQ(table()->duplicateNameDialog(), nullptr);
    }

    // The editor's result renames the set's node.
    const QModelIndex bridge = table()->model()->index(1, 2);
    // The newest set is on top, so row 1 is Bridge. "pier" clashes with row 0 and changes nothing,
    // while "Span" is free and reaches the node in the library.
    table()->slotItemEditerFinsih(bridge, QStringLiteral("pier"));
    EXPECT_EQ(rowNames(), (QStringList{"Pier", "Bridge"}));
    table()->slotItemEditerFinsih(bridge, QStringLiteral("Span"));
    EXPECT_EQ(rowNames(), (QStringList{"Pier", "Span"}));
    EXPECT_NE(nodeNamed(m_library, QStringLiteral("Span")), nullptr);
}

TEST_F(GlobalMarkerPageTest, ChoosingTheCurrentSetAgainAnnouncesItOnceMore)
{
    addSet(m_library, QStringLiteral("A"));
    addSet(m_library, QStringLiteral("B"));
    makePanel();
    QSignalSpy current(table(), &GlobalMarkerInfoTableView::sigCurrentChanged);
    QList<NodePtr> modelChanged;
    QObject::connect(m_panel.get(), &ProjectPanel::sigModelChanged,
                     [&modelChanged](NodePtr node) { modelChanged << node; });
    // While a scan runs only the lighting goes off.
    m_panel->slotScanNoneStateChanged(false);

    // A null node leaves the choice to the table, which takes the set in row 0, here B. Asking a
    // second time must announce B again although nothing has moved.
    emit m_window->sigSelectGlobalMarkerProjNode(nullptr);
    ASSERT_EQ(current.count(), 1);
    emit m_window->sigSelectGlobalMarkerProjNode(nullptr);
    ASSERT_EQ(current.count(), 2);
    const NodePtr b = nodeNamed(m_library, QStringLiteral("B"));
    // The signal carries the node as a shared_ptr<void>, so it is cast back to the node type
    // before it is compared.
    EXPECT_EQ(std::static_pointer_cast<nl::ProjectNode>(current.at(1).at(1).value<std::shared_ptr<void>>()), b);
    // B is current already. Qt's selection model reports only real changes of the current index,
    // so the table has to send this repeat itself.
    table()->selectNode(b);
    EXPECT_EQ(current.count(), 3);
    table()->selectNode(nodeNamed(m_library, QStringLiteral("A")));
    EXPECT_EQ(current.count(), 4);
    EXPECT_EQ(table()->currentIndex().row(), 1);
    EXPECT_EQ(modelChanged.count(), 0);
    // One entry for each of the four announcements, all switching off, while no model change got
    // through.
    EXPECT_EQ(m_window->lightingCalls, (QList<bool>{false, false, false, false}));

    // Entering the library's work mode without a view or a selection
    // chooses the first set.
    table()->clearSelection();
    // clearSelection() leaves the current index where it was. Clearing the selection model drops
    // that too, so that enter() finds nothing chosen.
    table()->selectionModel()->clear();
    m_panel->enter(NaloFrame::WORK_MODE_GLOBAL_MARKER);
    EXPECT_EQ(table()->currentIndex().row(), 0);
    EXPECT_TRUE(table()->selectionModel()->isRowSelected(0, QModelIndex()));

    // No set: the views are told there is none.
    m_panel->slotScanNoneStateChanged(true);
    m_panel->slotGlobalMarkerCurrentChanged(QString(), nullptr);
    // With the scan state set back to true the change is passed on, and a null node must get
    // through as null and not be swallowed.
    ASSERT_EQ(modelChanged.count(), 1);
    EXPECT_EQ(modelChanged.at(0), nullptr);
}

TEST_F(GlobalMarkerPageTest, AnExportWritesTheFrameworkAndReplacesAnEarlierExport)
{
    const auto set = addSet(m_library, QStringLiteral("bridge"), 3);
    makePanel();
    nltest::DialogAnswerer answerer(QStringLiteral("globalmarker"));
    const QString target = m_dir.path() + QStringLiteral("/out/chosen.mkf");
    ASSERT_TRUE(QDir().mkpath(m_dir.path() + QStringLiteral("/out")));
    QStringList proposals;
    // Takes the place of the save dialog: it notes the proposed path and returns the chosen one.
    // The empty first argument leaves the import prompt unset.
    ProjectPanel::setMarkerFilePrompts({}, [&](QWidget*, const QString&, const QString& proposal, const QString&) {
        proposals << proposal;
        return target;
    });
    const QString source = folderOf(set) + QStringLiteral("/marker_framework.mkf");
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            // The source grows from 3 to 7 markers before the second export to the same path, so a
            // target left over from the first round would differ from it.
            ASSERT_TRUE(writeFramework(source, 7));
        }
        answerer.clear();
        m_panel->slotExportGlobalMarker(QString::fromStdString(set->guid()), set);
        ASSERT_EQ(readAll(target), readAll(source)) << round;
        ASSERT_EQ(answerer.seen().size(), 1u) << round;
        EXPECT_TRUE(answerer.seen()[0].texts.contains(QStringLiteral("已导出到 ")
                                                      + QDir::toNativeSeparators(m_dir.path() + QStringLiteral("/out"))
                                                      + QStringLiteral("\nchosen.mkf")))
            << answerer.seen()[0].texts.toStdString();
    }
    // The first proposal is a bare file name, as no export folder is remembered yet. The second
    // starts in the folder of the first export. Both are built from the set's name, not from the
    // chosen.mkf picked before.
    EXPECT_EQ(proposals, (QStringList{"framebridge.mkf", m_dir.path() + "/out/framebridge.mkf"}));
    EXPECT_EQ(NaloUtil::lastExportDir(), m_dir.path() + QStringLiteral("/out"));
}

TEST_F(GlobalMarkerPageTest, AnExportTakesTheFusedFrameworkAndReportsWhatFails)
{
    const auto fused = addSet(m_library, QStringLiteral("fused"), 2, globalmarker::kFusedFrameworkFile);
    const auto none = addSet(m_library, QStringLiteral("none"), 0);
    makePanel();
    nltest::DialogAnswerer answerer(QStringLiteral("globalmarker"));
    QString target;
    int asked = 0;
    // target is captured by reference, so each case below sets what the next prompt returns. An
    // empty string stands for a cancelled dialog.
    ProjectPanel::setMarkerFilePrompts({}, [&](QWidget*, const QString&, const QString&, const QString&) {
        ++asked;
        return target;
    });
    // A set without a framework fails before the user is asked for a path. A missing folder can
    // only show once a path was chosen, so there the prompt has run and the failure follows.
    const struct
    {
        const char* what;
        std::shared_ptr<nl::ScanSubProject> set;
        QString target;
        bool written;
        bool asked;
        const char* message; // a part of the failure shown, or empty
    } cases[] = {
        {"fused framework", fused, m_dir.path() + "/a.mkf", true, true, ""},
        {"no framework", none, m_dir.path() + "/b.mkf", false, false, "导出失败"},
        {"folder missing", fused, m_dir.path() + "/missing/c.mkf", false, true, "导出失败"},
        {"cancelled", fused, QString(), false, true, ""},
    };
    for (const auto& c : cases) {
        answerer.clear();
        asked = 0;
        target = c.target;
        m_panel->slotExportGlobalMarker(QString::fromStdString(c.set->guid()), c.set);
        EXPECT_EQ(asked == 1, c.asked) << c.what;
        if (!c.target.isEmpty()) {
            EXPECT_EQ(QFileInfo::exists(c.target), c.written) << c.what;
        }
        if (c.written) {
            // The set has just the fused file, so the export must fall back on fuse.mkf when the
            // plain framework is not there.
            EXPECT_EQ(readAll(c.target), readAll(folderOf(c.set) + QStringLiteral("/fuse.mkf"))) << c.what;
        }
        if (*c.message) {
            ASSERT_EQ(answerer.seen().size(), 1u) << c.what;
            EXPECT_TRUE(answerer.seen()[0].texts.contains(QString::fromUtf8(c.message))) << c.what;
        } else if (!c.written) {
            // Cancelling is no failure and must bring up no message.
            EXPECT_TRUE(answerer.seen().empty()) << c.what;
        }
    }
}

TEST_F(GlobalMarkerPageTest, AnImportHandsOnlyFrameworksToTheMainWindow)
{
    makePanel();
    nltest::DialogAnswerer answerer(QStringLiteral("globalmarker"));
    const QString good1 = m_dir.path() + QStringLiteral("/one.mkf");
    const QString good2 = m_dir.path() + QStringLiteral("/two.mkf");
    const QString bad = m_dir.path() + QStringLiteral("/notes.mkf");
    ASSERT_TRUE(writeFramework(good1, 2));
    ASSERT_TRUE(writeFramework(good2, 5));
    QFile text(bad);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // The extension is right but the content is not, so the file can only be refused by looking
    // into it.
    text.write("these are notes, not markers\n");
    text.close();

    QStringList chosen;
    ProjectPanel::setMarkerFilePrompts([&](QWidget*, const QString&, const QString& filter) {
        EXPECT_EQ(filter, QStringLiteral("Project Files (*.mkf)"));
        return chosen;
    }, {});
    // One bad file does not stop the rest: from one, notes and two, the first and last are handed
    // on in the order picked. A single message names the refused file alone. Picking nothing does
    // nothing.
    const struct
    {
        QStringList files;
        QStringList imported;
        bool refusal;
    } cases[] = {
        {{good1, bad, good2}, {good1, good2}, true},
        {{bad}, {}, true},
        {{}, {}, false},
    };
    for (const auto& c : cases) {
        answerer.clear();
        m_window->imported.clear();
        chosen = c.files;
        m_panel->slotImportGlobalMarkerBtnClicked();
        EXPECT_EQ(m_window->imported, c.imported);
        ASSERT_EQ(answerer.seen().size(), c.refusal ? 1u : 0u);
        if (c.refusal) {
            EXPECT_TRUE(answerer.seen()[0].texts.contains(QStringLiteral("notes.mkf")));
            EXPECT_FALSE(answerer.seen()[0].texts.contains(QStringLiteral("one.mkf")));
        }
    }
    // The panel only hands the paths to the main window, and the one here just records them, so no
    // set may appear in the library.
    EXPECT_EQ(m_library.subProjectCount(), 0);
}

TEST_F(GlobalMarkerPageTest, AMovedScanGoesWholeIntoTheLibraryUnderAFreeName)
{
    addSet(m_library, QStringLiteral("part"));
    // With "part" and "part(2)" both taken, the first free name for the moved scan is "part(3)".
    addSet(m_library, QStringLiteral("part(2)"));
    const auto scan = addSet(m_work, QStringLiteral("part"), 4, globalmarker::kFusedFrameworkFile);
    const QString from = folderOf(scan);
    ASSERT_TRUE(QDir().mkpath(from + QStringLiteral("/cache")));
    // A file one folder down shows that the copy takes subfolders along and not just the
    // framework.
    QFile frame(from + QStringLiteral("/cache/0001.dph"));
    ASSERT_TRUE(frame.open(QIODevice::WriteOnly));
    frame.write(QByteArray(300, 'x'));
    frame.close();
    ASSERT_EQ(m_work.saveProject(), NaloProjectManager::SaveOk);
    ASSERT_EQ(m_library.saveProject(), NaloProjectManager::SaveOk);
    makePanel();
    nltest::DialogAnswerer answerer(QStringLiteral("globalmarker"));
    // Read before the move, because the scan's folder is deleted by it and there would be nothing
    // left to compare with.
    const QByteArray framework = readAll(from + QStringLiteral("/fuse.mkf"));

    // Sent as the model table's signal and not as a direct call to the slot, so the connection
    // between the two is tested as well.
    emit m_panel->modelInfoTableView()->sigMoveGlobalMarker(scan);

    const NodePtr moved = nodeNamed(m_library, QStringLiteral("part(3)"));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->type(), 5);
    // The scan object itself takes the new name, not only the copy in the library.
    EXPECT_EQ(scan->name(), "part(3)");
    EXPECT_EQ(rowNames().value(0), QStringLiteral("part(3)"));
    const QString to = folderOf(moved);
    EXPECT_EQ(readAll(to + QStringLiteral("/fuse.mkf")), framework);
    EXPECT_EQ(readAll(to + QStringLiteral("/cache/0001.dph")).size(), 300);
    std::string source;
    // getProperty() returns 0 when it has found the value and put it into source.
    EXPECT_EQ(moved->getProperty(nl::PropertyId::SourceType, source), 0);
    EXPECT_EQ(source, "7");
    // The library's file lists the set; the work project lost the scan and,
    // with its save, the scan's folder.
    EXPECT_TRUE(readAll(m_library.projectFilePath()).contains("part(3)"));
    // The search uses the new name because the scan was renamed. A scan left behind would no
    // longer be found as "part".
    EXPECT_EQ(nodeNamed(m_work, QStringLiteral("part(3)")), nullptr);
    EXPECT_FALSE(QFileInfo::exists(from));
    EXPECT_TRUE(answerer.seen().empty());
}

TEST_F(GlobalMarkerPageTest, AFailedMoveLeavesTheLibraryAndTheScanAsTheyWere)
{
    addSet(m_library, QStringLiteral("part"));
    const auto scan = addSet(m_work, QStringLiteral("part"), 4);
    ASSERT_EQ(m_library.saveProject(), NaloProjectManager::SaveOk);
    ASSERT_EQ(m_work.saveProject(), NaloProjectManager::SaveOk);
    makePanel();
    nltest::DialogAnswerer answerer(QStringLiteral("globalmarker"));
    const QString dataFolder = QString::fromStdString(m_library.project()->directory()) + QStringLiteral("/data");
    const QStringList foldersBefore = QDir(dataFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // The library's file as it was, but for the time of its last save: the
    // half-made set is taken out again with a save of its own.
    const auto withoutSaveTime = [](const QByteArray& file) {
        // Cuts out the "edit_time" entry with its digits, so two saves of the same content compare
        // equal while a difference elsewhere still shows.
        return QString::fromUtf8(file).remove(QRegularExpression(QStringLiteral("\"edit_time\": \"\\d+\"")));
    };
    const QString libraryFile = withoutSaveTime(readAll(m_library.projectFilePath()));
    // The scan's files are gone from under it: nothing can be copied.
    ASSERT_TRUE(NaloUtil::removeDirectory(folderOf(scan)));

    m_panel->slotMoveGlobalMarker(scan);

    // The set begun for the move must be undone everywhere: in the library's nodes, in the page's
    // rows, in the data folder and in the saved project file.
    EXPECT_EQ(m_library.nodeNames(), QStringList{"part"});
    EXPECT_EQ(rowNames(), QStringList{"part"});
    EXPECT_EQ(QDir(dataFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot), foldersBefore);
    EXPECT_EQ(withoutSaveTime(readAll(m_library.projectFilePath())), libraryFile);
    // The scan must be the same object and still be called "part", so a new name given for the
    // move may not stick when the move fails.
    EXPECT_EQ(nodeNamed(m_work, QStringLiteral("part")), scan);
    ASSERT_EQ(answerer.seen().size(), 1u);
    EXPECT_TRUE(answerer.seen()[0].texts.contains(QStringLiteral("移动失败")));
}

} // namespace
