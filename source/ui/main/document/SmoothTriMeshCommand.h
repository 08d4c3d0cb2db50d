#pragma once

#include "LocalSmoothData.h"

#include <QUndoCommand>

#include <memory>

namespace DIZ {
class TriMesh;
}
class NaloDocument;

// One local smooth of a tri-mesh: the positions and normals of the moved
// vertices before and after. Redo writes the after record into the target,
// undo the before record; both make the target the document's tri-mesh
// and tell the renderers which triangles changed.
class SmoothTriMeshCommand : public QUndoCommand
{
public:
    SmoothTriMeshCommand(NaloDocument* document, std::shared_ptr<DIZ::TriMesh> target,
                         const LocalSmoothData& before, const LocalSmoothData& after,
                         QUndoCommand* parent = nullptr);
    ~SmoothTriMeshCommand() override;

    void undo() override;
    void redo() override;

private:
    void apply(const LocalSmoothData& data);

    NaloDocument* m_document; // not owned
    std::shared_ptr<DIZ::TriMesh> m_target;
    LocalSmoothData m_before;
    LocalSmoothData m_after;
};
