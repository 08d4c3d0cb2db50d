#pragma once

#include "ScanFrameCommand.h"

#include <QList>
#include <QVariant>

class QAbstractItemModel;
class QAbstractItemView;
class ScanDocument;

// Removes whole frames (the rows of the frame table). The rows are found by
// their frame index at each redo and undo.
class ScanFrameRemoveCommand : public ScanFrameCommand
{
public:
    // rows are copied and sorted; the frame index (column 4) and label
    // (column 1) of each row are read from model.
    ScanFrameRemoveCommand(ScanDocument* document, QAbstractItemView* view, QAbstractItemModel* model,
                           QList<int> rows, QUndoCommand* parent = nullptr);

    void redo() override;
    void undo() override;
    int commandType() const override { return 2; }

    const QList<int>& frameIndices() const { return m_frameIndices; }
    const QList<int>& rows() const { return m_rows; }

private:
    ScanDocument* m_document;
    QAbstractItemModel* m_model;
    QAbstractItemView* m_view;
    QList<int> m_frameIndices;
    QList<int> m_rows;
    QList<QVariant> m_labels;
};
