/*
 * Swaps the document's cloud between two held pointers; undo and redo differ just in the pointer
 * they pass, while the measures read at construction go back first.
 */
#include "ModelPointCloudCommand.h"

#include "ModelDocument.h"

#include <utility>

ModelPointCloudCommand::ModelPointCloudCommand(ModelDocument* document, std::shared_ptr<DIZ::PointCloud> before,
                                               std::shared_ptr<DIZ::PointCloud> after, QUndoCommand* parent)
    : QUndoCommand(parent), m_document(document), m_before(std::move(before)), m_after(std::move(after))
{
    if (m_document) {
        m_document->recordMeasures(m_pointPitch, m_meshingLevel);
    }
}

ModelPointCloudCommand::~ModelPointCloudCommand() = default;

void ModelPointCloudCommand::redo()
{
    if (!m_document) {
        return;
    }
    m_document->restoreMeasures(m_pointPitch, m_meshingLevel);
    // QUndoStack::push calls redo at once, so pushing the command is what first installs the new
    // cloud.
    m_document->setPointCloud(m_after);
}

void ModelPointCloudCommand::undo()
{
    if (!m_document) {
        return;
    }
    m_document->restoreMeasures(m_pointPitch, m_meshingLevel);
    m_document->setPointCloud(m_before);
}
