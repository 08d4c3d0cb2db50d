#include "ScanFramePointCloudCommand.h"

#include "DocumentTypes.h"
#include "ScanDocument.h"

#include "LogRecord.h"
#include "PointCloud.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QItemSelectionModel>

ScanFramePointCloudCommand::ScanFramePointCloudCommand(ScanDocument* document, QAbstractItemView* view,
                                                       const QModelIndex& index, std::set<int> selection,
                                                       QUndoCommand* parent)
    : ScanFrameCommand(parent)
    , m_document(document)
    , m_view(view)
    , m_selection(std::move(selection))
{
    if (index.isValid()) {
        m_row = index.row();
        m_frameIndex = index.sibling(index.row(), 4).data(Qt::DisplayRole).toInt();
    }
}

ScanFramePointCloudCommand::~ScanFramePointCloudCommand() = default;

// The frame's row becomes the only selected row and the current one, whatever
// the view's selection mode and behaviour. The row is looked up by the frame
// index each time: the table may have been re-sorted or refilled since.
int ScanFramePointCloudCommand::selectRow()
{
    if (!m_view || m_row < 0 || !m_view->model() || !m_view->selectionModel()) {
        return -1;
    }
    const int row = rowOfFrame(m_view->model(), m_frameIndex);
    if (row < 0) {
        return -1;
    }
    m_view->selectionModel()->setCurrentIndex(m_view->model()->index(row, 0),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return row;
}

void ScanFramePointCloudCommand::redo()
{
    // Each run starts from the document as it is now; what an earlier run
    // left (entries, the nested removal) no longer applies.
    m_oldEntry = FrameEntry();
    m_newEntry = FrameEntry();
    m_removal.reset();
    if (!m_document || m_row < 0) {
        return;
    }

    const int row = selectRow();
    m_oldEntry = m_document->framePointCloud(m_frameIndex);

    std::shared_ptr<DIZ::PointCloud> newCloud;
    if (!m_document->removeChosenFramePoints(m_frameIndex, m_selection, newCloud) || !newCloud) {
        NL_WARN << "[frame] removing " << static_cast<int>(m_selection.size()) << " point(s) of frame "
                << m_frameIndex << " failed";
        // Nothing changed: undo has nothing to give back.
        m_oldEntry = FrameEntry();
        return;
    }

    m_newEntry.position = m_oldEntry.position;
    m_newEntry.cloud = std::move(newCloud);
    m_newEntry.pose = m_oldEntry.pose;
    m_document->setFrameEntry(m_frameIndex, m_newEntry);

    // A frame cloud keeps the invalid cells of its sensor grid: a frame
    // whose every shown point is gone has nothing left to show.
    if (m_newEntry.cloud->GetValidPointCount() == 0 && (row >= 0 || !m_view)) {
        m_removal = std::make_unique<ScanFrameRemoveCommand>(m_document, m_view, m_view ? m_view->model() : nullptr,
                                                             QList<int>{row >= 0 ? row : m_row});
        m_removal->redo();
    }

    emit m_document->signalDataChanged(ModelDataType::Frames);
}

void ScanFramePointCloudCommand::undo()
{
    // A redo that changed nothing leaves nothing to undo.
    if (!m_document || !m_newEntry.cloud) {
        return;
    }
    if (m_removal) {
        m_removal->undo();
    }

    selectRow();
    if (!m_document->restoreFramePoints(m_frameIndex, m_oldEntry.cloud, m_oldEntry.pose)) {
        NL_WARN << "[frame] restoring the points of frame " << m_frameIndex << " failed";
        // The frame is still empty in the document: its row goes again so
        // that the table shows what the document holds.
        if (m_removal) {
            m_removal->redo();
        }
        return;
    }
    m_document->setFrameEntry(m_frameIndex, m_oldEntry);
    emit m_document->signalDataChanged(ModelDataType::Frames);
}
