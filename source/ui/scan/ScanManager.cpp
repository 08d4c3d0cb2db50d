#include "ScanManager.h"

#include "LogRecord.h"
#include "Scan.h"

ScanManager::ScanManager() : m_scan(nl::createScan())
{
    if (!m_scan) {
        NL_ERROR << "ScanManager: the scan facade could not be made";
    }
}

ScanManager::~ScanManager() = default;

std::shared_ptr<nl::Scan> ScanManager::getScan() const
{
    return m_scan;
}
