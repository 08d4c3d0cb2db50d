// The frame table and the frame page's replay and stepping, on a panel
// without a scan document: what the table and its rows do alone.
#include "FrameInfoModel.h"
#include "FrameInfoTableView.h"
#include "FrameListInfo.h"
#include "ProjectPanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

QList<nl::FrameListInfo> framesOf(int count)
{
    QList<nl::FrameListInfo> frames;
    for (int i = 0; i < count; ++i) {
        nl::FrameListInfo frame;
        frame.frameId = i * 2; // every other frame deleted before
        frame.flag = 1;
        frame.name = "frame " + std::to_string(i);
        frames.append(frame);
    }
    return frames;
}

QList<int> selectedRows(QTableView* table)
{
    QList<int> rows;
    for (const QModelIndex& index : table->selectionModel()->selectedRows()) {
        rows.append(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

class FrameTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        table.setModel(&model);
        table.setupColumns();
        table.setMouseEnabled(1);
        table.resize(300, 400);
        model.setFrames(framesOf(4));
        table.ensureRowLoaded(3);
        table.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    }
    QPoint cellCentre(int row, int column) const { return table.visualRect(model.index(row, column)).center(); }

    FrameInfoModel model;
    FrameInfoTableView table;
};

// A press on a delete cell asks for that row's deletion, and the release
// that follows does not end a selection; a release on a name does; a
// release below the rows does not.
TEST_F(FrameTable, DeletePressAndReleases)
{
    QSignalSpy deleted(&table, &FrameInfoTableView::sigItemDeleted);
    QSignalSpy picked(&table, &FrameInfoTableView::sigItemSelected);
    QTest::mousePress(table.viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(2, 2));
    QTest::mouseRelease(table.viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(2, 2));
    ASSERT_EQ(deleted.count(), 1);
    EXPECT_EQ(deleted.at(0).at(0).value<QModelIndex>().row(), 2);
    EXPECT_EQ(picked.count(), 0);

    QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(1, 1));
    EXPECT_EQ(picked.count(), 1);
    EXPECT_EQ(selectedRows(&table), QList<int>({1}));

    const int bottom = table.rowViewportPosition(3) + table.rowHeight(3);
    QTest::mouseRelease(table.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(50, bottom - 2));
    QTest::mouseRelease(table.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(50, bottom + 20));
    EXPECT_EQ(picked.count(), 1);
    EXPECT_EQ(deleted.count(), 1);
}

// While the mouse is off (replay) a click selects nothing, but the table's
// own press still selects a row; rows not yet handed to the view are
// fetched first.
TEST_F(FrameTable, MouseOffAndSyntheticPress)
{
    table.setMouseEnabled(0);
    QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(2, 1));
    EXPECT_TRUE(selectedRows(&table).isEmpty());
    table.selectRowAndPress(2);
    EXPECT_EQ(selectedRows(&table), QList<int>({2}));

    model.setFrames(framesOf(120));
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(table.frameCount(), 120);
    EXPECT_TRUE(table.ensureRowLoaded(75));
    EXPECT_GT(model.rowCount(), 75);
    EXPECT_FALSE(table.ensureRowLoaded(75));
    EXPECT_EQ(table.frameIdOfRow(75), 150);
    EXPECT_EQ(table.frameIdOfRow(120), -1);
    table.selectRowAndPress(119);
    EXPECT_EQ(selectedRows(&table), QList<int>({119}));
    EXPECT_TRUE(table.isColumnHidden(4));
    EXPECT_GE(table.horizontalHeader()->sectionSize(2), 36);
}

class FramePage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        holder.resize(320, 700);
        panel.resize(320, 700);
        holder.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));
    }
    void list(int count)
    {
        panel.frameInfoModel()->setFrames(framesOf(count));
        panel.frameInfoTableView()->ensureRowLoaded(count - 1);
    }
    QList<int> selected() { return selectedRows(panel.frameInfoTableView()); }
    QPushButton* button(const char* name) { return panel.findChild<QPushButton*>(QLatin1String(name)); }

    QWidget holder;
    ProjectPanel panel{nullptr, &holder};
};

