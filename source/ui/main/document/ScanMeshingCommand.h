#pragma once

#include <QUndoCommand>

#include <memory>
#include <string>

namespace DIZ {
class TriMesh;
} // namespace DIZ

class NaloDocument;

// Whole-object edit of a scan document's tri-mesh (meshing and every mesh
// edit of a scan). Holds the meshes before and after and swaps them;
// records the step and the document's measures at construction.
class ScanMeshingCommand : public QUndoCommand
{
public:
    // document must be a ScanDocument that outlives the command.
    ScanMeshingCommand(NaloDocument* document, std::shared_ptr<DIZ::TriMesh> before,
                       std::shared_ptr<DIZ::TriMesh> after, int stepBefore, int stepAfter, std::string texturePath);
    ~ScanMeshingCommand() override;

    void undo() override;
    void redo() override;

    double pointPitch() const { return m_pointPitch; }
    double meshingLevel() const { return m_meshingLevel; }

private:
    NaloDocument* m_document = nullptr;
    std::shared_ptr<DIZ::TriMesh> m_before;
    std::shared_ptr<DIZ::TriMesh> m_after;
    std::string m_texturePath;
    int m_stepBefore = 0;
    int m_stepAfter = 0;
    double m_pointPitch = -1.0;
    double m_meshingLevel = -1.0;
};
