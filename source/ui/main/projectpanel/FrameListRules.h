#pragma once

#include <QList>

// The rules of the project panel's frame list, apart from its widgets: which
// save a frame-edit mode takes on the way to another mode, stepping through
// the rows, the change between two multi-selections, frame ids to rows, the
// question asked on leaving the list and what leaving does with the scan.
//
// Frame-edit modes of a scan document: 0 none, 1 single-frame edit, 2 whole
// (origin) point-cloud edit, 3 multi-frame edit, 4 frames picked and
// extracted with no point edited in them yet.
namespace framerules {

// ---- saves on a change of mode

enum class Save
{
    None,
    FrameData,       // single-frame edits (modes 1 and 4)
    OriginData,      // the whole point cloud (mode 2)
    MultiFrameData,  // the multi-frame edit (mode 3); the edit is closed after it
};

// The save a mode's pending edits take.
Save saveForMode(int mode);

// The operations that save pending edits behind the progress dialog; each
// accepts the modes it can leave.
enum class SaveStep
{
    ToOriginEdit,      // whole-cloud editing: modes 1, 3, 4
    ToSingleFrameEdit, // one frame picked: modes 2, 3
    CloseMultiFrame,   // replay resumed: mode 3
};
// The save the step runs from mode (None when the step does not take it).
Save saveForStep(SaveStep step, int mode);

// Several frames picked (forSelection true) or points of an extracted
// selection edited (false): the mode whose edits are saved first (0 none).
int multiFrameSaveMode(int mode, bool forSelection);
// The mode the document is in afterwards.
int multiFrameTargetMode(int mode, bool forSelection);

// ---- stepping through the rows, with wrap-around

// The row next selects: row 0 without a selection (lastSelected < 0) or
// after the last row. -1 for an empty list.
int nextRow(int rowCount, int lastSelected);
// The row previous selects: the last row without a selection
// (firstSelected < 0) or before row 0. -1 for an empty list.
int previousRow(int rowCount, int firstSelected);
// Whether a replay tick on the current row ends the replay.
bool replayEnds(int rowCount, int currentRow);

// ---- the change between two multi-selections

struct SelectionChange
{
    QList<int> kept;    // rows of the new selection
    QList<int> added;   // rows new in it
    QList<int> removed; // rows of the old selection no longer in it
};
// oldRows and newRows ascending.
SelectionChange selectionChange(const QList<int>& oldRows, const QList<int>& newRows);

// The rows of the listed frame ids; rowFrameIds holds the frame id of each
// row in the list's (ascending) order. Ids not listed are skipped.
QList<int> rowsOfFrameIds(const QList<int>& rowFrameIds, QList<int> frameIds);

// ---- leaving the list

enum class Question
{
    None,      // nothing changed: nothing is asked
    SaveEdits, // "保存编辑": save, don't save, cancel
    DeleteAll, // "删除全部帧数据": every frame deleted; OK drops the scan
};
Question quitQuestion(bool modified, bool listEmpty);

enum class Answer
{
    Save,    // save the edits (for DeleteAll: the scan is dropped)
    Discard, // undo every frame edit and leave
    Stay,    // keep the list open with every edit pending
};
// The answer for the box's result (a QMessageBox button value; Close or 0
// when the box was closed).
Answer quitAnswer(Question question, int button);

struct LeaveOutcome
{
    bool fuseTip = false;        // the origin data was reloaded: fuse again
    bool showProperties = false; // the scan keeps data to show
    bool deleteScan = false;     // the scan and its folder go
    bool reloadFailed = false;   // the stored frames could not be read back
};
// reloadRan: the origin data was stale and read again; reloadFailed: that
// read failed; hasData: the document holds an origin cloud, a point cloud,
// a mesh or a textured mesh; userDroppedScan: the user chose to drop the
// emptied scan. A scan is never deleted after a failed read, nor without
// the user's choice.
LeaveOutcome leaveOutcome(bool reloadRan, bool reloadFailed, bool hasOrigin, bool hasData, bool userDroppedScan);

} // namespace framerules
