// The model table on a real project: rows follow the project manager,
// status and alignability come from the store and the open documents, and
// reading or painting the table changes no document.
#include "LogCapture.h"
#include "ModelInfoDelegate.h"
#include "ModelInfoHorizontalHeader.h"
#include "ModelInfoModel.h"
#include "ModelSubProject.h"
#include "ModelTableMode.h"
#include "ModelTableRules.h"
#include "NaloDocument.h"
#include "NaloProject.h"
#include "NaloProjectManager.h"
#include "PointCloud.h"
#include "ProjectNode.h"
#include "ProjectPropertyId.h"
#include "ScanSubProject.h"
#include "TestSupport.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QMouseEvent>
#include <QStyleOptionViewItem>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QUndoStack>
#include <gtest/gtest.h>

namespace {

using namespace modeltable;

// Spreads the points so that no two coincide, since x grows by 0.5 with each one. Point 7, for
// example, lies at (3.5, 0.5, 1.0), because 7 % 5 is 2.
std::shared_ptr<DIZ::PointCloud> cloudOf(int points)
{
    auto cloud = std::make_shared<DIZ::PointCloud>(false, false);
    cloud->Resize(points);
    for (int i = 0; i < points; ++i) {
        cloud->SetPointCoord(i, DIZ::Vector3(i * 0.5, (i % 5) * 0.25, 1.0));
    }
    return cloud;
}

class ModelInfoModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_manager.newProject(m_dir.path() + QStringLiteral("/proj"), QStringLiteral("proj")));
    }

    // The manager is looked up at each call rather than handed over once. The closure captures the
    // fixture, so a model using it must not outlive the test.
    ProjectManagerLookup lookup()
    {
        return [this] { return &m_manager; };
    }

    // Names from top to bottom, so a comparison checks the order of the rows as well as their
    // content.
    static QStringList names(const QAbstractItemModel& model)
    {
        QStringList out;
        for (int row = 0; row < model.rowCount(); ++row) {
            out << model.data(model.index(row, NameColumn)).toString();
        }
        return out;
    }

    // The node is created first and gets its step and kind afterwards. A model that listens has
    // inserted the row by then, so it has to work out status from the node when asked and not at
    // insertion.
    std::shared_ptr<nl::ScanSubProject> scanAt(const QString& name, int step, int kind = 2)
    {
        auto scan = m_manager.createScanSubProject(name);
        EXPECT_TRUE(scan);
        scan->setScanStep(step);
        scan->setType(kind);
        return scan;
    }

    // With 0 points the node gets no cloud at all, not an empty one. A null meshFlag leaves
    // ModelType unset, which is a different case from the value "0".
    std::shared_ptr<nl::ModelSubProject> model(const QString& name, int points, const char* meshFlag)
    {
        auto node = m_manager.createModelSubProject(name, points > 0 ? cloudOf(points) : nullptr);
        EXPECT_TRUE(node);
        if (meshFlag) {
            node->setProperty(nl::PropertyId::ModelType, meshFlag);
        }
        return node;
    }

    // Declared before the manager so that it is destroyed after it, and the project's files
    // outlive the manager that uses them.
    nltest::TempDir m_dir;
    NaloProjectManager m_manager;
};

