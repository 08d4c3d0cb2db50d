#pragma once

#include <QList>
#include <QMap>
#include <QVector>

class ScanDocument;
class ScanFrameCommand;

// Writes the applied single-frame edits of a scan document into the frames
// the scan stores, for one save: the commands are collected oldest first
// (add), folded per frame, and applied (run): removed frames are marked
// invalid, then each edited frame loses its removed points. A frame edited
// by one command is saved from that command's point indices; a frame edited
// by several is saved by comparing its stored cloud with its final cloud.
//
// It does not own the commands; they must outlive run.
class FrameEditSaver
{
public:
    explicit FrameEditSaver(ScanDocument* document);

    // Frame removals and point removals are collected; other commands (the
    // multi-frame edit) and point removals whose last run changed nothing
    // are ignored. A removed frame's earlier point edits are dropped.
    void add(ScanFrameCommand* command);

    // Applies what was collected; true when every write succeeded.
    bool run();

    // After run: whether any frame in the scan was changed.
    bool anyWritten() const { return m_written; }
    // After run: frames whose point removal failed (they keep their stored
    // points), ascending.
    const QList<int>& failedFrames() const { return m_failedFrames; }

private:
    ScanDocument* m_document;
    QVector<ScanFrameCommand*> m_removals;
    QMap<int, QVector<ScanFrameCommand*>> m_pointEdits;
    bool m_written = false;
    QList<int> m_failedFrames;
};
