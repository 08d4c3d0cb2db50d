/*
 * Carries a frames cloud edit in both directions through one document call, applyOriginEdit;
 * without a document, undo and redo do nothing.
 */
#include "ScanOrginPointCloudCommand.h"

#include "ScanDocument.h"

#include <utility>

ScanOrginPointCloudCommand::ScanOrginPointCloudCommand(ScanDocument* document, std::shared_ptr<DIZ::PointCloud> before,
                                                       std::shared_ptr<DIZ::PointCloud> after,
                                                       std::vector<OriginEditRecord> records)
    : m_document(document), m_before(std::move(before)), m_after(std::move(after)), m_records(std::move(records))
{
}

ScanOrginPointCloudCommand::~ScanOrginPointCloudCommand() = default;

void ScanOrginPointCloudCommand::undo()
{
    // The cloud to show goes first and the one it replaces second. Undo therefore passes redo's
    // pair swapped, and the last flag has to flip with it.
    if (m_document) {
        m_document->applyOriginEdit(m_before, m_after, m_records, false);
    }
}

void ScanOrginPointCloudCommand::redo()
{
    if (m_document) {
        m_document->applyOriginEdit(m_after, m_before, m_records, true);
    }
}