TEST_F(ModelInfoModelTest, RowsFollowTheProjectManager)
{
    ModelInfoModel model(lookup(), nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The manager already has a project open, but the model has not been told. Until a project
    // change arrives it shows one blank row: no name, status 0, not alignable.
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.columnCount(), 17);
    EXPECT_FALSE(model.data(model.index(0, NameColumn)).isValid());
    EXPECT_EQ(model.data(model.index(0, StatusColumn)).toInt(), 0);
    EXPECT_FALSE(model.data(model.index(0, AlignableColumn)).toBool());

    // Sub-projects made before the project is (re)opened: the project
    // change lists them last child first.
    scanAt(QStringLiteral("A"), 2);
    scanAt(QStringLiteral("B"), 3);
    scanAt(QStringLiteral("C"), 4);
    // Saved before closing, so that the reopened project still has its three children. A return of
    // 0 means success.
    ASSERT_EQ(m_manager.saveProject(), 0u);
    // Taken while the project is open, because it is needed after closing.
    const QString root = m_manager.projectFilePath();
    m_manager.closeProject();
    // Closing removes the blank row as well, so the model has no rows without a project.
    EXPECT_EQ(model.rowCount(), 0);
    ASSERT_TRUE(m_manager.openProject(root));
    // Creation order was A, B, C, and last child first gives C, B, A. This matches what live
    // insertion at the top would have produced.
    EXPECT_EQ(names(model), (QStringList{"C", "B", "A"}));

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    // This one arrives through the manager's own notice as a single insertion at row 0, without a
    // reset.
    auto d = scanAt(QStringLiteral("D"), 2);
    EXPECT_EQ(names(model), (QStringList{"D", "C", "B", "A"}));
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.first().at(1).toInt(), 0);
    EXPECT_EQ(model.data(model.index(0, GuidColumn)).toString(), QString::fromStdString(d->guid()));
    // The column hands out the node as a shared pointer to void, so the address is compared rather
    // than the content.
    EXPECT_EQ(model.data(model.index(0, NodeColumn)).value<std::shared_ptr<void>>().get(), d.get());

    // Removal is by identity: the same sub-project opened by another manager
    // (same guid, same name) is another node and removes nothing.
    NaloProjectManager other;
    // D was made after the last save. Saving again gives the second manager the same four children
    // to read.
    ASSERT_EQ(m_manager.saveProject(), 0u);
    ASSERT_TRUE(other.openProject(root));
    std::shared_ptr<nl::ProjectNode> otherB;
    for (const auto& node : other.nodeList()) {
        if (node->name() == "B") {
            otherB = node;
        }
    }
    ASSERT_TRUE(otherB);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    nltest::LogCapture::instance().clear();
    // Name and guid both match a row here, but the pointer does not, so the row has to stay.
    model.slotModelDataRemoved(otherB);
    EXPECT_EQ(removed.count(), 0);
    // The message is written even when no row is removed, so it says that the notice came and not
    // that the table changed.
    EXPECT_TRUE(nltest::LogCapture::instance().contains("[modelinfo remove]B  " + otherB->guid()));

    std::shared_ptr<nl::ProjectNode> b;
    // Now the node that this model's manager holds, which does match a row by pointer.
    for (const auto& node : m_manager.nodeList()) {
        if (node->name() == "B") {
            b = node;
        }
    }
    ASSERT_TRUE(m_manager.removeNode(b));
    EXPECT_EQ(names(model), (QStringList{"D", "C", "A"}));
    EXPECT_EQ(removed.count(), 1);
    // The view's own lookup by node finds rows by identity too.
    EXPECT_EQ(model.match(model.index(0, NodeColumn), Qt::DisplayRole,
                          QVariant::fromValue(std::static_pointer_cast<void>(d)), 1, Qt::MatchExactly),
              QModelIndexList{model.index(0, NodeColumn)});

    m_manager.closeProject();
    // Closing drops the three rows that are left.
    EXPECT_EQ(model.rowCount(), 0);
    other.closeProject();
}

