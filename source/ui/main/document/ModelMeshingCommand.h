#pragma once

#include <QUndoCommand>

#include <memory>

namespace DIZ {
class TriMesh;
} // namespace DIZ

class ModelDocument;

// A whole-object edit of a model document's tri-mesh (meshing, simplify,
// fill holes, ...). It keeps the mesh before and after the edit and the
// document's point pitch and meshing level of the moment it was made; undo
// and redo swap the pointers and put those measures back.
class ModelMeshingCommand : public QUndoCommand
{
public:
    ModelMeshingCommand(ModelDocument* document, std::shared_ptr<DIZ::TriMesh> before,
                        std::shared_ptr<DIZ::TriMesh> after, QUndoCommand* parent = nullptr);
    ~ModelMeshingCommand() override;

    void undo() override;
    void redo() override;

    std::shared_ptr<DIZ::TriMesh> before() const { return m_before; }
    std::shared_ptr<DIZ::TriMesh> after() const { return m_after; }
    double pointPitch() const { return m_pointPitch; }
    double meshingLevel() const { return m_meshingLevel; }

private:
    ModelDocument* m_document; // not owned
    std::shared_ptr<DIZ::TriMesh> m_before;
    std::shared_ptr<DIZ::TriMesh> m_after;
    double m_pointPitch = -1.0;
    double m_meshingLevel = -1.0;
};
