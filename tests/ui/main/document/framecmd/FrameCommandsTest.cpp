// The frame undo commands of a scan document, driven on a real scan made by
// the scan engine through a frame table (column 1 the label, column 4 the
// frame index, one row per valid frame): removing whole frames, removing
// points of one frame (and the frame's row with its last points), removing
// points of the cloud that shows several frames together.

#include "ScanProjectFixture.h"

#include "DocumentTypes.h"
#include "FrameListInfo.h"
#include "NlToast.h"
#include "Scan.h"
#include "ScanDocument.h"
#include "ScanFramePointCloudCommand.h"
#include "ScanFrameRemoveCommand.h"
#include "ScanMultiFramePointCloudCommand.h"
#include "ScanSubProject.h"

#include "PointCloud.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QUndoStack>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using CloudPtr = std::shared_ptr<DIZ::PointCloud>;

// -1 stands for a missing cloud, so a null pointer can be told from an empty cloud; a check for
// more than 0 points rejects both.
int pointCount(const CloudPtr& cloud)
{
    return cloud ? cloud->GetPointCount() : -1;
}

// The first count valid points of cloud.
std::set<int> validPoints(const CloudPtr& cloud, int count)
{
    std::set<int> out;
    // The search ends with the cloud if it has fewer valid points than asked for, so passing the
    // cloud's point count picks out every valid point. A null cloud gives an empty set. The
    // indexes count invalid points too: if points 0 and 2 are invalid, a count of 2 gives {1, 3}.
    for (int i = 0; cloud && i < cloud->GetPointCount() && static_cast<int>(out.size()) < count; ++i) {
        if (cloud->IsPointValid(i)) {
            out.insert(i);
        }
    }
    return out;
}

// Every coordinate bit-identical, in the same order.
::testing::AssertionResult sameCloud(const CloudPtr& a, const CloudPtr& b)
{
    // Two missing clouds are a failure as well, so a comparison cannot succeed just because both
    // sides are null.
    if (!a || !b) {
        return ::testing::AssertionFailure() << "missing cloud";
    }
    // The counts are compared first because the memcmp below takes its length from a's lists
    // alone.
    if (a->GetPointCount() != b->GetPointCount()) {
        return ::testing::AssertionFailure() << a->GetPointCount() << " vs " << b->GetPointCount() << " points";
    }
    const std::vector<float>* lists[3][2] = {{a->GetCoordXList(), b->GetCoordXList()},
                                             {a->GetCoordYList(), b->GetCoordYList()},
                                             {a->GetCoordZList(), b->GetCoordZList()}};
    for (const auto& list : lists) {
        // Comparing bytes instead of floats makes 0.0 and -0.0 differ, and lets NaN coordinates
        // match when their bits are the same, which == would never do.
        if (std::memcmp(list[0]->data(), list[1]->data(), list[0]->size() * sizeof(float)) != 0) {
            return ::testing::AssertionFailure() << "coordinates differ";
        }
    }
    return ::testing::AssertionSuccess();
}

// Half open: range(0, 100) holds the 100 indexes 0 to 99, and an empty set comes out when from is
// not below to.
std::set<int> range(int from, int to)
{
    std::set<int> out;
    for (int i = from; i < to; ++i) {
        out.insert(i);
    }
    return out;
}

// Each test works on a document loaded from its own project, with a table model that maps rows to
// frames and a view that carries the selection. Members are destroyed in reverse order, so the
// temporary directory, declared first, outlives the project and the document made in it.
class framecmd_Scan : public ::testing::Test
{
protected:
    // A failed ASSERT inside open() counts as a fatal failure of SetUp, and gtest then skips the
    // test body.
    void SetUp() override { open("project"); }

