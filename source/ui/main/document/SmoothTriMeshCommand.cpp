/*
 * Replays a local smooth on one shared mesh, edited in place rather than swapped for another copy.
 * Undo and redo both go through apply, each with its own record.
 */
#include "SmoothTriMeshCommand.h"

#include "LocalSmoothRecords.h"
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
    // The vertices are written first, so the mesh is up to date when it is stored and announced.
    if (m_target) {
        writeLocalSmoothData(*m_target, data);
    }
    if (m_document) {
        // Moved vertices: a copy made by the last hole detection is stale.
        m_document->forgetHoles();
        m_document->storeTriMesh(m_target);
        // The change is announced by triangle ids, not by the ids of the moved points.
        emit m_document->signalDataChangedByIndexs(ModelData::TriMesh, data.triangleIds);
    }
}
