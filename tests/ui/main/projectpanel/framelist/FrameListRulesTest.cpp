/*
 * Checks the plain decision functions behind a frame list: what a step saves, which row comes
 * next, what a new selection adds or drops, where frame ids sit, and how quitting and leaving end.
 * Most tests walk a table of inputs and expected results and call the functions directly, so no
 * table, panel or scan is built here. QMessageBox is needed just for its button values. The modes
 * 0 to 4 are shared by the save and the multi-frame tables, so a change to one mode's meaning
 * touches both.
 */
#include "FrameListRules.h"

#include <gtest/gtest.h>

#include <QMessageBox>

using namespace framerules;

// Which edits each step saves on its way from a mode, and where a
// multi-frame pick or edit leaves the document.
TEST(FrameListRules, SavesByModeAndStep)
{
    struct Case
    {
        SaveStep step;
        int mode;
        Save save;
    };
    // Step and mode have to be read together. Mode 4 may still hold single-frame edits: going to
    // origin edit saves them as FrameData, while going to single-frame edit saves nothing, because
    // that step returns to those edits.
    const Case cases[] = {
        {SaveStep::ToOriginEdit, 0, Save::None},         {SaveStep::ToOriginEdit, 1, Save::FrameData},
        {SaveStep::ToOriginEdit, 2, Save::None},         {SaveStep::ToOriginEdit, 3, Save::MultiFrameData},
        {SaveStep::ToOriginEdit, 4, Save::FrameData},    {SaveStep::ToSingleFrameEdit, 1, Save::None},
        {SaveStep::ToSingleFrameEdit, 2, Save::OriginData},
        {SaveStep::ToSingleFrameEdit, 3, Save::MultiFrameData},
        {SaveStep::ToSingleFrameEdit, 4, Save::None},    {SaveStep::CloseMultiFrame, 2, Save::None},
        {SaveStep::CloseMultiFrame, 3, Save::MultiFrameData},
        {SaveStep::CloseMultiFrame, 4, Save::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(saveForStep(c.step, c.mode), c.save) << static_cast<int>(c.step) << " from " << c.mode;
    }
    // A mode outside the known range must save nothing instead of falling into another mode's
    // kind.
    EXPECT_EQ(saveForMode(7), Save::None);

    struct Multi
    {
        int mode;
        bool forSelection;
        // The mode whose edits are saved before the switch, 0 for none. From mode 4 with
        // forSelection false it is 1, not 4, as the edits still pending there are single-frame
        // ones.
        int saveMode;
        int target;
    };
    const Multi multi[] = {
        // Picking several frames keeps single-frame edits pending (mode 4);
        // editing points of the pick saves them first and enters mode 3.
        {0, true, 0, 4}, {1, true, 0, 4}, {1, false, 1, 3}, {2, true, 2, 4}, {2, false, 2, 3},
        {3, true, 0, 3}, {3, false, 0, 3}, {4, true, 0, 4}, {4, false, 1, 3},
    };
    for (const Multi& m : multi) {
        EXPECT_EQ(multiFrameSaveMode(m.mode, m.forSelection), m.saveMode) << m.mode << " " << m.forSelection;
        EXPECT_EQ(multiFrameTargetMode(m.mode, m.forSelection), m.target) << m.mode << " " << m.forSelection;
    }
}

TEST(FrameListRules, SteppingWrapsAround)
{
    struct Case
    {
        int rows;
        int selected; // last (next) or first (previous) selected row, -1 none
        int next;
        int previous;
    };
    const Case cases[] = {
        {0, -1, -1, -1}, {1, -1, 0, 0}, {1, 0, 0, 0},  {5, -1, 0, 4},
        {5, 0, 1, 4},    {5, 2, 3, 1},  {5, 4, 0, 3},
    };
    // With five rows, row 2 gives 3 and 1, row 4 wraps on to 0, and row 0 wraps back to 4. With
    // nothing selected, next starts at row 0 and previous at the last row. An empty list gives -1
    // both ways, so a caller must check before using the result as a row.
    for (const Case& c : cases) {
        EXPECT_EQ(nextRow(c.rows, c.selected), c.next) << c.rows << " rows, at " << c.selected;
        EXPECT_EQ(previousRow(c.rows, c.selected), c.previous) << c.rows << " rows, at " << c.selected;
    }
    // Replay stops on the last row: a one-frame list at its first tick.
    EXPECT_TRUE(replayEnds(1, 0));
    // The arguments are the row count and the current row: of three rows, row 1 still has one
    // after it, row 2 has none.
    EXPECT_FALSE(replayEnds(3, 1));
    EXPECT_TRUE(replayEnds(3, 2));
}

TEST(FrameListRules, SelectionChangeExtractsOnlyWhatChanged)
{
    struct Case
    {
        QList<int> before;
        QList<int> after;
        // This is the whole new selection, not just the overlap with the old one: going from {1,
        // 2, 3} to {2, 7} it is {2, 7}, and 7 is in added as well.
        QList<int> kept;
        QList<int> added;
        QList<int> removed;
    };
    const Case cases[] = {
        {{2, 5}, {2, 3, 5}, {2, 3, 5}, {3}, {}},
        {{}, {1, 4}, {1, 4}, {1, 4}, {}},
        {{1, 2, 3}, {2, 7}, {2, 7}, {7}, {1, 3}},
        {{0, 9}, {4, 5}, {4, 5}, {4, 5}, {0, 9}},
        {{3, 4}, {3, 4}, {3, 4}, {}, {}},
    };
    for (const Case& c : cases) {
        const SelectionChange change = selectionChange(c.before, c.after);
        // QList equality minds the order, so the three lists must come out ascending, as the cases
        // write them.
        EXPECT_EQ(change.kept, c.kept);
        EXPECT_EQ(change.added, c.added);
        EXPECT_EQ(change.removed, c.removed);
    }
}

TEST(FrameListRules, FrameIdsToRows)
{
    // Frames 3, 6, 7 and 10 were deleted from the scan before.
    const QList<int> rowIds = {0, 1, 2, 4, 5, 8, 9, 11};
    // A row is the position in rowIds: id 4 sits at position 3 because id 3 is gone, and id 9 at
    // position 6.
    EXPECT_EQ(rowsOfFrameIds(rowIds, {4, 9}), QList<int>({3, 6}));
    // Ids not listed are skipped; the rest still land on their rows, in any
    // order they come and repeated.
    EXPECT_EQ(rowsOfFrameIds(rowIds, {11, 3, 0, 7, 0}), QList<int>({0, 7}));
    // An id past the last listed one must give no row, not the nearest.
    EXPECT_EQ(rowsOfFrameIds(rowIds, {12}), QList<int>());
    EXPECT_EQ(rowsOfFrameIds(rowIds, {}), QList<int>());
    EXPECT_EQ(rowsOfFrameIds({}, {1}), QList<int>());
}

TEST(FrameListRules, QuitQuestionOutcomes)
{
    // The second flag counts only once the first is set, where it turns SaveEdits into DeleteAll.
    EXPECT_EQ(quitQuestion(false, false), Question::None);
    EXPECT_EQ(quitQuestion(false, true), Question::None);
    EXPECT_EQ(quitQuestion(true, false), Question::SaveEdits);
    EXPECT_EQ(quitQuestion(true, true), Question::DeleteAll);

    struct Case
    {
        Question question;
        int button;
        Answer answer;
    };
    // Which button means yes depends on the question: Save for SaveEdits, Ok for DeleteAll. The
    // other question's yes counts as Stay. With no question there is nothing to keep, so the
    // answer is Discard and leaving goes on.
    const Case cases[] = {
        {Question::SaveEdits, QMessageBox::Save, Answer::Save},
        {Question::SaveEdits, QMessageBox::Discard, Answer::Discard},
        // Cancel, or the box closed, keeps the list and its edits.
        {Question::SaveEdits, QMessageBox::Cancel, Answer::Stay},
        {Question::SaveEdits, QMessageBox::Close, Answer::Stay},
        {Question::SaveEdits, 0, Answer::Stay},
        {Question::SaveEdits, QMessageBox::Ok, Answer::Stay},
        {Question::DeleteAll, QMessageBox::Ok, Answer::Save},
        {Question::DeleteAll, QMessageBox::Discard, Answer::Discard},
        {Question::DeleteAll, QMessageBox::Cancel, Answer::Stay},
        {Question::DeleteAll, QMessageBox::Close, Answer::Stay},
        {Question::DeleteAll, QMessageBox::Save, Answer::Stay},
        {Question::None, 0, Answer::Discard},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quitAnswer(c.question, c.button), c.answer)
            << static_cast<int>(c.question) << " button " << c.button;
    }
}

