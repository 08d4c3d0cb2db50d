// Frame editing from the main window: the frame list of a scan, removing
// whole frames and taking the removal back while the table is re-sorted in
// between, and the action states of the frame-edit sub-modes.
#include "FrameInfoModel.h"
#include "MainActionIds.h"
#include "ModelInfoTableView.h"
#include "NlMainWindow.h"
#include "ProjectPanel.h"
#include "ScanFrameRemoveCommand.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QTableView>
#include <QUndoStack>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class MainWindowFrameEdit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<NlMainWindow>(NlMainWindowServices());
        window->resize(1400, 800);
        window->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override { window.reset(); }

    QTableView* table() const { return window->projectPanel()->frameInfoTableView(); }
    QAbstractItemModel* model() const { return table()->model(); }

    // "index:name" of each row as the table shows them.
    std::vector<std::string> rows() const
    {
        std::vector<std::string> out;
        for (int row = 0; row < model()->rowCount(); ++row) {
            out.push_back(QStringLiteral("%1:%2")
                              .arg(model()->index(row, 4).data().toInt())
                              .arg(model()->index(row, 1).data().toString())
                              .toStdString());
        }
        return out;
    }

    static QList<QPair<int, QString>> framesOf(const QList<int>& ids)
    {
        QList<QPair<int, QString>> out;
        for (int id : ids) {
            out.append({id, QStringLiteral("frame %1").arg(id)});
        }
        return out;
    }

    static std::vector<std::string> shown(const QList<int>& ids)
    {
        std::vector<std::string> out;
        for (const auto& frame : framesOf(ids)) {
            out.push_back(QStringLiteral("%1:%2").arg(frame.first).arg(frame.second).toStdString());
        }
        return out;
    }

    std::unique_ptr<NlMainWindow> window;
};

// Twelve valid frames of a scan with gaps where frames were unusable.
const QList<int> kFrames = {0, 1, 3, 4, 6, 7, 8, 10, 11, 13, 14, 15};

} // namespace

// The frame list shows one row per valid frame: its name in column 1, its
// frame index in column 4, every row at once; a frame without a name gets
// one from its index.
TEST_F(MainWindowFrameEdit, ListsTheFramesOfTheScan)
{
    QList<QPair<int, QString>> frames = framesOf(kFrames);
    frames[3].second.clear();
    window->listFrames(frames);
    ASSERT_NE(qobject_cast<FrameInfoModel*>(model()), nullptr);
    ASSERT_EQ(model()->rowCount(), kFrames.size());
    EXPECT_EQ(rows()[0], "0:frame 0");
    EXPECT_EQ(rows()[3].substr(0, 2), "4:");
    EXPECT_GT(rows()[3].size(), 2u); // named from its index
    EXPECT_EQ(rows()[11], "15:frame 15");

    // Listing again replaces the rows.
    window->listFrames(framesOf({2, 5}));
    EXPECT_EQ(rows(), shown({2, 5}));
}

// Rows 5, 2 and 9 are removed; the table is then re-sorted (refilled in
// another order). Undo puts each frame back beside its own name, in the
// table's order, and selects the frame of the highest removed row; redo
// after another refill removes the same three frames, not whatever now
// sits at rows 2, 5 and 9.
TEST_F(MainWindowFrameEdit, UndoPutsRemovedFramesBackByFrameIndexAfterAResort)
{
    window->listFrames(framesOf(kFrames));
    QUndoStack stack;
    auto* removal = new ScanFrameRemoveCommand(nullptr, table(), model(), {5, 2, 9});
    stack.push(removal);
    EXPECT_EQ(removal->frameIndices(), QList<int>({3, 7, 13}));
    const QList<int> left = {0, 1, 4, 6, 8, 10, 11, 14, 15};
    EXPECT_EQ(rows(), shown(left));

    // Re-sorted: highest frame first.
    QList<int> descending = left;
    std::reverse(descending.begin(), descending.end());
    window->listFrames(framesOf(descending));
    stack.undo();
    QList<int> allDescending = kFrames;
    std::reverse(allDescending.begin(), allDescending.end());
    EXPECT_EQ(rows(), shown(allDescending));
    const QModelIndex current = table()->selectionModel()->currentIndex();
    ASSERT_TRUE(current.isValid());
    EXPECT_EQ(current.sibling(current.row(), 4).data().toInt(), 13);
    EXPECT_EQ(table()->selectionModel()->selectedRows().size(), 1);

    // Refilled in the scan's order again, then redone.
    window->listFrames(framesOf(kFrames));
    stack.redo();
    EXPECT_EQ(rows(), shown(left));
    stack.undo();
    EXPECT_EQ(rows(), shown(kFrames));
}

// Undo and redo are off on entering frame display and whenever there is no
// scan document; leaving a frame-edit sub-mode turns the tools and the
// selection actions off; in batch-check mode delete follows the check boxes.
TEST_F(MainWindowFrameEdit, SubModesSetTheEditActions)
{
    using namespace nlaction;
    auto enabled = [this](int id) { return window->action(id) != nullptr && window->action(id)->isEnabled(); };
    auto enableAll = [this] {
        for (int id : {ACTION_EDIT_UNDO, ACTION_EDIT_REDO, ACTION_SELECT_ALL, ACTION_SELECT_INVERT, ACTION_EDIT_DELETE,
                       ACTION_SELECT_RECT, ACTION_EDIT_SMOOTH_PEN}) {
            window->enableAction(id, true);
        }
    };

    enableAll();
    window->slotEnterFrameMode();
    EXPECT_EQ(window->frame()->workMode(), NaloFrame::WORK_MODE_EDIT);
    EXPECT_FALSE(enabled(ACTION_EDIT_UNDO));
    EXPECT_FALSE(enabled(ACTION_EDIT_REDO));
    ASSERT_NE(window->action(ACTION_TOGGLEVIEW_EDIT_PANEL), nullptr);
    EXPECT_FALSE(window->action(ACTION_TOGGLEVIEW_EDIT_PANEL)->isChecked());

    for (auto slot : {&NlMainWindow::slotEnterFrameEdit, &NlMainWindow::slotEnterOriginEdit}) {
        enableAll();
        (window.get()->*slot)();
        EXPECT_FALSE(enabled(ACTION_EDIT_UNDO));
        EXPECT_FALSE(enabled(ACTION_EDIT_REDO));
        EXPECT_TRUE(enabled(ACTION_SELECT_RECT)); // without a scan document the tools stay
    }

    enableAll();
    window->slotExitFrameEdit();
    for (int id : {ACTION_EDIT_UNDO, ACTION_EDIT_REDO, ACTION_SELECT_ALL, ACTION_SELECT_INVERT, ACTION_EDIT_DELETE,
                   ACTION_SELECT_RECT, ACTION_EDIT_SMOOTH_PEN}) {
        EXPECT_FALSE(enabled(id)) << id;
    }

    ModelInfoTableView* models = window->projectPanel()->modelInfoTableView();
    models->setTableMode(nlPrj::BatchProcessingMode);
    window->slotCheckedItemNumChanged(Qt::PartiallyChecked);
    EXPECT_TRUE(enabled(ACTION_EDIT_DELETE));
    window->slotCheckedItemNumChanged(Qt::Unchecked);
    EXPECT_FALSE(enabled(ACTION_EDIT_DELETE));
    models->setTableMode(nlPrj::NormalMode);
    window->slotCheckedItemNumChanged(Qt::Checked);
    EXPECT_FALSE(enabled(ACTION_EDIT_DELETE)); // only the batch check decides
}
