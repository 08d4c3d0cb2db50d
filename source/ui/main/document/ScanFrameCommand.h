#pragma once

#include <QUndoCommand>

class QAbstractItemModel;

// The frame edits of a scan document, one undo command each, pushed with
// ScanDocument::pushFrameCommand (which runs redo once). They change the
// document, keep the project panel's frame table in step (column 1 the
// frame's label, column 4 its frame index) and emit the document's
// signalDataChanged(Frames). No command merges with another.
class ScanFrameCommand : public QUndoCommand
{
public:
    using QUndoCommand::QUndoCommand;
    ~ScanFrameCommand() override = default;

    // What the command did, for the frame save: 2 frames removed, 3 points
    // removed from one frame, 4 points removed across the frames shown
    // together.
    virtual int commandType() const = 0;

    // Rows are found by their frame index, never kept as row numbers: the
    // table may be re-sorted or refilled between a command and its undo.
    // The row showing the frame, or -1.
    static int rowOfFrame(const QAbstractItemModel* model, int frameIndex);
    // Where a frame's row comes back: before the first row whose frame index
    // lies past it in the table's order (descending when the first row's
    // index is above the last row's, else ascending); at the end otherwise.
    static int rowForFrame(const QAbstractItemModel* model, int frameIndex);
};
