#pragma once

#include "ScanFrameCommand.h"

#include <QList>
#include <QModelIndex>

#include <memory>
#include <set>

class QAbstractItemView;
class ScanDocument;

namespace DIZ {
class PointCloud;
} // namespace DIZ

// Removes chosen points of the cloud that shows several frames together
// (the multi-frame edit): the points' voxels are flagged in the frame-edit
// voxel set until the edit is saved.
class ScanMultiFramePointCloudCommand : public ScanFrameCommand
{
public:
    ScanMultiFramePointCloudCommand(ScanDocument* document, QAbstractItemView* view, QList<QModelIndex> indexes,
                                    std::set<int> selection, QUndoCommand* parent = nullptr);

    void redo() override;
    void undo() override;
    int commandType() const override { return 4; }

    const std::set<int>& points() const { return m_selection; }

private:
    ScanDocument* m_document;
    QList<QModelIndex> m_indexes;
    std::set<int> m_selection;
    std::shared_ptr<DIZ::PointCloud> m_before;
    std::shared_ptr<DIZ::PointCloud> m_after;
    bool m_firstRun = true;
};
