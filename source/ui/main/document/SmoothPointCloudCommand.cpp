#include "SmoothPointCloudCommand.h"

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
    if (m_target) {
        const int count = m_target->GetPointCount();
        const bool withNormal = m_target->HasNormal();
        for (std::size_t i = 0; i < data.ids.size(); ++i) {
            const int id = data.ids[i];
            // A record is filled by one job, all vectors together; an entry
            // that does not fit the cloud is skipped rather than written
            // out of range.
            if (id < 0 || id >= count || i >= data.coordinates.size()) {
                continue;
            }
            m_target->SetPointCoord(id, data.coordinates[i]);
            if (withNormal && i < data.normals.size()) {
                m_target->SetPointNormal(id, data.normals[i]);
            }
        }
    }
    if (m_document) {
        m_document->storePointCloud(m_target);
        emit m_document->signalDataChangedByIndexs(ModelData::PointCloud, data.ids);
    }
}
