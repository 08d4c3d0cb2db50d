// The model table on a real project: table modes, batch and align checks,
// the current row, rename in place, continuing a scan and the row menu.
#include "AppContext.h"
#include "ModelInfoHorizontalHeader.h"
#include "ModelInfoModel.h"
#include "ModelInfoTableView.h"
#include "ModelSubProject.h"
#include "NaloProject.h"
#include "ModelTableRules.h"
#include "NaloProjectManager.h"
#include "NlSkin.h"
#include "NlToast.h"
#include "PointCloud.h"
#include "ProjectNode.h"
#include "ProjectPropertyId.h"
#include "QMenuWidget.h"
#include "ScanSubProject.h"
#include "TestSupport.h"
#include "UiLanguage.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>

namespace tableview_test {

using namespace modeltable;
using NodePtr = std::shared_ptr<nl::ProjectNode>;

// Answers every modal window that shows (Escape), keeping the texts of its
// labels, one entry per window.
struct ModalAnswerer
{
    QStringList seen;
    QTimer timer;

    // The timer also fires inside the event loop of a modal window, so a call that blocks on a
    // dialog returns once the dialog has been answered here.
    ModalAnswerer()
    {
        timer.setInterval(5);
        // No context object is needed for the captured pointer: the timer is a member, so the
        // connection ends together with the struct.
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr) {
                return;
            }
            QStringList texts;
            for (QLabel* label : modal->findChildren<QLabel*>()) {
                if (!label->text().isEmpty()) {
                    texts << label->text();
                }
            }
            // Stored before the key press, since closing the window may destroy its labels.
            seen << texts.join(QLatin1Char('|'));
            QTest::keyClick(modal, Qt::Key_Escape);
            // Some windows may ignore Escape. Rejecting the dialog then makes sure that the caller
            // returns and that the next tick does not record the same window again.
            if (modal->isVisible()) {
                if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                    dialog->reject();
                }
            }
        });
        timer.start();
    }
};

std::shared_ptr<DIZ::PointCloud> cloudOf(int points)
{
    auto cloud = std::make_shared<DIZ::PointCloud>();
    cloud->Resize(points);
    for (int i = 0; i < points; ++i) {
        cloud->SetPointCoord(i, DIZ::Vector3(i * 0.5, (i % 7) * 0.25, (i % 3) * 0.125));
    }
    return cloud;
}

class ModelTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The managers are registered before the model and the view are built, so both can find
        // them from the start.
        appctx::Managers managers;
        managers.workProjects = &m_manager;
        managers.projectMode = [] { return 1; };
        appctx::setManagers(managers);
        // The item model asks for the manager through a function each time, instead of being
        // handed a pointer.
        m_model = std::make_unique<ModelInfoModel>([this] { return &m_manager; }, nullptr);
        ASSERT_TRUE(m_manager.newProject(m_dir.path() + QStringLiteral("/proj"), QStringLiteral("proj")));
        m_view = std::make_unique<ModelInfoTableView>();
        m_view->setModel(m_model.get());
        m_view->initModelView();
        m_view->resize(420, 720);
    }
    // Taken down against the order of building: the view goes before the model it shows, and the
    // registration is cleared while the manager still exists. Deletions put off with deleteLater
    // are then carried out by hand, because no event loop runs between tests.
    void TearDown() override
    {
        m_view.reset();
        m_model.reset();
        m_manager.closeProject();
        appctx::clearManagers();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A scan at a step (2 and on hold a point cloud); new rows come first.
    NodePtr scan(const char* name, int step = 2, int kind = 2)
    {
        auto node = m_manager.createScanSubProject(QString::fromUtf8(name));
        // EXPECT is used because ASSERT returns without a value and does not compile in a function
        // that returns one.
        EXPECT_TRUE(node);
        node->setScanStep(step);
        node->setType(kind);
        return node;
    }
    NodePtr importedCloud(const char* name)
    {
        auto node = m_manager.createModelSubProject(QString::fromUtf8(name), cloudOf(20));
        EXPECT_TRUE(node);
        return node;
    }
    void show()
    {
        // Simulated clicks need a window that is laid out and exposed, so tests that use click()
        // call this first.
        m_view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
    }

    ModelInfoTableView& view() { return *m_view; }
    QAbstractItemModel& model() { return *m_model; }
    // Rows are looked up by name at each use, because a new row goes in at the top and shifts the
    // others. The answer is -1 when no row has the name.
    int row(const char* name) const
    {
        for (int r = 0; r < m_view->rowCount(); ++r) {
            const NodePtr n = m_view->nodeOfRow(r);
            if (n && n->name() == name) {
                return r;
            }
        }
        return -1;
    }
    QModelIndex cell(const char* name, int column) { return m_model->index(row(name), column); }
    QVariant value(const char* name, int column) { return cell(name, column).data(Qt::DisplayRole); }
    void click(const char* name, int column)
    {
        // An unknown name gives row -1 and an invalid index, which has no rectangle to click on.
        const QModelIndex index = cell(name, column);
        ASSERT_TRUE(index.isValid()) << name;
        // An item view takes mouse events on its viewport, and visualRect gives positions in those
        // coordinates.
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, m_view->visualRect(index).center());
    }
    std::string currentName() const
    {
        const NodePtr n = m_view->nodeOfRow(m_view->currentIndex().row());
        return n ? n->name() : std::string();
    }
    static QString lastToast() { return NlToast::current() ? NlToast::current()->text() : QString(); }

    // Ordered by dependence: members are destroyed from last to first, so the view goes first and
    // the temporary folder last.
    nltest::TempDir m_dir;
    NaloProjectManager m_manager;
    std::unique_ptr<ModelInfoModel> m_model;
    std::unique_ptr<ModelInfoTableView> m_view;
};

