#pragma once

#include <QUndoCommand>

#include <memory>

namespace DIZ {
class PointCloud;
} // namespace DIZ

class NaloDocument;

// Whole-object edit of a scan document's point cloud (fusion and every
// point-cloud edit of a scan). Holds the clouds before and after and swaps
// them; records the step and the document's measures at construction so
// that undo and redo restore them.
class ScanPointCloudCommand : public QUndoCommand
{
public:
    // document must be a ScanDocument that outlives the command.
    ScanPointCloudCommand(NaloDocument* document, std::shared_ptr<DIZ::PointCloud> before,
                          std::shared_ptr<DIZ::PointCloud> after, int stepBefore, int stepAfter);
    ~ScanPointCloudCommand() override;

    void undo() override;
    void redo() override;

    double pointPitch() const { return m_pointPitch; }
    double meshingLevel() const { return m_meshingLevel; }

private:
    NaloDocument* m_document = nullptr;
    std::shared_ptr<DIZ::PointCloud> m_before;
    std::shared_ptr<DIZ::PointCloud> m_after;
    int m_stepBefore = 0;
    int m_stepAfter = 0;
    double m_pointPitch = -1.0;
    double m_meshingLevel = -1.0;
};