TEST_F(FramePage, NextAndPreviousWrapAround)
{
    // Nothing listed: nothing happens.
    panel.slotNextFrameTriggered();
    EXPECT_TRUE(selected().isEmpty());

    list(4);
    panel.slotNextFrameTriggered();
    EXPECT_EQ(selected(), QList<int>({0}));
    panel.slotPreviousFrameTriggered();
    EXPECT_EQ(selected(), QList<int>({3}));
    panel.slotNextFrameTriggered();
    EXPECT_EQ(selected(), QList<int>({0}));
    button("NextFrameBtn")->click();
    button("NextFrameBtn")->click();
    EXPECT_EQ(selected(), QList<int>({2}));

    panel.clearFrameSelection();
    panel.slotPreviousFrameTriggered();
    EXPECT_EQ(selected(), QList<int>({3}));
    // From a selection of several rows next goes on after the last.
    panel.frameInfoTableView()->selectionModel()->select(
        QItemSelection(panel.frameInfoModel()->index(0, 0), panel.frameInfoModel()->index(1, 5)),
        QItemSelectionModel::ClearAndSelect);
    panel.slotNextFrameTriggered();
    EXPECT_EQ(selected(), QList<int>({2}));
}

// Replay starts on row 0, steps a row each tick, does not step on request
// while running, pauses and resumes without leaving replay, stops by
// itself on the last row, and the stop button brings it back to row 0.
TEST_F(FramePage, ReplayStepsEachTickAndStopsAtTheLastRow)
{
    list(3);
    QSignalSpy single(&panel, &ProjectPanel::sigEnterSingleFrameEdit);
    button("PlayFrameBtn")->click();
    EXPECT_TRUE(panel.isFramePlaying());
    EXPECT_TRUE(panel.frameReplayTimer()->isActive());
    EXPECT_EQ(panel.frameReplayTimer()->interval(), 160);
    EXPECT_EQ(panel.frameInfoTableView()->currentIndex().row(), 0);
    EXPECT_EQ(button("PauseFrameBtn")->toolTip(), ProjectPanel::tr("暂停"));

    panel.slotNextFrameTriggered();
    EXPECT_EQ(selected(), QList<int>({0}));
    panel.slotPlayFrameTimerTimeout();
    EXPECT_EQ(selected(), QList<int>({1}));

    button("PauseFrameBtn")->click();
    EXPECT_FALSE(panel.isFramePlaying());
    EXPECT_TRUE(panel.isFrameReplayOn());
    EXPECT_FALSE(panel.frameReplayTimer()->isActive());
    EXPECT_EQ(single.count(), 1);
    button("PauseFrameBtn")->click();
    EXPECT_TRUE(panel.isFramePlaying());

    panel.slotPlayFrameTimerTimeout();
    EXPECT_EQ(selected(), QList<int>({2}));
    panel.slotPlayFrameTimerTimeout();
    EXPECT_FALSE(panel.isFrameReplayOn());
    EXPECT_FALSE(panel.frameReplayTimer()->isActive());
    EXPECT_EQ(panel.frameInfoTableView()->mouseEnabled(), 1);
    EXPECT_EQ(selected(), QList<int>({2}));

    // Stop: replay ended, back on row 0.
    button("PlayFrameBtn")->click();
    panel.slotPlayFrameTimerTimeout();
    button("StopFrameBtn")->click();
    EXPECT_FALSE(panel.isFrameReplayOn());
    EXPECT_EQ(selected(), QList<int>({0}));

    // A one-frame list stops at its first tick.
    list(1);
    button("PlayFrameBtn")->click();
    panel.slotPlayFrameTimerTimeout();
    EXPECT_FALSE(panel.isFrameReplayOn());
}