// ---- columns

TEST(ModelTableColumns, VisibilityPerMode)
{
    // Columns shown besides 0, 4, 5, 9 and 10, which always show.
    const struct
    {
        // In modes 2 and 3 the keyframe flag is set, yet KeyframeColumn is not expected: an align
        // mode hides it whatever the row allows.
        int mode;
        bool keyframe;
        std::vector<int> extra;
    } cases[] = {
        {0, false, {}},
        {0, true, {KeyframeColumn}},
        {1, false, {BatchCheckColumn}},
        {1, true, {BatchCheckColumn, KeyframeColumn}},
        {2, true, {FeatureCheckColumn, FeatureColourColumn}},
        {3, true, {MarkerCheckColumn, MarkerColourColumn}},
    };
    for (const auto& c : cases) {
        std::vector<int> shown;
        for (int column = 0; column < ColumnCount; ++column) {
            if (isColumnVisible(c.mode, column, c.keyframe)) {
                shown.push_back(column);
            }
        }
        std::vector<int> expected = {LeftMarginColumn, StatusColumn, NameColumn, MoreColumn, RightMarginColumn};
        expected.insert(expected.end(), c.extra.begin(), c.extra.end());
        // The loop above collects columns in ascending order, so the expected list is sorted to
        // match it.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(shown, expected) << c.mode << " " << c.keyframe;
    }
}

TEST_F(ModelTableTest, ModesShowTheirColumnsAndAnnounceThemselves)
{
    scan("A");
    // The keyframe column depends on the current row. This scan has no scan pattern set, which
    // counts as editable, hence the true passed to isColumnVisible below.
    view().selectNode(m_manager.nodeList().front());
    QSignalSpy modes(&view(), &ModelInfoTableView::sigModelTableModeChanged);
    // Mode 0 comes last because the table starts in it; in this order each call is a real change
    // and gives one of the four signals counted below.
    for (int mode : {1, 2, 3, 0}) {
        view().setTableMode(static_cast<nlPrj::ModelTableMode>(mode));
        for (int column = 0; column < ColumnCount; ++column) {
            EXPECT_EQ(view().isColumnHidden(column), !isColumnVisible(mode, column, true)) << mode << " " << column;
        }
        // In the align modes a click toggles a check instead of choosing a row, so selection is
        // switched off there.
        EXPECT_EQ(view().selectionMode(), mode >= 2 ? QAbstractItemView::NoSelection
                                                    : QAbstractItemView::SingleSelection);
    }
    EXPECT_EQ(modes.count(), 4);
}

// ---- batch checks

TEST_F(ModelTableTest, SelectAllWithRowsTheActionCannotUse)
{
    scan("S1");
    scan("S2");
    importedCloud("M");
    show();
    view().setEditAction(701); // fusion: scans only
    view().setTableMode(nlPrj::BatchProcessingMode);
    auto* header = static_cast<ModelInfoHorizontalHeader*>(view().horizontalHeader());
    QSignalSpy states(&view(), &ModelInfoTableView::sigBatchAllItemCheckStateChange);

    // Checking all marks the cloud row too, although the action takes scans only. That row is then
    // left out of checkedModelNodes, and the header shows a partial state on its account.
    view().slotAllModelItemSelected(true);
    for (const char* name : {"S1", "S2", "M"}) {
        EXPECT_TRUE(value(name, BatchCheckColumn).toBool()) << name;
    }
    // The header counts like Qt::CheckState: 0 unchecked, 1 partly, 2 fully checked.
    EXPECT_EQ(header->checkState(), 1);
    ASSERT_FALSE(states.isEmpty());
    EXPECT_EQ(states.last().at(0).value<Qt::CheckState>(), Qt::PartiallyChecked);
    QStringList checked;
    for (const nlPrj::ModelInfo& record : view().checkedModelNodes()) {
        checked << QString::fromStdString(std::static_pointer_cast<nl::ProjectNode>(record.node)->name());
    }
    // The records follow the rows from top to bottom, and the newest row is on top, so S2 comes
    // before S1.
    EXPECT_EQ(checked, (QStringList{"S2", "S1"}));

    // A press on the unusable row neither toggles it nor makes it current.
    view().selectNode(std::static_pointer_cast<nl::ProjectNode>(view().checkedModelNodes().first().node));
    // The current row is put on a usable one first, so that a press on M that moved it would show.
    const std::string before = currentName();
    click("M", BatchCheckColumn);
    click("M", NameColumn);
    EXPECT_TRUE(value("M", BatchCheckColumn).toBool());
    EXPECT_EQ(currentName(), before);
    // A usable row's box toggles.
    click("S1", BatchCheckColumn);
    EXPECT_FALSE(value("S1", BatchCheckColumn).toBool());
    EXPECT_EQ(view().checkedModelNodes().size(), 1);

    view().slotAllModelItemSelected(false);
    EXPECT_TRUE(view().checkedModelNodes().isEmpty());
    // Unchecking all reaches the unusable row as well, so no hidden check is left over.
    EXPECT_FALSE(value("M", BatchCheckColumn).toBool());
    EXPECT_EQ(header->checkState(), 0);
    EXPECT_EQ(states.last().at(0).value<Qt::CheckState>(), Qt::Unchecked);
}

