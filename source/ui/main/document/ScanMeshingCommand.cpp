/*
 * Switches a scan between two whole meshes. Undo and redo make the same document call and differ
 * only in the mesh and step they pass; the texture path and the measures are shared by both.
 */
#include "ScanMeshingCommand.h"

#include "LogRecord.h"
#include "ScanDocument.h"

#include <utility>

ScanMeshingCommand::ScanMeshingCommand(NaloDocument* document, std::shared_ptr<DIZ::TriMesh> before,
                                       std::shared_ptr<DIZ::TriMesh> after, int stepBefore, int stepAfter,
                                       std::string texturePath)
    : m_document(document), m_before(std::move(before)), m_after(std::move(after)),
      m_texturePath(std::move(texturePath)), m_stepBefore(stepBefore), m_stepAfter(stepAfter)
{
    // Without a document both measures keep their initial -1.
    if (m_document) {
        m_document->recordMeasures(m_pointPitch, m_meshingLevel);
    }
}

ScanMeshingCommand::~ScanMeshingCommand() = default;

void ScanMeshingCommand::undo()
{
    // The pointer is held as the base type, but the setter is called on ScanDocument. A null
    // pointer fails the cast too, so both cases log an error and change nothing.
    if (auto* scan = dynamic_cast<ScanDocument*>(m_document)) {
        scan->setTriMeshWithPitch(m_before, m_pointPitch, m_meshingLevel, m_stepBefore, m_texturePath);
    } else {
        NL_ERROR << "scan meshing command without a scan document";
    }
}

void ScanMeshingCommand::redo()
{
    if (auto* scan = dynamic_cast<ScanDocument*>(m_document)) {
        scan->setTriMeshWithPitch(m_after, m_pointPitch, m_meshingLevel, m_stepAfter, m_texturePath);
    } else {
        NL_ERROR << "scan meshing command without a scan document";
    }
}
