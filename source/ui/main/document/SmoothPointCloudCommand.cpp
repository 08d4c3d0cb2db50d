/*
 * Replays a local smooth by writing stored point values into one shared cloud in place. Undo and
 * redo differ only in the record they give to apply.
 */
#include "SmoothPointCloudCommand.h"

#include "LocalSmoothRecords.h"
#include "NaloDocument.h"
#include "PointCloud.h"

#include <utility>

SmoothPointCloudCommand::SmoothPointCloudCommand(NaloDocument* document, std::shared_ptr<DIZ::PointCloud> target,
                                                 const LocalSmoothData& before, const LocalSmoothData& after,
                                                 QUndoCommand* parent)
    : QUndoCommand(parent), m_document(document), m_target(std::move(target)), m_before(before), m_after(after)
{
}

SmoothPointCloudCommand::~SmoothPointCloudCommand() = default;

void SmoothPointCloudCommand::undo()
{
    apply(m_before);
}

void SmoothPointCloudCommand::redo()
{
    apply(m_after);
}

void SmoothPointCloudCommand::apply(const LocalSmoothData& data)
{
    // The values go in before the document stores the cloud and emits the signal, so directly
    // connected slots already read the new ones. Without a document the target is still updated.
    if (m_target) {
        writeLocalSmoothData(*m_target, data);
    }
    if (m_document) {
        m_document->storePointCloud(m_target);
        emit m_document->signalDataChangedByIndexs(ModelData::PointCloud, data.ids);
    }
}