TEST(FrameListRules, LeavingNeverDeletesAScanWithoutDataAndChoice)
{
    struct Case
    {
        const char* what;
        bool reloadRan, reloadFailed, hasOrigin, hasData, dropped;
        bool fuseTip, show, deleteScan, failed;
    };
    // deleteScan is expected in one case alone: the reload ran and did not fail, neither origin
    // nor data is left, and dropped is set. Changing one of these, such as a failed reload or a
    // fused cloud still there, keeps the scan. fuseTip needs a good reload with both origin and
    // data.
    const Case cases[] = {
        {"nothing saved", false, false, true, true, false, false, true, false, false},
        {"frames saved, reloaded", true, false, true, true, false, true, true, false, false},
        {"reload failed, no data left", true, true, false, false, true, false, false, false, true},
        {"reload failed, user did not choose", true, true, false, false, false, false, false, false, true},
        {"every frame deleted and dropped", true, false, false, false, true, false, false, true, false},
        {"every frame deleted, not chosen", true, false, false, false, false, false, false, false, false},
        {"frames gone, fused cloud kept", true, false, false, true, true, false, true, false, false},
    };
    for (const Case& c : cases) {
        const LeaveOutcome out = leaveOutcome(c.reloadRan, c.reloadFailed, c.hasOrigin, c.hasData, c.dropped);
        EXPECT_EQ(out.fuseTip, c.fuseTip) << c.what;
        EXPECT_EQ(out.showProperties, c.show) << c.what;
        EXPECT_EQ(out.deleteScan, c.deleteScan) << c.what;
        EXPECT_EQ(out.reloadFailed, c.failed) << c.what;
    }
}
