/*
 * Switches a scan between two whole point clouds, each passed to the document with its own step.
 * The measures are taken once, in the constructor, and go along unchanged in both directions.
 */
#include "ScanPointCloudCommand.h"

#include "LogRecord.h"
#include "ScanDocument.h"

#include <utility>

ScanPointCloudCommand::ScanPointCloudCommand(NaloDocument* document, std::shared_ptr<DIZ::PointCloud> before,
                                             std::shared_ptr<DIZ::PointCloud> after, int stepBefore, int stepAfter)
    : m_document(document), m_before(std::move(before)), m_after(std::move(after)), m_stepBefore(stepBefore),
      m_stepAfter(stepAfter)
{
    // A null document leaves both measures at -1.
    if (m_document) {
        m_document->recordMeasures(m_pointPitch, m_meshingLevel);
    }
}

ScanPointCloudCommand::~ScanPointCloudCommand() = default;

void ScanPointCloudCommand::undo()
{
    // Setting a cloud together with its measures goes through ScanDocument, hence the cast from
    // the base pointer. If it fails, the cloud and step stay as they were and only the log shows
    // it.
    if (auto* scan = dynamic_cast<ScanDocument*>(m_document)) {
        scan->setPointCloudWithPitch(m_before, m_pointPitch, m_meshingLevel, m_stepBefore);
    } else {
        NL_ERROR << "scan point cloud command without a scan document";
    }
}

void ScanPointCloudCommand::redo()
{
    if (auto* scan = dynamic_cast<ScanDocument*>(m_document)) {
        scan->setPointCloudWithPitch(m_after, m_pointPitch, m_meshingLevel, m_stepAfter);
    } else {
        NL_ERROR << "scan point cloud command without a scan document";
    }
}