    // Can be called again within a test: it makes another project under name and replaces the
    // document, the view, the model and the row list. A second call needs a name not used before
    // in the same temporary directory.
    void open(const std::string& name)
    {
        std::string why;
        ASSERT_TRUE(scanfixture::makeScanProject(m_dir.pathStd() + "/" + name, m_project, why)) << why;
        m_document = std::make_unique<ScanDocument>();
        ASSERT_TRUE(m_document->load(m_project.sub));
        std::vector<nl::FrameListInfo> rows;
        m_document->frameListInfos(rows);
        m_view = std::make_unique<QTableView>();
        // Five columns, so that column 4 exists for the frame index; the rows are added below.
        m_model = std::make_unique<QStandardItemModel>(0, 5);
        m_frames.clear();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Frames with flag 0 get no row, so row numbers and frame indexes can drift apart, and
            // m_frames keeps the link. With flags 1, 0, 1 the table has rows 0 and 1, and m_frames
            // is {0, 2}.
            if (rows[i].flag == 0) {
                continue;
            }
            const int frame = static_cast<int>(i);
            const int row = m_model->rowCount();
            m_model->insertRow(row);
            m_model->setData(m_model->index(row, 1), QStringLiteral("frame %1").arg(frame), Qt::EditRole);
            m_model->setData(m_model->index(row, 4), frame, Qt::EditRole);
            m_frames.push_back(frame);
        }
        // The tests address rows up to 3 by number, so five rows leave at least one neighbour
        // behind the last of them.
        ASSERT_GE(m_frames.size(), 5u);
        // Setting the model also gives the view the selection model that selectRows() and
        // selectedRows() work on.
        m_view->setModel(m_model.get());
        m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // The frame list is open: the frames cloud comes from the origin set.
        m_document->updatePreviewCache();
        m_document->clearFrameData(false);
        m_document->enterFrameEdit();
        // Zeroed and connected only after loading and entering the edit, so signals from the
        // preparation are not counted and a test starts from 0.
        m_framesSignals = 0;
        // The lambda uses this without a context object. The connection ends with the document,
        // which the fixture owns, so it cannot fire after the fixture is gone.
        QObject::connect(m_document.get(), &NaloDocument::signalDataChanged, [this](ModelDataType type) {
            if (type == ModelDataType::Frames) {
                ++m_framesSignals;
            }
        });
        // With no points to begin with, a removal would have nothing to change in the frames cloud
        // and the comparisons would prove nothing.
        ASSERT_GT(framesPoints(), 0);
    }

    // Values come in row order, so comparing two snapshots also finds a row that was put back in
    // the wrong place.
    QVariantList column(int c) const
    {
        QVariantList out;
        for (int row = 0; row < m_model->rowCount(); ++row) {
            out.append(m_model->index(row, c).data(Qt::EditRole));
        }
        return out;
    }

    // Only rows selected across their full width are reported. Sorting makes the result
    // independent of the order in which they were selected.
    QList<int> selectedRows() const
    {
        QList<int> rows;
        for (const QModelIndex& index : m_view->selectionModel()->selectedRows()) {
            rows.append(index.row());
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    // Select adds to what is there, hence the clearing first; an empty list leaves nothing
    // selected. The Rows flag widens each index to its whole row, which selectedRows() requires.
    void selectRows(const QList<int>& rows)
    {
        m_view->selectionModel()->clearSelection();
        for (int row : rows) {
            m_view->selectionModel()->select(m_model->index(row, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    int framesPoints() const { return pointCount(m_document->framesCloud()); }
    CloudPtr frames() const { return m_document->framesCloud(); }
    QUndoStack* stack() const { return m_document->frameUndoStack(); }

    nltest::TempDir m_dir;
    scanfixture::ScanProject m_project;
    std::unique_ptr<ScanDocument> m_document;
    std::unique_ptr<QTableView> m_view;
    std::unique_ptr<QStandardItemModel> m_model;
    std::vector<int> m_frames; // frame index of each row
    // Counts the data changes of type Frames since open(), or since a test last set it to 0.
    int m_framesSignals = 0;
};

// ---------------------------------------------------------------- frame removal

TEST_F(framecmd_Scan, FrameRemovalTakesRowsAndFramesAndUndoPutsThemBack)
{
    const QVariantList labels = column(1);
    const QVariantList frameColumn = column(4);
    const CloudPtr framesBefore = frames();
    selectRows({1, 3});

    // Given unsorted and with a repeat: rows 1 and 3, each once.
    auto* command = new ScanFrameRemoveCommand(m_document.get(), m_view.get(), m_model.get(), {3, 1, 3});
    EXPECT_EQ(command->commandType(), 2);
    EXPECT_EQ(command->rows(), QList<int>({1, 3}));
    EXPECT_EQ(command->frameIndices(), QList<int>({m_frames[1], m_frames[3]}));
    // The effects are checked right after this call, so pushing is also the command's first run.
    m_document->pushFrameCommand(command, 1);

    QVariantList framesLeft = frameColumn;
    // The higher row goes first. Removing row 1 first would move row 3 to position 2, and
    // removeAt(3) would then take the old row 4.
    framesLeft.removeAt(3);
    framesLeft.removeAt(1);
    EXPECT_EQ(column(4), framesLeft); // the chosen rows went, not their neighbours
    const CloudPtr framesRemoved = frames();
    EXPECT_FALSE(sameCloud(framesRemoved, framesBefore));
    // Two frames were removed, yet the change is announced once for the whole run.
    EXPECT_EQ(m_framesSignals, 1);

    stack()->undo();
    EXPECT_EQ(column(1), labels);
    EXPECT_EQ(column(4), frameColumn);
    EXPECT_TRUE(sameCloud(frames(), framesBefore));
    // Both rows were selected before the removal, but undo selects only the last one it put back,
    // row 3, and makes it current.
    EXPECT_EQ(selectedRows(), QList<int>({3}));
    EXPECT_EQ(m_view->currentIndex().row(), 3);
    EXPECT_EQ(m_framesSignals, 2);

    stack()->redo();
    EXPECT_EQ(column(4), framesLeft);
    // Compared by content, not by pointer, so redo is free to build a new cloud as long as the
    // points are identical.
    EXPECT_TRUE(sameCloud(frames(), framesRemoved));
}

TEST_F(framecmd_Scan, FrameRemovalTellsWhenNoFrameIsLeftSelectedOrNoFrameAtAll)
{
    struct Case
    {
        const char* name;
        QList<int> selected;
        QList<int> removed; // -1: every row
        const char* toast;  // empty: none
    };
    // A removal that takes the entire selection, here {0, 2} out of {0, 2}, reports that no key
    // frame is selected. Nothing is said if part of the selection survives or if nothing was
    // selected before. When the table becomes empty, the message about missing frame data is
    // expected instead, although the selected row went too.
    const Case cases[] = {
        {"selected rows removed", {0, 2}, {0, 2}, "未选择任何关键帧"},
        {"other rows removed", {0}, {1, 2}, ""},
        {"nothing selected", {}, {1}, ""},
        {"every row removed", {0}, {-1}, "无帧数据"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<int> rows = c.removed;
        // The number of rows is known only once the scan is loaded, so the marker is expanded here
        // to 0 up to rowCount() - 1.
        if (rows == QList<int>({-1})) {
            rows.clear();
            for (int row = 0; row < m_model->rowCount(); ++row) {
                rows.append(row);
            }
        }
        selectRows(c.selected);
        // The toast is one shared instance, so text left by an earlier case would otherwise be
        // taken for the result of this one.
        NlToast::instance()->setText(QString());
        m_document->pushFrameCommand(
            new ScanFrameRemoveCommand(m_document.get(), m_view.get(), m_model.get(), rows), 1);
        EXPECT_EQ(NlToast::instance()->text(), QString::fromUtf8(c.toast));
        if (*c.toast != '\0') {
            EXPECT_EQ(NlToast::instance()->parentWidget(), m_view->window());
        }
        stack()->undo();
        // The next case names rows by number again and needs the full table, so the loop stops
        // here if undo did not restore it.
        ASSERT_EQ(column(4).size(), static_cast<int>(m_frames.size()));
    }
}

TEST_F(framecmd_Scan, FrameRemovalIgnoresRowsOutsideTheTable)
{
    const QVariantList frameColumn = column(4);
    // -1 and rowCount() are the nearest values outside the valid rows on either side. They are
    // dropped on construction already, since rows() is checked before the push.
    auto* command = new ScanFrameRemoveCommand(m_document.get(), m_view.get(), m_model.get(),
                                               {-1, 2, m_model->rowCount()});
    EXPECT_EQ(command->rows(), QList<int>({2}));
    EXPECT_EQ(command->frameIndices(), QList<int>({m_frames[2]}));
    m_document->pushFrameCommand(command, 1);
    EXPECT_EQ(m_model->rowCount(), static_cast<int>(m_frames.size()) - 1);
    stack()->undo();
    EXPECT_EQ(column(4), frameColumn);
}

// ---------------------------------------------------------------- points of one frame

TEST_F(framecmd_Scan, PointRemovalChangesTheFrameAndUndoGivesTheExactCloudBack)
{
    const int row = 2;
    const int frame = m_frames[row];
    // Holding the entry keeps the old cloud alive, so the pointer comparisons below cannot be
    // misled by a new cloud at a reused address.
    const FrameEntry before = m_document->framePointCloud(frame);
    ASSERT_GT(pointCount(before.cloud), 0);
    // Half of the valid points stay, so the frame is not emptied and its row is not removed; the
    // null removalCommand() below confirms it.
    const std::set<int> chosen = validPoints(before.cloud, before.cloud->GetValidPointCount() / 2);
    const CloudPtr framesBefore = frames();
    // Another row is selected beforehand, so finding row 2 selected afterwards must be the
    // command's doing.
    selectRows({0});

    auto* command =
        new ScanFramePointCloudCommand(m_document.get(), m_view.get(), m_model->index(row, 0), chosen);
    EXPECT_EQ(command->commandType(), 3);
    EXPECT_EQ(command->frameIndex(), frame);
    EXPECT_EQ(command->row(), row);
    m_document->pushFrameCommand(command, 1);

    const FrameEntry after = m_document->framePointCloud(frame);
    // Removed points leave the cloud altogether instead of being marked invalid, so the total
    // count drops by exactly the number chosen.
    EXPECT_EQ(pointCount(after.cloud), before.cloud->GetPointCount() - static_cast<int>(chosen.size()));
    // The command keeps the document's own cloud object, not a copy, which is why undo can be
    // checked by pointer.
    EXPECT_EQ(command->oldEntry().cloud, before.cloud);
    EXPECT_EQ(command->newEntry().cloud, after.cloud);
    EXPECT_EQ(after.position, before.position);
    EXPECT_EQ(command->removalCommand(), nullptr);
    EXPECT_FALSE(sameCloud(frames(), framesBefore));
    EXPECT_EQ(selectedRows(), QList<int>({row}));
    EXPECT_EQ(m_model->rowCount(), static_cast<int>(m_frames.size()));
    EXPECT_EQ(m_framesSignals, 1);

    // The selection is moved away once more to show that undo selects the edited row by itself.
    selectRows({0});
    stack()->undo();
    EXPECT_EQ(m_document->framePointCloud(frame).cloud, before.cloud);
    EXPECT_TRUE(sameCloud(frames(), framesBefore));
    EXPECT_EQ(selectedRows(), QList<int>({row}));
    EXPECT_EQ(m_framesSignals, 2);
}

TEST_F(framecmd_Scan, RedoAfterUndoRecomputesFromTheDocument)
{
    const int row = 1;
    const int frame = m_frames[row];
    const CloudPtr original = m_document->framePointCloud(frame).cloud;
    // The two commands take 100 points each, so the frame must hold clearly more than 200.
    ASSERT_GT(pointCount(original), 400);
    auto* first = new ScanFramePointCloudCommand(m_document.get(), m_view.get(), m_model->index(row, 0),
                                                 validPoints(original, 100));
    // Built before the first command has run, with indexes 0 to 99 meant for the cloud that the
    // first one leaves behind. This works because a command takes its old entry from the document
    // when it runs, not when it is constructed.
    auto* second = new ScanFramePointCloudCommand(m_document.get(), m_view.get(), m_model->index(row, 0),
                                                  range(0, 100));
    m_document->pushFrameCommand(first, 1);
    m_document->pushFrameCommand(second, 1);
    EXPECT_EQ(second->oldEntry().cloud, first->newEntry().cloud);
    EXPECT_EQ(pointCount(m_document->framePointCloud(frame).cloud), original->GetPointCount() - 200);
    const CloudPtr framesTwice = frames();

    stack()->undo();
    stack()->undo();
    EXPECT_EQ(m_document->framePointCloud(frame).cloud, original);
    stack()->redo();
    stack()->redo();
    // The second command starts from what the first one's new run made.
    EXPECT_EQ(first->oldEntry().cloud, original);
    EXPECT_EQ(second->oldEntry().cloud, first->newEntry().cloud);
    EXPECT_EQ(m_document->framePointCloud(frame).cloud, second->newEntry().cloud);
    EXPECT_EQ(pointCount(second->newEntry().cloud), original->GetPointCount() - 200);
    // The recomputation has to be repeatable: the same points in the same order, bit for bit, as
    // after the first run.
    EXPECT_TRUE(sameCloud(frames(), framesTwice));
}

TEST_F(framecmd_Scan, RemovingTheLastPointsOfAFrameRemovesItsRowToo)
{
    const int row = 3;
    const int frame = m_frames[row];
    const FrameEntry before = m_document->framePointCloud(frame);
    ASSERT_GT(pointCount(before.cloud), 0);
    const QVariantList labels = column(1);
    const QVariantList frameColumn = column(4);
    const CloudPtr framesBefore = frames();

    // Every shown point: what is left are the frame's invalid grid cells.
    auto* command = new ScanFramePointCloudCommand(m_document.get(), m_view.get(), m_model->index(row, 0),
                                                   validPoints(before.cloud, before.cloud->GetPointCount()));
    m_document->pushFrameCommand(command, 1);
    // What counts is whether valid points remain, not whether the cloud is empty. If 600 of 1000
    // points are valid, removing those leaves 400 points, yet the frame goes and a nested row
    // removal is made for it.
    ASSERT_NE(command->removalCommand(), nullptr);
    EXPECT_EQ(command->removalCommand()->frameIndices(), QList<int>({frame}));
    EXPECT_EQ(m_model->rowCount(), static_cast<int>(m_frames.size()) - 1);
    // Looked up by frame index because row 3 still exists after the removal and now belongs to the
    // next frame.
    EXPECT_FALSE(column(4).contains(frame));
    const CloudPtr framesRemoved = frames();
    EXPECT_FALSE(sameCloud(framesRemoved, framesBefore));

    stack()->undo();
    EXPECT_EQ(column(1), labels);
    EXPECT_EQ(column(4), frameColumn);
    // One undo step reverses both parts: the nested removal gives the row back and the frame gets
    // its former cloud object again.
    EXPECT_EQ(m_document->framePointCloud(frame).cloud, before.cloud);
    EXPECT_TRUE(sameCloud(frames(), framesBefore));
    EXPECT_EQ(selectedRows(), QList<int>({row}));

    // Used only to compare addresses and not read through after the redo, which is expected to put
    // a different nested command in its place.
    const ScanFrameRemoveCommand* firstRemoval = command->removalCommand();
    stack()->redo();
    ASSERT_NE(command->removalCommand(), nullptr);
    EXPECT_NE(command->removalCommand(), firstRemoval);
    EXPECT_FALSE(column(4).contains(frame));
    EXPECT_TRUE(sameCloud(frames(), framesRemoved));
    stack()->undo();
    EXPECT_EQ(column(4), frameColumn);
}

TEST_F(framecmd_Scan, FailedPointRemovalChangesNothingAndUndoesNothing)
{
    const int row = 1;
    const int frame = m_frames[row];
    const CloudPtr cloud = m_document->framePointCloud(frame).cloud;
    ASSERT_GT(pointCount(cloud), 0);
    const CloudPtr framesBefore = frames();
    const QVariantList frameColumn = column(4);

    struct Case
    {
        const char* name;
        std::set<int> points;
    };
    // The first set mixes the usable index 0 with one just past the end. A single bad index makes
    // the entire removal fail, so point 0 must stay as well.
    const Case cases[] = {
        {"point outside the frame", {0, cloud->GetPointCount()}},
        {"no point", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one document, so the count starts again for each.
        m_framesSignals = 0;
        auto* command =
            new ScanFramePointCloudCommand(m_document.get(), m_view.get(), m_model->index(row, 0), c.points);
        m_document->pushFrameCommand(command, 1);
        // A null new cloud is how the command shows that its run did not succeed.
        EXPECT_EQ(command->newEntry().cloud, nullptr);
        EXPECT_EQ(command->removalCommand(), nullptr);
        EXPECT_EQ(m_document->framePointCloud(frame).cloud, cloud);
        EXPECT_TRUE(sameCloud(frames(), framesBefore));
        EXPECT_EQ(m_framesSignals, 0);
        // The failed command still takes up a step on the stack, so undo reaches it and has to
        // leave document, table and signal count alone.
        stack()->undo();
        EXPECT_EQ(m_document->framePointCloud(frame).cloud, cloud);
        EXPECT_TRUE(sameCloud(frames(), framesBefore));
        EXPECT_EQ(column(4), frameColumn);
        EXPECT_EQ(m_framesSignals, 0);
    }

    // A row naming a frame the scan has no data for, and no row at all.
    const int last = m_model->rowCount();
    m_model->insertRow(last);
    m_model->setData(m_model->index(last, 4), 100000, Qt::EditRole);
    // A default QModelIndex belongs to no model, so neither a row nor a frame can be read from it.
    for (const QModelIndex& index : {m_model->index(last, 0), QModelIndex()}) {
        auto* missing = new ScanFramePointCloudCommand(m_document.get(), m_view.get(), index, {0});
        m_document->pushFrameCommand(missing, 1);
        EXPECT_EQ(missing->newEntry().cloud, nullptr);
        stack()->undo();
        // The row added by hand survives both rounds: a frame without data is not treated as one
        // that has just been emptied.
        EXPECT_EQ(m_model->rowCount(), last + 1);
        EXPECT_TRUE(sameCloud(frames(), framesBefore));
        EXPECT_EQ(m_framesSignals, 0);
    }
}

TEST_F(framecmd_Scan, CommandsWithoutAViewOrModelWorkOnTheDocument)
{
    const int frame = m_frames[2];
    const FrameEntry before = m_document->framePointCloud(frame);
    const CloudPtr framesBefore = frames();

    auto* points = new ScanFramePointCloudCommand(m_document.get(), nullptr, m_model->index(2, 0),
                                                  validPoints(before.cloud, before.cloud->GetPointCount()));
    m_document->pushFrameCommand(points, 1);
    EXPECT_FALSE(sameCloud(frames(), framesBefore));
    // All valid points of the frame were removed, but without a view the table keeps its row; only
    // the document's frames cloud changes.
    EXPECT_EQ(m_model->rowCount(), static_cast<int>(m_frames.size()));
    stack()->undo();
    EXPECT_EQ(m_document->framePointCloud(frame).cloud, before.cloud);
    EXPECT_TRUE(sameCloud(frames(), framesBefore));

    auto* rows = new ScanFrameRemoveCommand(m_document.get(), nullptr, m_model.get(), {2});
    m_document->pushFrameCommand(rows, 1);
    EXPECT_FALSE(sameCloud(frames(), framesBefore));
    // Unlike the point removal above, the row removal is given the model directly, so the row goes
    // even without a view.
    EXPECT_EQ(m_model->rowCount(), static_cast<int>(m_frames.size()) - 1);
    stack()->undo();
    EXPECT_TRUE(sameCloud(frames(), framesBefore));
    EXPECT_EQ(m_model->rowCount(), static_cast<int>(m_frames.size()));

    auto* noModel = new ScanFrameRemoveCommand(m_document.get(), m_view.get(), nullptr, {2});
    // Frame indexes are read from the model's rows. Without a model there are none, and the push
    // and undo that follow have nothing to change.
    EXPECT_TRUE(noModel->frameIndices().isEmpty());
    m_document->pushFrameCommand(noModel, 1);
    stack()->undo();
    EXPECT_TRUE(sameCloud(frames(), framesBefore));
}

// ---------------------------------------------------------------- several frames

TEST_F(framecmd_Scan, MultiFrameRemovalSwapsTheShownCloudAndUndoSwapsBack)
{
    const int f = m_frames[1];
    const int g = m_frames[2];
    m_document->clearFrameData(false);
    m_document->enterMultiFrameEdit(false);
    m_document->applyMultiFrameChanges({f, g}, {});
    const CloudPtr shown = m_document->frameCloudHolder();
    // The command below takes 300 points, so some must remain afterwards.
    ASSERT_GT(pointCount(shown), 300);
    // Rows 1 and 2 are the rows of f and g, so the command is told about the same frames that make
    // up the cloud.
    const QList<QModelIndex> indexes = {m_model->index(1, 0), m_model->index(2, 0)};

    auto* command = new ScanMultiFramePointCloudCommand(m_document.get(), m_view.get(), indexes, range(0, 300));
    EXPECT_EQ(command->commandType(), 4);
    m_document->pushFrameCommand(command, 3);
    const CloudPtr after = m_document->frameCloudHolder();
    EXPECT_EQ(pointCount(after), shown->GetPointCount() - 300);
    EXPECT_EQ(pointCount(shown), pointCount(after) + 300); // the shown cloud itself is untouched
    // The number of signals per run is left open here, so undo is checked only for adding to the
    // count.
    EXPECT_GE(m_framesSignals, 1);

    const int signalsBefore = m_framesSignals;
    stack()->undo();
    // Pointer equality: undo hands back the very cloud that was there before, not an equal copy.
    EXPECT_EQ(m_document->frameCloudHolder(), shown);
    EXPECT_GT(m_framesSignals, signalsBefore);
    stack()->redo();
    EXPECT_EQ(m_document->frameCloudHolder(), after); // computed once, swapped since

    // A removal that cannot be made leaves the shown cloud and its voxels.
    auto* failing = new ScanMultiFramePointCloudCommand(m_document.get(), m_view.get(), indexes,
                                                        {after->GetPointCount()});
    // The failing command asks for the index one past the end of the current cloud. Starting from
    // 0 makes a signal from its run or its undo visible.
    m_framesSignals = 0;
    m_document->pushFrameCommand(failing, 3);
    EXPECT_EQ(m_document->frameCloudHolder(), after);
    EXPECT_EQ(m_framesSignals, 0);
    // This takes back the failed command alone. Had it not been put on the stack, undo would have
    // reversed the earlier removal and brought back the cloud named shown.
    stack()->undo();
    EXPECT_EQ(m_document->frameCloudHolder(), after);
    EXPECT_EQ(m_framesSignals, 0);
}

TEST_F(framecmd_Scan, MultiFrameRemovalFlagsExactlyTheVoxelsOfItsAppliedRuns)
{
    // What the save takes out of the stored frames shows which voxels the
    // commands left flagged as removed.
    enum Step
    {
        PushP,
        PushQ,
        Undo,
        Redo
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };
    // The plain P case has to come first, because its result is the measure for the others. The
    // next two reach the state with only P applied by another route, through an undone Q and
    // through a redo, while the last leaves both applied.
    const Case cases[] = {
        {"P", {PushP}},
        {"P, Q, undo Q", {PushP, PushQ, Undo}},
        {"P, undo, redo", {PushP, Undo, Redo}},
        {"P, Q", {PushP, PushQ}},
    };
    // -1 means not measured yet; the first case replaces it with a count above 0.
    long long removedByP = -1;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old document is destroyed before open() refills the project it was loaded from and
        // replaces the view and model that its commands were given.
        m_document.reset();
        // Saving alters the stored frames, so each case gets a project of its own, named m0, m1
        // and so on.
        open("m" + std::to_string(n++));
        long long storedBefore = 0;
        for (int frame : m_frames) {
            CloudPtr stored;
            // A frame without a stored cloud adds nothing, and the sum after the save follows the
            // same rule, so the difference counts only points that the save took out.
            if (m_document->originalFramePointCloud(frame, stored) && stored) {
                storedBefore += stored->GetValidPointCount();
            }
        }
        const int f = m_frames[1];
        const int g = m_frames[2];
        m_document->clearFrameData(false);
        m_document->enterMultiFrameEdit(false);
        m_document->applyMultiFrameChanges({f, g}, {});
        ASSERT_GT(pointCount(m_document->frameCloudHolder()), 300);
        const QList<QModelIndex> indexes = {m_model->index(1, 0), m_model->index(2, 0)};
        for (Step step : c.steps) {
            switch (step) {
            case PushP:
                m_document->pushFrameCommand(
                    new ScanMultiFramePointCloudCommand(m_document.get(), m_view.get(), indexes, range(0, 100)), 3);
                break;
            case PushQ:
                m_document->pushFrameCommand(
                    new ScanMultiFramePointCloudCommand(m_document.get(), m_view.get(), indexes, range(200, 300)),
                    3);
                break;
            case Undo:
                stack()->undo();
                break;
            case Redo:
                stack()->redo();
                break;
            }
        }
        ASSERT_TRUE(m_document->saveMultiFrameData());
        long long storedAfter = 0;
        for (int frame : m_frames) {
            CloudPtr stored;
            if (m_document->originalFramePointCloud(frame, stored) && stored) {
                storedAfter += stored->GetValidPointCount();
            }
        }
        const long long removed = storedBefore - storedAfter;
        // Without this check, a save that removed nothing would still satisfy the equality between
        // the cases.
        EXPECT_GT(removed, 0);
        // Exact counts depend on the scan, so cases are compared with each other. If P takes out
        // 500 stored points, the two cases that end with only P applied must also take out 500,
        // and the case ending in PushQ more than 500.
        if (removedByP < 0) {
            removedByP = removed;
        } else if (c.steps.back() == PushQ) {
            EXPECT_GT(removed, removedByP);
        } else {
            // A flag left over from an undone Q would make the count too high, and a flag not set
            // again by redo would make it too low.
            EXPECT_EQ(removed, removedByP);
        }
    }
}

} // namespace
