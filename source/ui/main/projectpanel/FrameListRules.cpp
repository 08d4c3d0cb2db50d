/*
 * Holds the decisions behind the frame list as functions of plain values: what to save when the
 * edit mode changes, which row comes next, how a selection changed and what happens on quitting.
 * Nothing is stored between calls, so the caller passes in the current mode, rows or flags and
 * carries out the answer itself. The two functions that walk lists in step depend on ascending
 * input.
 */
#include "FrameListRules.h"

#include <QMessageBox>

#include <algorithm>

namespace framerules {

Save saveForMode(int mode)
{
    switch (mode) {
    case 1:
    case 4: return Save::FrameData;
    case 2: return Save::OriginData;
    case 3: return Save::MultiFrameData;
    default: return Save::None;
    }
}

// The step only decides whether its current mode calls for a save; what is saved then follows from
// the mode alone. ToOriginEdit in mode 2 gives None, although saveForMode(2) would give
// OriginData.
Save saveForStep(SaveStep step, int mode)
{
    bool accepted = false;
    switch (step) {
    case SaveStep::ToOriginEdit: accepted = mode == 1 || mode == 3 || mode == 4; break;
    case SaveStep::ToSingleFrameEdit: accepted = mode == 2 || mode == 3; break;
    case SaveStep::CloseMultiFrame: accepted = mode == 3; break;
    }
    return accepted ? saveForMode(mode) : Save::None;
}

// Mode 3 gives 0 either way and mode 2 gives 2 either way; forSelection matters only in modes 1
// and 4.
int multiFrameSaveMode(int mode, bool forSelection)
{
    if (mode == 3 && !forSelection) {
        return 0;
    }
    if (mode == 1 || mode == 4) {
        // Picking several frames keeps the single-frame edits pending.
        return forSelection ? 0 : 1;
    }
    return mode == 2 ? 2 : 0;
}

int multiFrameTargetMode(int mode, bool forSelection)
{
    if (mode == 3) {
        return 3;
    }
    return forSelection ? 4 : 3;
}

// Wraps around: with 5 rows, 4 leads to 0 and 2 to 3. No selection (-1) also starts at 0.
int nextRow(int rowCount, int lastSelected)
{
    if (rowCount <= 0) {
        return -1;
    }
    if (lastSelected < 0 || lastSelected >= rowCount - 1) {
        return 0;
    }
    return lastSelected + 1;
}

int previousRow(int rowCount, int firstSelected)
{
    if (rowCount <= 0) {
        return -1;
    }
    // The first row, no selection and a row past the end all lead to the last row.
    if (firstSelected <= 0 || firstSelected >= rowCount) {
        return rowCount - 1;
    }
    return firstSelected - 1;
}

bool replayEnds(int rowCount, int currentRow)
{
    // True for an empty list as well, where even row -1 is not below -1.
    return currentRow >= rowCount - 1;
}

// Walks both lists in step, so each must be ascending. Old 1, 3, 5 and new 3, 4 give removed 1, 5,
// added 4 and kept 3, 4. kept ends up equal to the new rows, added ones included.
SelectionChange selectionChange(const QList<int>& oldRows, const QList<int>& newRows)
{
    SelectionChange change;
    int i = 0;
    int j = 0;
    while (i < oldRows.size() && j < newRows.size()) {
        if (oldRows.at(i) == newRows.at(j)) {
            change.kept.append(newRows.at(j));
            ++i;
            ++j;
        } else if (oldRows.at(i) < newRows.at(j)) {
            change.removed.append(oldRows.at(i));
            ++i;
        } else {
            change.added.append(newRows.at(j));
            change.kept.append(newRows.at(j));
            ++j;
        }
    }
    for (; j < newRows.size(); ++j) {
        change.added.append(newRows.at(j));
        change.kept.append(newRows.at(j));
    }
    for (; i < oldRows.size(); ++i) {
        change.removed.append(oldRows.at(i));
    }
    return change;
}

// rowFrameIds must be ascending; frameIds may come in any order, as a copy is sorted. Rows 10, 20,
// 30 with ids 30, 25, 10 give rows 0 and 2, and the unknown 25 is skipped.
QList<int> rowsOfFrameIds(const QList<int>& rowFrameIds, QList<int> frameIds)
{
    // The walk needs the ids in the rows' order.
    std::sort(frameIds.begin(), frameIds.end());
    frameIds.erase(std::unique(frameIds.begin(), frameIds.end()), frameIds.end());
    QList<int> rows;
    int i = 0;
    int j = 0;
    while (i < frameIds.size() && j < rowFrameIds.size()) {
        const int id = rowFrameIds.at(j);
        if (id == frameIds.at(i)) {
            rows.append(j);
            ++i;
            ++j;
        } else if (id < frameIds.at(i)) {
            ++j;
        } else {
            ++i;
        }
    }
    return rows;
}

Question quitQuestion(bool modified, bool listEmpty)
{
    if (!modified) {
        return Question::None;
    }
    return listEmpty ? Question::DeleteAll : Question::SaveEdits;
}

// Ok to deleting everything counts as Save, so the emptied list is carried through. With no
// question asked the button is ignored.
Answer quitAnswer(Question question, int button)
{
    switch (question) {
    case Question::None: return Answer::Discard;
    case Question::SaveEdits:
        if (button == QMessageBox::Save) {
            return Answer::Save;
        }
        break;
    case Question::DeleteAll:
        if (button == QMessageBox::Ok) {
            return Answer::Save;
        }
        break;
    }
    // Cancel, or the box closed: nothing is lost.
    return button == QMessageBox::Discard ? Answer::Discard : Answer::Stay;
}

LeaveOutcome leaveOutcome(bool reloadRan, bool reloadFailed, bool hasOrigin, bool hasData, bool userDroppedScan)
{
    LeaveOutcome out;
    // A failure flag counts only if a reload ran.
    out.reloadFailed = reloadRan && reloadFailed;
    out.fuseTip = reloadRan && !reloadFailed && hasOrigin;
    out.showProperties = hasData;
    // All three must hold: a failed reload keeps the scan even when no data is left.
    out.deleteScan = !hasData && !out.reloadFailed && userDroppedScan;
    return out;
}

} // namespace framerules
