/*
 * Keeps one pair of measures, read when the command is made, and writes that same pair back on
 * undo as well as redo, before setTriMesh hands over the mesh.
 */
#include "ModelMeshingCommand.h"

#include "ModelDocument.h"

#include <utility>

ModelMeshingCommand::ModelMeshingCommand(ModelDocument* document, std::shared_ptr<DIZ::TriMesh> before,
                                         std::shared_ptr<DIZ::TriMesh> after, QUndoCommand* parent)
    : QUndoCommand(parent), m_document(document), m_before(std::move(before)), m_after(std::move(after))
{
    // Without a document the pair stays at -1, and undo and redo return early.
    if (m_document) {
        m_document->recordMeasures(m_pointPitch, m_meshingLevel);
    }
}

ModelMeshingCommand::~ModelMeshingCommand() = default;

void ModelMeshingCommand::redo()
{
    if (!m_document) {
        return;
    }
    m_document->restoreMeasures(m_pointPitch, m_meshingLevel);
    m_document->setTriMesh(m_after);
}

void ModelMeshingCommand::undo()
{
    if (!m_document) {
        return;
    }
    m_document->restoreMeasures(m_pointPitch, m_meshingLevel);
    m_document->setTriMesh(m_before);
}
