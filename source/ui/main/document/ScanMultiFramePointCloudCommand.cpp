#include "ScanMultiFramePointCloudCommand.h"

#include "DocumentTypes.h"
#include "ScanDocument.h"

#include "LogRecord.h"
#include "PointCloud.h"

ScanMultiFramePointCloudCommand::ScanMultiFramePointCloudCommand(ScanDocument* document, QAbstractItemView* view,
                                                                 QList<QModelIndex> indexes, std::set<int> selection,
                                                                 QUndoCommand* parent)
    : ScanFrameCommand(parent)
    , m_document(document)
    , m_indexes(std::move(indexes))
    , m_selection(std::move(selection))
{
    (void)view;  // the rows are the indexes given; the view itself is not needed
}

void ScanMultiFramePointCloudCommand::redo()
{
    if (!m_document) {
        return;
    }
    if (m_firstRun) {
        std::shared_ptr<DIZ::PointCloud> before = m_document->frameCloudHolder();
        std::shared_ptr<DIZ::PointCloud> after;
        if (!m_document->deleteCloudPoints(before, m_selection, after) || !after) {
            // The shown cloud stays as it is and no voxel is flagged; a later
            // redo tries again.
            NL_WARN << "[frame] removing " << static_cast<int>(m_selection.size())
                    << " point(s) of the multi frame cloud failed";
            return;
        }
        m_firstRun = false;
        m_before = std::move(before);
        m_after = std::move(after);
    }
    m_document->updateFrameIndices(m_before, m_selection, false);
    m_document->setFrameDisplayCloud(m_after);
    emit m_document->signalDataChanged(ModelDataType::Frames);
}

void ScanMultiFramePointCloudCommand::undo()
{
    // Nothing to give back when redo could not remove the points.
    if (!m_document || m_firstRun) {
        return;
    }
    m_document->updateFrameIndices(m_before, m_selection, true);
    m_document->setFrameDisplayCloud(m_before);
    emit m_document->signalDataChanged(ModelDataType::Frames);
}
