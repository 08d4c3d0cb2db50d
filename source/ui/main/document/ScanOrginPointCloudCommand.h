#pragma once

#include "OriginEditRecord.h"

#include <QUndoCommand>

#include <memory>
#include <vector>

namespace DIZ {
class PointCloud;
} // namespace DIZ

class ScanDocument;

// An edit of a scan document's frames cloud (delete chosen points, crop):
// the frames cloud before and after, and one record per removed point of
// the before cloud. Redo shows the after cloud and flags the removed
// points' voxels deleted; undo shows the before cloud and flags them kept.
class ScanOrginPointCloudCommand : public QUndoCommand
{
public:
    ScanOrginPointCloudCommand(ScanDocument* document, std::shared_ptr<DIZ::PointCloud> before,
                               std::shared_ptr<DIZ::PointCloud> after, std::vector<OriginEditRecord> records);
    ~ScanOrginPointCloudCommand() override;

    void undo() override;
    void redo() override;

    const std::vector<OriginEditRecord>& records() const { return m_records; }

private:
    ScanDocument* m_document = nullptr;
    std::shared_ptr<DIZ::PointCloud> m_before;
    std::shared_ptr<DIZ::PointCloud> m_after;
    std::vector<OriginEditRecord> m_records;
};
