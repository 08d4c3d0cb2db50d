#pragma once

#include "LocalSmoothData.h"

#include <QUndoCommand>

#include <memory>

namespace DIZ {
class PointCloud;
}
class NaloDocument;

// One local smooth of a point cloud: the positions and normals of the moved
// points before and after. Redo writes the after record into the target,
// undo the before record; both make the target the document's point cloud
// and tell the renderers which points changed.
class SmoothPointCloudCommand : public QUndoCommand
{
public:
    SmoothPointCloudCommand(NaloDocument* document, std::shared_ptr<DIZ::PointCloud> target,
                            const LocalSmoothData& before, const LocalSmoothData& after,
                            QUndoCommand* parent = nullptr);
    ~SmoothPointCloudCommand() override;

    void undo() override;
    void redo() override;

private:
    void apply(const LocalSmoothData& data);

    NaloDocument* m_document; // not owned
    std::shared_ptr<DIZ::PointCloud> m_target;
    LocalSmoothData m_before;
    LocalSmoothData m_after;
};
