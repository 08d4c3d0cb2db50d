#pragma once

#include <QUndoCommand>

#include <memory>

namespace DIZ {
class PointCloud;
} // namespace DIZ

class ModelDocument;

// A whole-object edit of a model document's point cloud. It keeps the
// cloud before and after the edit and the document's point pitch and
// meshing level of the moment it was made; undo and redo swap the pointers
// and put those measures back.
class ModelPointCloudCommand : public QUndoCommand
{
public:
    ModelPointCloudCommand(ModelDocument* document, std::shared_ptr<DIZ::PointCloud> before,
                           std::shared_ptr<DIZ::PointCloud> after, QUndoCommand* parent = nullptr);
    ~ModelPointCloudCommand() override;

    void undo() override;
    void redo() override;

    std::shared_ptr<DIZ::PointCloud> before() const { return m_before; }
    std::shared_ptr<DIZ::PointCloud> after() const { return m_after; }
    double pointPitch() const { return m_pointPitch; }
    double meshingLevel() const { return m_meshingLevel; }

private:
    ModelDocument* m_document; // not owned
    std::shared_ptr<DIZ::PointCloud> m_before;
    std::shared_ptr<DIZ::PointCloud> m_after;
    double m_pointPitch = -1.0;
    double m_meshingLevel = -1.0;
};
