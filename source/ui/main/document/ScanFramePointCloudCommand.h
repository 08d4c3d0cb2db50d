#pragma once

#include "FrameEntry.h"
#include "ScanFrameCommand.h"
#include "ScanFrameRemoveCommand.h"

#include <QModelIndex>

#include <memory>
#include <set>

class QAbstractItemView;
class ScanDocument;

// Removes chosen points from one frame. When the frame has no points left,
// its row goes too (a nested frame removal that this command owns).
class ScanFramePointCloudCommand : public ScanFrameCommand
{
public:
    ScanFramePointCloudCommand(ScanDocument* document, QAbstractItemView* view, const QModelIndex& index,
                               std::set<int> selection, QUndoCommand* parent = nullptr);
    ~ScanFramePointCloudCommand() override;

    void redo() override;
    void undo() override;
    int commandType() const override { return 3; }

    int frameIndex() const { return m_frameIndex; }
    int row() const { return m_row; }
    const std::set<int>& points() const { return m_selection; }
    const FrameEntry& oldEntry() const { return m_oldEntry; }
    const FrameEntry& newEntry() const { return m_newEntry; }
    // Null unless the last redo emptied the frame.
    ScanFrameRemoveCommand* removalCommand() const { return m_removal.get(); }

private:
    // Selects the frame's row; the row, or -1 when the table lacks it.
    int selectRow();

    ScanDocument* m_document;
    QAbstractItemView* m_view;
    int m_frameIndex = -1;
    int m_row = -1;
    std::set<int> m_selection;
    FrameEntry m_oldEntry;
    FrameEntry m_newEntry;
    std::unique_ptr<ScanFrameRemoveCommand> m_removal;
};
