#pragma once

#include <memory>

namespace nl {
class Scan;
} // namespace nl

// The scan workflow's engine holder. For now it only makes the workflow's
// own scan facade when it is constructed and hands it out; the documents
// reach the shared engine (time estimates, aborts) through it.
class ScanManager
{
public:
    ScanManager();
    ~ScanManager();

    ScanManager(const ScanManager&) = delete;
    ScanManager& operator=(const ScanManager&) = delete;

    // The workflow's facade; empty when it could not be made.
    std::shared_ptr<nl::Scan> getScan() const;

private:
    std::shared_ptr<nl::Scan> m_scan;
};
