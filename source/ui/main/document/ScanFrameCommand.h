#pragma once

#include <QUndoCommand>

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
};