TEST_F(ModelTableTest, EmptyTableSpringsTheHeaderBoxBack)
{
    show();
    view().setTableMode(nlPrj::BatchProcessingMode);
    auto* header = static_cast<ModelInfoHorizontalHeader*>(view().horizontalHeader());
    ASSERT_EQ(view().rowCount(), 0);
    // A point inside the check box near the left edge of its section. The column does not move
    // when rows are added, so the point is used again further down.
    const QPoint box(header->sectionViewportPosition(BatchCheckColumn) + 8, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, box);
    EXPECT_EQ(header->checkState(), 0);
    EXPECT_FALSE(view().hasMultipleAlignableModels());
    EXPECT_TRUE(view().checkedModelNodes().isEmpty());

    scan("A");
    scan("frames only", 1);
    // Two rows are there, but the scan at step 1 has no point cloud. Two rows with clouds are
    // needed, so the answer changes only with "B".
    EXPECT_FALSE(view().hasMultipleAlignableModels());
    scan("B");
    EXPECT_TRUE(view().hasMultipleAlignableModels());
    // New rows count at once in batch mode: checking all, then a new row.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, box);
    EXPECT_EQ(header->checkState(), 2);
    scan("C");
    // The new row arrives unchecked while the older ones stay checked, so the header drops from
    // full to partial.
    EXPECT_EQ(header->checkState(), 1);
}

// ---- align checks