TEST_F(ModelInfoModelTest, SaveKeepsRowsWhileTheCountHolds)
{
    ModelInfoModel model(lookup(), nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Tells the model of the open, still empty project. This clears the blank row, so the two
    // nodes made next are rows 0 and 1.
    model.slotCurrentProjectChanged(m_manager.project());
    scanAt(QStringLiteral("s"), 2);
    this->model(QStringLiteral("m"), 10, nullptr);
    ASSERT_EQ(model.rowCount(), 2);
    // The tick lives in the table's row and not in the node, so its survival shows that the row
    // was not rebuilt.
    ASSERT_TRUE(model.setData(model.index(1, BatchCheckColumn), true));

    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    nltest::LogCapture::instance().clear();
    // Two rows and two children agree, so the rows are kept and no reset is sent.
    model.slotProjectSaved(m_manager.project());
    EXPECT_TRUE(nltest::LogCapture::instance().contains("[modelinfo] project saved"));
    EXPECT_EQ(reset.count(), 0);
    EXPECT_TRUE(model.data(model.index(1, BatchCheckColumn)).toBool());

    // A child the model did not hear of: the rows are rebuilt, checks lost.
    std::shared_ptr<nl::ProjectNode> group;
    // Added to the project directly, past the manager, so no insertion reaches the model. There
    // are now 3 children against 2 rows, and the next save notice shows the difference.
    ASSERT_EQ(m_manager.project()->addNode("g", nullptr, group), 0);
    model.slotProjectSaved(m_manager.project());
    // One reset replaces the rows, again with the last child first, and the tick on "s" goes with
    // the old row.
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(names(model), (QStringList{"g", "m", "s"}));
    for (int row = 0; row < 3; ++row) {
        EXPECT_FALSE(model.data(model.index(row, BatchCheckColumn)).toBool());
    }
}

TEST_F(ModelInfoModelTest, SetDataKeepsChoicesAndRenamesTheNode)
{
    ModelInfoModel model(lookup(), nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.slotCurrentProjectChanged(m_manager.project());
    auto scan = scanAt(QStringLiteral("扫描"), 3);
    // The other cells are reached as siblings of this index. No rows are added or removed in this
    // test, so it stays valid.
    const QModelIndex row = model.index(0, 0);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    ASSERT_TRUE(model.setData(row.sibling(0, FeatureColourColumn), QColor(Qt::green)));
    // Ticking the box leaves the colour as it was. Clearing it sets the colour to transparent, so
    // the old choice is lost and does not come back with the next tick.
    ASSERT_TRUE(model.setData(row.sibling(0, FeatureCheckColumn), true));
    EXPECT_EQ(model.data(row.sibling(0, FeatureColourColumn)).value<QColor>(), QColor(Qt::green));
    ASSERT_TRUE(model.setData(row.sibling(0, FeatureCheckColumn), false));
    EXPECT_EQ(model.data(row.sibling(0, FeatureColourColumn)).value<QColor>(), QColor(Qt::transparent));
    ASSERT_TRUE(model.setData(row.sibling(0, MarkerColourColumn), QColor(Qt::blue)));
    // The marker pair behaves the same, even when the box was not ticked beforehand.
    ASSERT_TRUE(model.setData(row.sibling(0, MarkerCheckColumn), false));
    EXPECT_EQ(model.data(row.sibling(0, MarkerColourColumn)).value<QColor>(), QColor(Qt::transparent));

    // Drops the notices of the colour writes, so that the count below belongs to the rename.
    changed.clear();
    // The new name goes into the node, and the one notice covers exactly this cell: both of its
    // corners are the same index.
    ASSERT_TRUE(model.setData(row.sibling(0, NameColumn), QStringLiteral("新名"), Qt::DisplayRole));
    EXPECT_EQ(scan->name(), "新名");
    EXPECT_EQ(model.data(row.sibling(0, NameColumn)).toString(), QStringLiteral("新名"));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().at(0).toModelIndex(), row.sibling(0, NameColumn));
    EXPECT_EQ(changed.first().at(1).toModelIndex(), row.sibling(0, NameColumn));
    EXPECT_EQ(model.data(row.sibling(0, NameColumn), Qt::ToolTipRole).toString(), QStringLiteral("新名"));
    EXPECT_FALSE(model.data(row.sibling(0, StatusColumn), Qt::ToolTipRole).isValid());
    // Column 9 also answers with the name, here under the edit role.
    EXPECT_EQ(model.data(row.sibling(0, 9), Qt::EditRole).toString(), QStringLiteral("新名"));

    // These columns give back exactly what was put in. The guid is among them, so the row's value
    // can differ from the guid of its node.
    const struct
    {
        int column;
        QVariant value;
    } cases[] = {{NameVisibleColumn, false}, {MarkerOrderColumn, 3}, {FeatureOrderColumn, 4},
                 {GuidColumn, QStringLiteral("g")}, {BatchCheckColumn, true}};
    for (const auto& c : cases) {
        ASSERT_TRUE(model.setData(row.sibling(0, c.column), c.value));
        EXPECT_EQ(model.data(row.sibling(0, c.column)), c.value) << c.column;
    }
    // Computed columns take nothing.
    ASSERT_TRUE(model.setData(row.sibling(0, StatusColumn), 6));
    // The scan is at step 3, which gives status 3. The 6 written above was dropped although
    // setData returned true.
    EXPECT_EQ(model.data(row.sibling(0, StatusColumn)).toInt(), 3);
    // The whole record comes from column 0 and carries the earlier writes: the tick, and the 4
    // that went in through FeatureOrderColumn.
    const auto record = model.data(row.sibling(0, 0), Qt::UserRole).value<nlPrj::ModelInfo>();
    EXPECT_TRUE(record.batchChecked);
    EXPECT_EQ(record.featureAlignOrder, 4);
    EXPECT_EQ(record.node.get(), scan.get());

    QSignalSpy aboutToRemove(&model, &QAbstractItemModel::rowsAboutToBeRemoved);
    // There is one row, so {0, 2} reaches past it, and {0, 0x7fffffff} must be refused without a
    // removal being announced.
    const int bad[][2] = {{-1, 1}, {1, 1}, {0, 2}, {0, 0}, {0, -1}, {0, 0x7fffffff}};
    for (const auto& b : bad) {
        EXPECT_FALSE(model.removeRows(b[0], b[1])) << b[0] << "," << b[1];
    }
    EXPECT_EQ(aboutToRemove.count(), 0);
    // Row 5 does not exist, so sibling() gives an invalid index. That is refused with false,
    // unlike a write to a computed column.
    EXPECT_FALSE(model.setData(model.index(0, 0).sibling(5, 1), true));
}

// Everything a document shows of itself that the table could disturb.
struct DocumentState
{
    // Take one before and one after the work and compare them. The stack counts show commands
    // pushed meanwhile, and the address shows a cloud that was swapped for another.
    explicit DocumentState(NaloDocument* document)
        : cloud(document->pointCloud().get()), points(document->pointCount()), modified(document->isModified()),
          cloudStack(document->pointCloudUndoStack()->count()), meshStack(document->meshUndoStack()->count())
    {
    }
    bool operator==(const DocumentState& o) const
    {
        return cloud == o.cloud && points == o.points && modified == o.modified && cloudStack == o.cloudStack &&
               meshStack == o.meshStack;
    }
    // Kept as a bare address for comparison only. It is not dereferenced and does not keep the
    // cloud alive.
    const void* cloud;
    int points;
    bool modified;
    int cloudStack;
    int meshStack;
};

TEST_F(ModelInfoModelTest, StatusAndAlignableFollowStoreAndDocumentsWithoutChangingThem)
{
    ModelInfoModel model(lookup(), nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.slotCurrentProjectChanged(m_manager.project());
    // One scan for each step from 0 to 4, all of the default kind 2, so that only the step differs
    // between them.
    for (int step = 0; step <= 4; ++step) {
        scanAt(QStringLiteral("s%1").arg(step), step);
    }
    // Kinds 4 and 5 get steps that would give status 3 and 5 for kind 2, which shows that the kind
    // is looked at before the step.
    scanAt(QStringLiteral("marker"), 3, 4);
    scanAt(QStringLiteral("photo"), 1, 5);
    auto cloudModel = this->model(QStringLiteral("cloud"), 40, "0");
    this->model(QStringLiteral("mesh"), 30, "1");
    // Neither a cloud nor a mesh flag, so there is nothing to align.
    this->model(QStringLiteral("blank"), 0, nullptr);

    struct Expect
    {
        const char* name;
        int status;
        bool alignable;
    };
    // Rows from top to bottom, the last created first. Kind 2 scans show 5 for steps 0 and 1, 2
    // for step 2, and 3 for steps 3 and 4, and can align from step 2 on. Kinds 4 and 5 show 6, but
    // of these only the marker scan can align. Models show 3 with flag "1" and 2 otherwise, and
    // can align when they have points.
    const Expect table[] = {
        {"blank", 2, false}, {"mesh", 3, true},    {"cloud", 2, true}, {"photo", 6, false}, {"marker", 6, true},
        {"s4", 3, true},     {"s3", 3, true},      {"s2", 2, true},    {"s1", 5, false},    {"s0", 5, false},
    };
    // A failed ASSERT leaves only this lambda, not the test, so the label in the message tells
    // which of the two calls went wrong.
    const auto check = [&](const char* when) {
        ASSERT_EQ(model.rowCount(), 10) << when;
        for (int row = 0; row < 10; ++row) {
            EXPECT_EQ(model.data(model.index(row, NameColumn)).toString(), QString::fromUtf8(table[row].name));
            EXPECT_EQ(model.data(model.index(row, StatusColumn)).toInt(), table[row].status)
                << when << " " << table[row].name;
            EXPECT_EQ(model.data(model.index(row, AlignableColumn)).toBool(), table[row].alignable)
                << when << " " << table[row].name;
        }
    };
    check("without documents");

    // An open document decides: the cloud model keeps its 40 points.
    ASSERT_TRUE(m_manager.loadDocument(cloudModel));
    // The same table must hold again, so opening the document may not change what the row reports.
    NaloDocument* document = m_manager.findDocument(cloudModel);
    ASSERT_NE(document, nullptr);
    check("with the cloud model's document");

    // Reading every cell and painting the table in every mode leaves every
    // document and node as it was.
    qRegisterMetaType<NaloDocument*>("NaloDocument*");
    // The manager and the document are both watched, so a change is noticed whichever of them
    // reports it.
    QSignalSpy managerData(&m_manager, &NaloProjectManager::sigDocumentDataChanged);
    QSignalSpy documentData(document, &NaloDocument::signalDataChanged);
    // Taken after loading and before the view exists, so that only reading and painting lie
    // between the two states.
    const DocumentState before(document);
    QList<bool> nodesModified;
    for (const auto& node : m_manager.nodeList()) {
        // Setting up the nodes may already have marked some as modified. The flags are therefore
        // compared with these values and not with false.
        nodesModified << node->isModified();
    }
    QTableView view;
    auto* delegate = new ModelInfoDelegate(&view);
    view.setItemDelegate(delegate);
    view.setModel(&model);
    view.resize(900, 700);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    for (int mode = 0; mode <= 3; ++mode) {
        delegate->setTableMode(mode);
        // Mode 1 is painted with an edit action set, so the path that greys or enables rows by
        // action runs as well.
        delegate->setEditAction(mode == 1 ? 712 : 0);
        // Each mode selects another row, so both selected and plain cells get painted.
        view.selectRow(mode);
        // Renders the view at once, without waiting for a paint event.
        view.grab();
        for (int row = 0; row < model.rowCount(); ++row) {
            for (int column = 0; column < model.columnCount(); ++column) {
                // The values are dropped. What counts is that asking for them, in each of these
                // roles, has no side effect.
                for (int role : {Qt::DisplayRole, Qt::EditRole, Qt::ToolTipRole, Qt::UserRole}) {
                    model.data(model.index(row, column), role);
                }
            }
            // Deciding whether a row is usable may look at its node and document too, so it is
            // held to the same rule.
            delegate->isItemUsable(model.index(row, 0));
        }
    }
    EXPECT_TRUE(DocumentState(document) == before);
    EXPECT_EQ(managerData.count(), 0);
    EXPECT_EQ(documentData.count(), 0);
    QList<bool> nodesAfter;
    for (const auto& node : m_manager.nodeList()) {
        nodesAfter << node->isModified();
    }
    EXPECT_EQ(nodesAfter, nodesModified);
}

TEST_F(ModelInfoModelTest, UsableRowsByEditActionAndKind)
{
    ModelInfoModel model(lookup(), nullptr);
    model.slotCurrentProjectChanged(m_manager.project());
    // Created from the bottom row up, because each new node goes in at the top.
    auto colourScan = scanAt(QStringLiteral("colour3"), 3);
    colourScan->setProperty(nl::PropertyId::ColorType, "1");
    auto colourScan2 = scanAt(QStringLiteral("colour2"), 2);
    colourScan2->setProperty(nl::PropertyId::ColorType, "1");
    auto greyScan = scanAt(QStringLiteral("grey4"), 4);
    greyScan->setProperty(nl::PropertyId::ColorType, "0");
    scanAt(QStringLiteral("step1"), 1);
    auto meshModel = this->model(QStringLiteral("mesh"), 20, "1");
    auto cloudModel = this->model(QStringLiteral("cloud"), 20, "0");
    scanAt(QStringLiteral("marker"), 3, 4);
    ASSERT_TRUE(m_manager.loadDocument(meshModel));  // open, but a single source cannot be textured

    // Rows top to bottom: marker, cloud, mesh, step1, grey4, colour2, colour3.
    ASSERT_EQ(names(model), (QStringList{"marker", "cloud", "mesh", "step1", "grey4", "colour2", "colour3"}));
    // One action and the expected answer for each row, one character per row from the top, where
    // '1' means usable.
    struct Case
    {
        int action;
        const char* usable;
    };
    // For 701, "0001111" allows step1, grey4, colour2 and colour3, so the scans but no models. 702
    // and 706 drop step1 and let both models in. 707 and 711 leave mesh, grey4 and colour3, those
    // with a mesh flag or a step of at least 3. 712 keeps only colour3, which has both the colour
    // type and step 3. The marker scan is refused throughout.
    const Case cases[] = {
        {0, "0111111"},   {720, "0111111"}, {701, "0001111"}, {702, "0110111"}, {706, "0110111"},
        {707, "0010101"}, {711, "0010101"}, {712, "0000001"},
    };
    // No view is needed, since the answer depends on the action set here and on the index passed
    // in.
    ModelInfoDelegate delegate;
    for (const Case& c : cases) {
        delegate.setEditAction(c.action);
        for (int row = 0; row < 7; ++row) {
            EXPECT_EQ(delegate.isItemUsable(model.index(row, 1)), c.usable[row] == '1')
                << "action " << c.action << " row " << names(model).at(row).toStdString();
        }
    }
    // A record without node is never usable.
    ASSERT_TRUE(model.setData(model.index(0, NodeColumn), QVariant()));
    delegate.setEditAction(0);
    EXPECT_FALSE(delegate.isItemUsable(model.index(0, 1)));
}

TEST_F(ModelInfoModelTest, AlignmentModesIgnorePressesOnRowsThatCannotAlign)
{
    ModelInfoModel model(lookup(), nullptr);
    model.slotCurrentProjectChanged(m_manager.project());
    scanAt(QStringLiteral("early"), 1);  // row 1: cannot align
    scanAt(QStringLiteral("ready"), 3);  // row 0
    QTableView view;
    auto* delegate = new ModelInfoDelegate(&view);
    view.setItemDelegate(delegate);
    view.setModel(&model);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setSelectionMode(QAbstractItemView::SingleSelection);
    view.resize(900, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // From here on the delegate looks at whether a row can align before it reacts to a press.
    delegate->setTableMode(nlPrj::FeatureAlignMode);
    // The starting selection. An ignored press must leave it on row 0.
    view.selectRow(0);
    QSignalSpy clicked(delegate, &ModelInfoDelegate::sigClicked);

    // Row 1 is a scan at step 1, so the press is swallowed: no signal, and no new selection from
    // the view either.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, view.visualRect(model.index(1, 5)).center());
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(view.selectionModel()->selectedRows(), QModelIndexList{model.index(0, 0)});

    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, view.visualRect(model.index(0, 9)).center());
    EXPECT_EQ(clicked.count(), 0) << "the more button is off in the alignment modes";
    // Another column of the alignable row does report its press, so the mode mutes single cells
    // and rows and not the whole table.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, view.visualRect(model.index(0, 2)).center());
    EXPECT_EQ(clicked.count(), 1);
    // A double click is reported in every mode and never consumed.
    QSignalSpy doubled(delegate, &ModelInfoDelegate::sigDoubleClicked);
    QStyleOptionViewItem option;
    option.rect = view.visualRect(model.index(1, 5));
    // Built by hand and passed straight to the delegate, so that its return value can be checked.
    // False leaves the event to the view, and the signal comes even for row 1, whose single
    // presses are ignored.
    QMouseEvent dclick(QEvent::MouseButtonDblClick, option.rect.center(), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
    EXPECT_FALSE(delegate->editorEvent(&dclick, &model, option, model.index(1, 5)));
    ASSERT_EQ(doubled.count(), 1);
    EXPECT_EQ(doubled.first().at(0).toModelIndex(), model.index(1, 5));
}

TEST(ModelInfoHorizontalHeader, SelectAllCyclesAndTitlesTranslate)
{
    QTableView view;
    // The lookup is empty, so the model has to work without a manager to ask.
    ModelInfoModel model(ProjectManagerLookup(), nullptr);
    auto* header = new ModelInfoHorizontalHeader(&view);
    view.setHorizontalHeader(header);
    view.setModel(&model);
    view.resize(900, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QSignalSpy all(header, &ModelInfoHorizontalHeader::sigSelectedAll);
    // Starts from state 1, between the two ends. The first click then goes to 2 and reports true,
    // and the second goes to 0 and reports false.
    header->setCheckState(1);
    // Four pixels into section 1 and at mid height, which lands on the box.
    const QPoint box(header->sectionViewportPosition(1) + 4, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, box);
    EXPECT_EQ(header->checkState(), 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, box);
    EXPECT_EQ(header->checkState(), 0);
    // The right button does not toggle, and neither does a left click in section 5 below.
    QTest::mouseClick(header->viewport(), Qt::RightButton, Qt::NoModifier, box);
    EXPECT_EQ(header->checkState(), 0);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header->sectionViewportPosition(5) + 4, header->height() / 2));
    EXPECT_EQ(header->checkState(), 0);
    // Just the two real toggles were reported. Setting the state from code sent nothing, although
    // the spy was already listening.
    ASSERT_EQ(all.count(), 2);
    EXPECT_TRUE(all.at(0).at(0).toBool());
    EXPECT_FALSE(all.at(1).at(0).toBool());

    // Indexed by section number. Sections 2 and 3 share one text and 7 and 8 another, and sections
    // without a tip give an empty string.
    const QString tips[] = {"", "", "选择", "选择", "", "", "", "颜色", "颜色", "更多", "", ""};
    for (int section = 0; section < 12; ++section) {
        EXPECT_EQ(ModelInfoHorizontalHeader::sectionTip(section), tips[section]) << section;
    }
}

} // namespace
