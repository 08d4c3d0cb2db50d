#pragma once

#include <QString>
#include <QUndoCommand>

#include <memory>

namespace DIZ {
class PointCloud;
} // namespace DIZ

class ScanDocument;

// The fusion optimisation of a scan as one undo step: the point clouds
// before and after, the scan's "can_fuse_optimize" property and the scan
// engine's registration result "cache/global_register_pose.pose" in the
// sub-project folder, which undo moves aside to its ".bak" name and redo
// puts back. File operations that fail are ignored; the property and the
// cloud follow regardless.
class ScanPointCloudOptimizeCommand : public QUndoCommand
{
public:
    // Made right after the optimised fusion, while the document holds after
    // (its measures are recorded for redo). Deletes a backup left by an
    // earlier undone optimisation. document must outlive the command.
    ScanPointCloudOptimizeCommand(ScanDocument* document, std::shared_ptr<DIZ::PointCloud> before,
                                  std::shared_ptr<DIZ::PointCloud> after, int stepBefore, int stepAfter,
                                  QUndoCommand* parent = nullptr);
    ~ScanPointCloudOptimizeCommand() override;

    void undo() override;
    void redo() override;

    // The registration file of a sub-project folder, and its backup name.
    static QString poseFile(const QString& folder);
    static QString poseBackupFile(const QString& folder);

private:
    QString folder() const;

    ScanDocument* m_document = nullptr;
    std::shared_ptr<DIZ::PointCloud> m_before;
    std::shared_ptr<DIZ::PointCloud> m_after;
    int m_stepBefore = -1;
    int m_stepAfter = -1;
    double m_pointPitch = -1.0;
    double m_meshingLevel = -1.0;
};
