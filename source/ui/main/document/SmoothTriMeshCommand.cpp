#include "SmoothTriMeshCommand.h"

#include "NaloDocument.h"
#include "TriMesh.h"

#include <utility>

SmoothTriMeshCommand::SmoothTriMeshCommand(NaloDocument* document, std::shared_ptr<DIZ::TriMesh> target,
                                           const LocalSmoothData& before, const LocalSmoothData& after,
                                           QUndoCommand* parent)
    : QUndoCommand(parent), m_document(document), m_target(std::move(target)), m_before(before), m_after(after)
{
}

SmoothTriMeshCommand::~SmoothTriMeshCommand() = default;

void SmoothTriMeshCommand::undo()
{
    apply(m_before);
}

void SmoothTriMeshCommand::redo()
{
    apply(m_after);
}

void SmoothTriMeshCommand::apply(const LocalSmoothData& data)
{
    if (m_target) {
        const int count = m_target->GetVertexCount();
        const bool withNormal = m_target->HasVertexNormal();
        for (std::size_t i = 0; i < data.ids.size(); ++i) {
            const int id = data.ids[i];
            // An entry that does not fit the mesh is skipped rather than
            // written out of range.
            if (id < 0 || id >= count || i >= data.coordinates.size()) {
                continue;
            }
            m_target->SetVertexCoord(id, data.coordinates[i]);
            if (withNormal && i < data.normals.size()) {
                m_target->SetVertexNormal(id, data.normals[i]);
            }
        }
    }
    if (m_document) {
        m_document->storeTriMesh(m_target);
        emit m_document->signalDataChangedByIndexs(ModelData::TriMesh, data.triangleIds);
    }
}