TEST_F(ModelTableTest, FeatureChecksKeepOrderAndColour)
{
    // Ten rows, one more than the nine that can be checked, so the limit can be reached and
    // passed.
    const char* names[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"};
    for (const char* name : names) {
        scan(name);
    }
    view().setTableMode(nlPrj::FeatureAlignMode);
    QSignalSpy changed(&view(), &ModelInfoTableView::sigItemAlignCheckedChanged);
    QSignalSpy states(&view(), &ModelInfoTableView::sigAlignAllItemCheckStateChange);
    // Calls the slot a check box click leads to, so this test needs no visible window.
    const auto toggle = [this](const char* name) {
        view().slotItemAlignFeatureCheckboxClicked(cell(name, FeatureCheckColumn));
    };
    const auto order = [this](const char* name) { return value(name, FeatureOrderColumn).toInt(); };
    const auto colour = [this](const char* name) {
        return value(name, FeatureColourColumn).value<QColor>().name(QColor::HexArgb).toUpper();
    };
    for (const char* name : {"A", "B", "C"}) {
        toggle(name);
    }
    // The order is the place in the sequence of checking, starting at 1; 0 stands for an unchecked
    // row.
    EXPECT_EQ((std::vector<int>{order("A"), order("B"), order("C")}), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(colour("A"), "#FFEBBD38");
    EXPECT_EQ(colour("B"), "#FF544AE5");
    EXPECT_EQ(colour("C"), "#FFF585D0");
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(states.last().at(0).value<Qt::CheckState>(), Qt::PartiallyChecked);

    toggle("B");
    EXPECT_FALSE(value("B", FeatureCheckColumn).toBool());
    // Taking out number 2 closes the gap: C moves from 3 to 2 and B drops to 0.
    EXPECT_EQ((std::vector<int>{order("A"), order("B"), order("C")}), (std::vector<int>{1, 0, 2}));
    EXPECT_EQ(value("B", FeatureColourColumn).value<QColor>(), QColor(Qt::transparent));
    toggle("D");
    EXPECT_EQ(order("D"), 3);
    // D is third in order but gets the second colour, the one B gave up. Colours are handed out by
    // what is free and stay with their row, so C keeps its own while its number changes.
    EXPECT_EQ(colour("D"), "#FF544AE5");

    // A, C and D are checked already; these six bring the count to exactly nine.
    for (const char* name : {"B", "E", "F", "G", "H", "I"}) {
        toggle(name);
    }
    EXPECT_EQ(order("I"), 9);
    // Shows a placeholder first, so the text found later must come from the refused check and not
    // from an earlier toast.
    NlToast::showToast(QStringLiteral("-"), &view());
    toggle("J");
    EXPECT_FALSE(value("J", FeatureCheckColumn).toBool());
    EXPECT_EQ(order("J"), 0);
    EXPECT_EQ(lastToast(), QStringLiteral("最多只可选择9个模型"));

    view().setAllAlignChecked(false);
    for (const char* name : names) {
        EXPECT_FALSE(value(name, FeatureCheckColumn).toBool()) << name;
        EXPECT_EQ(order(name), 0) << name;
    }
    EXPECT_EQ(states.last().at(0).value<Qt::CheckState>(), Qt::Unchecked);
}

// Marker alignment works on a pair, so the third check is refused with a message until one of the
// two is taken back.
TEST_F(ModelTableTest, MarkerChecksTakeTwoRows)
{
    for (const char* name : {"A", "B", "C"}) {
        scan(name);
    }
    view().setTableMode(nlPrj::MarkerAlignMode);
    const auto toggle = [this](const char* name) {
        view().slotItemAlignMarkerCheckboxClicked(cell(name, MarkerCheckColumn));
    };
    toggle("A");
    toggle("B");
    EXPECT_EQ(value("A", MarkerOrderColumn).toInt(), 1);
    EXPECT_EQ(value("B", MarkerOrderColumn).toInt(), 2);
    NlToast::showToast(QStringLiteral("-"), &view());
    toggle("C");
    EXPECT_FALSE(value("C", MarkerCheckColumn).toBool());
    EXPECT_EQ(lastToast(), QStringLiteral("最多只可选择2个模型"));
    toggle("A");
    // B moves up to 1 when A is unchecked, which leaves 2 for C.
    EXPECT_EQ(value("B", MarkerOrderColumn).toInt(), 1);
    toggle("C");
    EXPECT_EQ(value("C", MarkerOrderColumn).toInt(), 2);
}

TEST_F(ModelTableTest, RowsWithoutPointCloudTakeNoAlignCheck)
{
    // The scan at step 2 has a point cloud and the one at step 1 has none; only the first can take
    // part in an alignment.
    scan("cloud");
    scan("frames", 1);
    show();
    view().setTableMode(nlPrj::FeatureAlignMode);
    // The slot is called directly, so the refusal has to be in the slot itself and not only in how
    // the box is drawn or clicked.
    view().slotItemAlignFeatureCheckboxClicked(cell("frames", FeatureCheckColumn));
    EXPECT_FALSE(value("frames", FeatureCheckColumn).toBool());
    // A check written directly is cleared when the state is worked out.
    model().setData(cell("frames", FeatureCheckColumn), true, Qt::DisplayRole);
    EXPECT_FALSE(value("frames", FeatureCheckColumn).toBool());

    // Clicking the name or the colour toggles the check in mode 2 ...
    click("cloud", NameColumn);
    EXPECT_TRUE(value("cloud", FeatureCheckColumn).toBool());
    click("cloud", FeatureColourColumn);
    EXPECT_FALSE(value("cloud", FeatureCheckColumn).toBool());
    click("frames", NameColumn);
    EXPECT_FALSE(value("frames", FeatureCheckColumn).toBool());
    // ... and only makes the row current in mode 0.
    view().setTableMode(nlPrj::NormalMode);
    click("cloud", NameColumn);
    EXPECT_FALSE(value("cloud", FeatureCheckColumn).toBool());
    EXPECT_EQ(currentName(), "cloud");
}

// Entering an align mode remembers the current row and leaving it brings that row back. If the row
// was deleted meanwhile, the top row becomes current instead.
TEST_F(ModelTableTest, LeavingAnAlignModeBringsTheRowBack)
{
    for (const char* name : {"A", "B", "C"}) {
        scan(name);
    }
    show();
    const auto node = [this](const char* name) { return view().nodeOfRow(row(name)); };
    struct Case
    {
        const char* what;
        bool removeCurrent;
    };
    for (const Case c : {Case{"same row again", false}, Case{"row deleted meanwhile", true}}) {
        SCOPED_TRACE(c.what);
        view().selectNode(node("B"));
        ASSERT_EQ(currentName(), "B");
        view().setTableMode(nlPrj::FeatureAlignMode);
        // A click on another row during the align mode must not change which row is brought back.
        click("C", NameColumn);
        if (c.removeCurrent) {
            ASSERT_TRUE(m_manager.removeNode(node("B")));
        }
        // Attached after the click and the removal, so it counts what leaving the mode sends and
        // nothing else.
        QSignalSpy chosen(&view(), &ModelInfoTableView::sigChooseChange);
        view().setTableMode(nlPrj::NormalMode);
        // The fallback is read after the removal, when row 0 is already the row expected to be
        // chosen.
        const std::string expected = c.removeCurrent ? view().nodeOfRow(0)->name() : "B";
        EXPECT_EQ(currentName(), expected);
        // Exactly one signal must be sent even when the same row comes back, since listeners rely
        // on it to show the model again.
        ASSERT_EQ(chosen.count(), 1);
        EXPECT_EQ(chosen.first().at(0).toString(),
                  QString::fromStdString(view().nodeOfRow(view().currentIndex().row())->guid()));
        EXPECT_TRUE(view().selectionModel()->isRowSelected(view().currentIndex().row(), QModelIndex()));
        // The click on C left a check in the feature column; the next case starts without it.
        view().setAllAlignChecked(false);
    }
}

// ---- rename in place

TEST(ModelTableRename, Decisions)
{
    // The typed text is dropped if it is unchanged, blank or not usable as a name. A match with
    // any row that ignores case is a duplicate, the row itself included, so "SCAN" is refused for
    // "Scan". Spaces are not trimmed, so " Scan" counts as a new name.
    const QStringList rows = {"Scan", "Other"};
    const struct
    {
        const char* typed;
        RenameDecision expected;
    } cases[] = {
        {"Scan", RenameDecision::Drop},      {"   ", RenameDecision::Drop},      {"", RenameDecision::Drop},
        {"..", RenameDecision::Drop},        {"a/b", RenameDecision::Drop},      {"SCAN", RenameDecision::Duplicate},
        {"other", RenameDecision::Duplicate}, {"New", RenameDecision::Accept},   {" Scan", RenameDecision::Accept},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(checkRename(QStringLiteral("Scan"), QString::fromUtf8(c.typed), rows), c.expected) << c.typed;
    }
}

TEST_F(ModelTableTest, RenameInPlace)
{
    scan("Scan");
    scan("Other");
    show();
    QList<bool> input;
    // Records each time the view switches the input of the 3-D view, in order: false for off, true
    // for on.
    view().setViewInputSwitch([&input](bool on) { input.append(on); });
    QSignalSpy renamed(&view(), &ModelInfoTableView::sigNameChanged);
    // The cases share one node, and the one that succeeds stands last because the others expect
    // the name to be "Scan" still.
    const struct
    {
        const char* typed;
        const char* nameAfter;
        bool dialog;
    } cases[] = {
        {"other", "Scan", true}, {"sCAN", "Scan", true}, {"  ", "Scan", false},
        {"Scan", "Scan", false}, {"Renamed", "Renamed", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        input.clear();
        renamed.clear();
        const int r = row("Scan") >= 0 ? row("Scan") : row("Renamed");
        const NodePtr node = view().nodeOfRow(r);
        // Made anew for each case, so its list holds the windows of this case alone.
        ModalAnswerer answerer;
        view().slotItemEditerFinsih(model().index(r, NameColumn), QString::fromUtf8(c.typed));
        QTest::qWait(20);
        // The dialog does not block the slot, so the test waits until the view has let go of it
        // before checking the result.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view().duplicateNameDialog() == nullptr; }));
        EXPECT_EQ(node->name(), c.nameAfter);
        if (c.dialog) {
            ASSERT_EQ(answerer.seen.size(), 1);
            EXPECT_TRUE(answerer.seen.first().contains(QStringLiteral("名称重复"))) << answerer.seen.first().toStdString();
            EXPECT_TRUE(answerer.seen.first().contains(QStringLiteral("错误提示")));
            // The 3-D view is off while the dialog shows and on again later.
            EXPECT_EQ(input, QList<bool>{false});
            // The 3-D view is switched on again a little after the dialog has gone, so the second
            // entry has to be waited for.
            EXPECT_TRUE(QTest::qWaitFor([&] { return input.size() == 2; }, 1000));
            EXPECT_EQ(input, (QList<bool>{false, true}));
        } else {
            EXPECT_TRUE(answerer.seen.isEmpty());
            EXPECT_TRUE(input.isEmpty());
        }
        const bool accepted = std::string(c.nameAfter) != "Scan";
        ASSERT_EQ(renamed.count(), accepted ? 1 : 0);
        if (accepted) {
            EXPECT_EQ(renamed.first().at(0).toString(), QString::fromStdString(node->guid()));
            EXPECT_EQ(renamed.first().at(1).toString(), QStringLiteral("Renamed"));
            // The signal carries the node as an untyped shared pointer; comparing addresses shows
            // it is the same object and not a copy.
            EXPECT_EQ(renamed.first().at(2).value<std::shared_ptr<void>>().get(), node.get());
            EXPECT_EQ(value("Renamed", NameColumn).toString(), QStringLiteral("Renamed"));
        }
    }

    // The editor refuses the characters a name may not hold.
    view().setCurrentIndex(cell("Renamed", NameColumn));
    view().slotItemDoubleClicked(cell("Renamed", NameColumn));
    auto* editor = view().findChild<QLineEdit*>(QStringLiteral("ModelNameEditor"));
    ASSERT_NE(editor, nullptr);
    editor->clear();
    // Typed key by key, so each character passes the editor's input check singly; the nine
    // forbidden ones vanish and "a" and "b" stay.
    QTest::keyClicks(editor, QStringLiteral("a\\/:*?\"<>|b"));
    EXPECT_EQ(editor->text(), QStringLiteral("ab"));
}

// ---- keyframe column

TEST_F(ModelTableTest, KeyframeColumnFollowsTheScanModes)
{
    const struct
    {
        const char* modes; // null: property not set
        bool editable;
    } cases[] = {{nullptr, true}, {"", true}, {"0", true}, {"0,4", true}, {"0,2", false}, {"1", false},
                 {"3,0", false},  {"x", true}};
    // A running number gives each scan its own name: "scan0", "scan1" and so on.
    int round = 0;
    for (const auto& c : cases) {
        NodePtr node = scan(("scan" + std::to_string(round++)).c_str());
        if (c.modes) {
            node->setProperty(nl::PropertyId::ScanPattern, c.modes);
        }
        // The property is a comma-separated list. One entry of 1, 2 or 3 is enough to block
        // editing, as in "0,2" and "3,0"; a missing property or a text that is no number leaves it
        // allowed.
        EXPECT_EQ(ModelInfoTableView::isKeyframeEditable(node), c.editable) << (c.modes ? c.modes : "unset");
        view().selectNode(node);
        // Choosing the node is enough to show or hide the column, without a change of mode.
        EXPECT_EQ(view().isColumnHidden(KeyframeColumn), !c.editable) << (c.modes ? c.modes : "unset");
    }
    // With no row chosen the column counts as editable, so an empty table shows it.
    EXPECT_TRUE(ModelInfoTableView::isKeyframeEditable(nullptr));
}

// A listener of the choice that rebuilds the rows (as opening a project
// does) frees the selection model's current index under the table's slot.
TEST_F(ModelTableTest, ChoosingARowSurvivesAListenerThatRebuildsTheRows)
{
    scan("first");
    scan("second");
    m_model->slotCurrentProjectChanged(m_manager.project());
    show();
    int rebuilt = 0;
    QObject::connect(&view(), &ModelInfoTableView::sigChooseChange, &view(), [&] {
        ++rebuilt;
        m_model->slotCurrentProjectChanged(m_manager.project());
    });
    // Picks the row that is not current. Selecting the current row again would change nothing, and
    // the signal under test would not be sent.
    view().selectRow(view().currentIndex().row() == 0 ? 1 : 0);
    // The listener runs once: rebuilding the rows from within the signal must not set off another
    // choice, which would loop.
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(view().rowCount(), 2);
}

// ---- continue scan

TEST_F(ModelTableTest, ContinuingNeedsTheScanner)
{
    scan("A");
    scan("B");
    // The current row is A while the menu below belongs to B, so the GUIDs in the signals tell
    // which row each path acts on.
    view().selectNode(view().nodeOfRow(row("A")));
    QSignalSpy goOn(&view(), &ModelInfoTableView::sigGoOnAct);
    view().setTableMode(nlPrj::BatchProcessingMode);
    view().slotAllModelItemSelected(true);
    ASSERT_TRUE(view().prepareContextMenu(cell("B", MoreColumn)));
    {
        ModalAnswerer answerer;
        view().goOnScanCurrent();
        view().menuAction(modelmenu::ContinueScan)->trigger();
        // Both calls return only after their dialog has been answered, so both texts are there
        // without waiting.
        ASSERT_EQ(answerer.seen.size(), 2);
        for (const QString& texts : answerer.seen) {
            EXPECT_TRUE(texts.contains(QStringLiteral("扫描仪未连接"))) << texts.toStdString();
        }
    }
    EXPECT_EQ(goOn.count(), 0);
    // A refused attempt leaves the batch checks alone; they are cleared only when the scan really
    // goes on.
    EXPECT_EQ(view().checkedModelNodes().size(), 2);

    view().setScannerConnected(true);
    // The menu entry in batch mode clears the batch checks first.
    int checkedAtSignal = -1;
    // The number of checks is read inside the signal. Read afterwards, it could not show that the
    // clearing came before the signal.
    QObject::connect(&view(), &ModelInfoTableView::sigGoOnAct, &view(),
                     [&] { checkedAtSignal = view().checkedModelNodes().size(); });
    view().menuAction(modelmenu::ContinueScan)->trigger();
    ASSERT_EQ(goOn.count(), 1);
    EXPECT_EQ(goOn.last().at(0).toString(), value("B", GuidColumn).toString());
    EXPECT_EQ(checkedAtSignal, 0);
    view().goOnScanCurrent();
    ASSERT_EQ(goOn.count(), 2);
    // goOnScanCurrent follows the current row, which is still A, although the menu was last
    // prepared for B.
    EXPECT_EQ(goOn.last().at(0).toString(), value("A", GuidColumn).toString());
}

// ---- the row menu

TEST_F(ModelTableTest, MenuEntriesFollowTheRowAndActOnIt)
{
    // These three rows differ in what they hold: a scan of another type, an imported cloud without
    // scan data, and a scan with frames but no cloud. The menu must differ accordingly.
    scan("marker set", 2, 5);
    importedCloud("cloud");
    scan("frames", 1);
    // Collects the texts of the visible entries in menu order, so one comparison checks both the
    // choice and the order of entries.
    const auto shown = [this] {
        QStringList rows;
        for (int e = 0; e < modelmenu::MenuRowCount; ++e) {
            if (view().menuAction(static_cast<modelmenu::Entry>(e))->isVisible()) {
                rows << QString::fromUtf8(modelmenu::entryText(static_cast<modelmenu::Entry>(e)));
            }
        }
        return rows;
    };
    // The entry's action and the widget that draws it keep separate enabled states; this checks on
    // each call that they agree.
    const auto enabled = [this](modelmenu::Entry e) {
        const bool on = view().menuAction(e)->isEnabled();
        EXPECT_EQ(view().menuRow(e)->isMenuEnabled(), on);
        return on;
    };
    ASSERT_TRUE(view().prepareContextMenu(cell("marker set", MoreColumn)));
    EXPECT_EQ(shown(), (QStringList{"重命名", "删除", "移动到全局标记点库"}));

    ASSERT_TRUE(view().prepareContextMenu(cell("cloud", MoreColumn)));
    EXPECT_EQ(shown(), (QStringList{"导出模型", "撤销所有编辑", "关键帧编辑", "继续扫描", "重命名", "删除"}));
    EXPECT_TRUE(enabled(modelmenu::ExportAll));
    EXPECT_TRUE(enabled(modelmenu::ExportPointCloud));
    // The model holds a point cloud but no mesh or texture, so of the single exports only that of
    // the cloud is possible.
    EXPECT_FALSE(enabled(modelmenu::ExportMesh));
    EXPECT_FALSE(enabled(modelmenu::ExportTexture));
    EXPECT_FALSE(enabled(modelmenu::UndoAllEdits));
    EXPECT_FALSE(enabled(modelmenu::ContinueScan));
    EXPECT_FALSE(enabled(modelmenu::KeyframeEdit));

    // A scan of frames only, closed, without undo history.
    ASSERT_TRUE(view().prepareContextMenu(cell("frames", MoreColumn)));
    for (auto e : {modelmenu::ExportAll, modelmenu::ExportPointCloud, modelmenu::ExportMesh, modelmenu::ExportTexture,
                   modelmenu::UndoAllEdits}) {
        EXPECT_FALSE(enabled(e)) << e;
    }

    // Each entry acts on the row of its menu, with the row's guid and node.
    ASSERT_TRUE(view().prepareContextMenu(cell("cloud", MoreColumn)));
    // Noted from the row the menu was just prepared for. Triggered entries use the row of the
    // latest prepareContextMenu call, so the menu had to be prepared again after "frames".
    const QString guid = value("cloud", GuidColumn).toString();
    const NodePtr node = view().nodeOfRow(row("cloud"));
    // Signals are given in string form because their parameter lists differ, and a table of member
    // pointers would need a single type.
    const struct
    {
        modelmenu::Entry entry;
        const char* signal;
    } acts[] = {{modelmenu::ExportAll, SIGNAL(sigExportAll(QString, std::shared_ptr<void>))},
                {modelmenu::ExportPointCloud, SIGNAL(sigExportPointClound(QString, std::shared_ptr<void>))},
                {modelmenu::ExportMesh, SIGNAL(sigExportMesh(QString, std::shared_ptr<void>))},
                {modelmenu::ExportTexture, SIGNAL(sigExportTexture(QString, std::shared_ptr<void>))},
                {modelmenu::UndoAllEdits, SIGNAL(sigRedoAct(QString, std::shared_ptr<void>))},
                {modelmenu::Delete, SIGNAL(sigDeleteAct(QString, std::shared_ptr<void>))},
                {modelmenu::MoveToLibrary, SIGNAL(sigMoveGlobalMarker(std::shared_ptr<void>))},
                {modelmenu::KeyframeEdit, SIGNAL(sigFrameBtnClicked(std::shared_ptr<void>))}};
    for (const auto& a : acts) {
        QSignalSpy spy(&view(), a.signal);
        view().menuAction(a.entry)->trigger();
        ASSERT_EQ(spy.count(), 1) << a.signal;
        const QList<QVariant> args = spy.first();
        // Signals with two arguments carry the GUID first and the node second; the others carry
        // just the node. The node is thus the last argument in either case.
        if (args.size() == 2) {
            EXPECT_EQ(args.at(0).toString(), guid) << a.signal;
        }
        EXPECT_EQ(args.last().value<std::shared_ptr<void>>().get(), node.get()) << a.signal;
    }
    // Keyframe editing made the row current.
    EXPECT_EQ(currentName(), "cloud");

    // Rename opens the editor on the row's name.
    show();
    // The view was shown first because the editor opens inside it, on the row of the menu.
    view().menuAction(modelmenu::Rename)->trigger();
    auto* editor = view().findChild<QLineEdit*>(QStringLiteral("ModelNameEditor"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("cloud"));

    // The row gone, the entries do nothing.
    ASSERT_TRUE(m_manager.removeNode(node));
    // The test still holds the node, so the pointer alone would look valid. The entry has to
    // notice that the row has left the table.
    QSignalSpy deleted(&view(), &ModelInfoTableView::sigDeleteAct);
    view().menuAction(modelmenu::Delete)->trigger();
    EXPECT_EQ(deleted.count(), 0);
}

TEST_F(ModelTableTest, DeletedRowsCloseUpTheOrders)
{
    for (const char* name : {"A", "B", "C"}) {
        scan(name);
    }
    // The three checks get orders 1, 2 and 3, which stay with the rows when the table goes back to
    // the normal mode.
    view().setTableMode(nlPrj::FeatureAlignMode);
    for (const char* name : {"A", "B", "C"}) {
        view().slotItemAlignFeatureCheckboxClicked(cell(name, FeatureCheckColumn));
    }
    view().setTableMode(nlPrj::NormalMode);
    // Nothing is connected to sigDeleteAct yet. The signal only asks for the deletion, so without
    // a listener that removes the node the row and its order stay, as when the user says no.
    ASSERT_TRUE(view().prepareContextMenu(cell("B", MoreColumn)));
    // A deletion the user declines leaves every order.
    view().menuAction(modelmenu::Delete)->trigger();
    EXPECT_EQ(value("A", FeatureOrderColumn).toInt(), 1);
    EXPECT_EQ(value("B", FeatureOrderColumn).toInt(), 2);
    EXPECT_EQ(value("C", FeatureOrderColumn).toInt(), 3);
    // Carried out, the row with order 3 moves to 2 before the signal returns.
    QObject::connect(&view(), &ModelInfoTableView::sigDeleteAct, &view(), [this](QString, std::shared_ptr<void> n) {
        // Removes the node while the signal is still being sent, so the view has to cope with its
        // row disappearing before the menu action returns.
        m_manager.removeNode(std::static_pointer_cast<nl::ProjectNode>(n));
    });
    view().menuAction(modelmenu::Delete)->trigger();
    EXPECT_EQ(row("B"), -1);
    EXPECT_EQ(value("A", FeatureOrderColumn).toInt(), 1);
    EXPECT_EQ(value("C", FeatureOrderColumn).toInt(), 2);
    // The next check follows on.
    scan("D");
    view().setTableMode(nlPrj::FeatureAlignMode);
    view().slotItemAlignFeatureCheckboxClicked(cell("D", FeatureCheckColumn));
    // Two checks are left, numbered 1 and 2 after the gap closed, so the new one gets 3. Had C
    // kept its old 3, this number would occur twice.
    EXPECT_EQ(value("D", FeatureOrderColumn).toInt(), 3);

    // Marker checks: the one left keeps order 1.
    view().setTableMode(nlPrj::MarkerAlignMode);
    view().slotItemAlignMarkerCheckboxClicked(cell("A", MarkerCheckColumn));
    view().slotItemAlignMarkerCheckboxClicked(cell("C", MarkerCheckColumn));
    // Here the node is removed through the manager and not through the menu, so the orders must
    // close up for any kind of removal. Marker orders are counted apart from feature orders.
    ASSERT_TRUE(m_manager.removeNode(view().nodeOfRow(row("A"))));
    EXPECT_EQ(value("C", MarkerOrderColumn).toInt(), 1);
}

TEST_F(ModelTableTest, MenuRowsHighlightUnderTheMouse)
{
    scan("A", 4);
    show();
    ASSERT_TRUE(view().prepareContextMenu(cell("A", MoreColumn)));
    QMenu* menu = view().contextMenu();
    // popup returns at once, while exec would block the test until the menu closed.
    menu->popup(view().mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    for (auto entry : {modelmenu::Rename, modelmenu::Delete, modelmenu::ExportModel}) {
        // The event is sent straight to the menu with the position of the entry, so the test does
        // not depend on the real mouse pointer.
        QMouseEvent move(QEvent::MouseMove, menu->actionGeometry(view().menuAction(entry)).center(), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(menu, &move);
        for (int e = 0; e < modelmenu::MenuRowCount; ++e) {
            // Exactly one row may be highlighted: moving on must also clear the row left behind.
            EXPECT_EQ(view().menuRow(static_cast<modelmenu::Entry>(e))->isHovered(), e == entry) << entry << " " << e;
        }
    }
    QMenuWidget* exportRow = view().menuRow(modelmenu::ExportModel);
    // Opened by hand beside its parent row. The parent must keep its highlight while the export
    // menu is open and lose it when that menu is hidden.
    view().exportMenu()->popup(menu->mapToGlobal(menu->actionGeometry(view().menuAction(modelmenu::ExportModel)).topRight()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view().exportMenu()));
    EXPECT_TRUE(exportRow->styleSheet().contains(QStringLiteral("#FF5558")));
    view().exportMenu()->hide();
    EXPECT_TRUE(exportRow->styleSheet().contains(QStringLiteral("#555555")));
    menu->hide();
}

// ---- texts

TEST_F(ModelTableTest, TextsInBothLanguages)
{
    scan("Scan_01", 4);
    scan("Scan_02", 2);
    importedCloud("Imported");
    // Pictures are taken only if this variable names a folder. Without it the test still checks
    // the texts and widths in both languages.
    const QString shots = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
    // The style sheet belongs to the whole application, so it is kept here and put back at the end
    // for the tests that follow.
    const QString previousSheet = qApp->styleSheet();
    if (!shots.isEmpty()) {
        NlSkin::apply(*qApp);
        // The panel's page gives the table its dark ground.
        view().setStyleSheet(QStringLiteral("QTableView { background: #383838; border: none; }"));
    }
    show();
    view().setEditAction(701);
    for (bool english : {false, true}) {
        ASSERT_TRUE(nltest::useEnglish(english));
        // Language change events wait in the queue; delivering them now updates all texts before
        // they are read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        for (int e = 0; e < modelmenu::EntryCount; ++e) {
            QMenuWidget* row = view().menuRow(static_cast<modelmenu::Entry>(e));
            // A label left untranslated shows Chinese characters in the English round, or none in
            // the Chinese one, and fails either way.
            EXPECT_EQ(nltest::hasHan(row->nameLabel()->text()), !english) << e;
        }
        // The open menu makes room for every row's text in this language.
        ASSERT_TRUE(view().prepareContextMenu(cell("Scan_01", MoreColumn)));
        // The menu has to be open before it is measured, since its entries get their final places
        // when it is laid out for showing.
        view().contextMenu()->popup(view().mapToGlobal(QPoint(200, 60)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view().contextMenu()));
        for (int e = 0; e < modelmenu::MenuRowCount; ++e) {
            const auto entry = static_cast<modelmenu::Entry>(e);
            if (view().menuAction(entry)->isVisible()) {
                EXPECT_GE(view().contextMenu()->actionGeometry(view().menuAction(entry)).width(),
                          view().menuRow(entry)->sizeHint().width())
                    << e;
            }
        }
        view().contextMenu()->hide();
        if (shots.isEmpty()) {
            continue;
        }
        const QString lang = english ? QStringLiteral("en") : QStringLiteral("zh");
        view().selectNode(view().nodeOfRow(row("Scan_01")));
        for (int mode : {0, 1, 2}) {
            view().setTableMode(static_cast<nlPrj::ModelTableMode>(mode));
            if (mode == 1) {
                // Checks one of the scans, so the picture shows the column with both a checked and
                // an unchecked box.
                view().slotItemCheckboxClicked(cell("Scan_02", BatchCheckColumn));
            }
            if (mode == 2) {
                // Scan_02 is checked first and becomes number 1, Scan_01 number 2, so the picture
                // shows an order that differs from the names.
                view().slotItemAlignFeatureCheckboxClicked(cell("Scan_02", FeatureCheckColumn));
                view().slotItemAlignFeatureCheckboxClicked(cell("Scan_01", FeatureCheckColumn));
            }
            // Gives the view time to work off its pending layout and paint events before the
            // picture is taken.
            QTest::qWait(20);
            view().grab().save(QDir(shots).filePath(QStringLiteral("modeltable_mode%1_%2.png").arg(mode).arg(lang)));
        }
        // Takes back the checks and the mode set for the pictures, so the round in the other
        // language starts from the same state.
        view().setAllAlignChecked(false);
        view().setTableMode(nlPrj::NormalMode);
        view().slotAllModelItemSelected(false);
        ASSERT_TRUE(view().prepareContextMenu(cell("Scan_01", MoreColumn)));
        view().contextMenu()->popup(view().mapToGlobal(QPoint(200, 60)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view().contextMenu()));
        view().exportMenu()->popup(view().mapToGlobal(QPoint(420, 60)));
        QTest::qWait(50);
        view().contextMenu()->grab().save(QDir(shots).filePath(QStringLiteral("modeltable_menu_%1.png").arg(lang)));
        view().exportMenu()->grab().save(QDir(shots).filePath(QStringLiteral("modeltable_export_%1.png").arg(lang)));
        view().exportMenu()->hide();
        view().contextMenu()->hide();
    }
    // The language applies to the whole test program, and other tests compare Chinese texts, so it
    // is set back and the change delivered before leaving.
    nltest::useEnglish(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    qApp->setStyleSheet(previousSheet);
}

} // namespace tableview_test
