#pragma once

#include <memory>
#include <vector>

namespace nl {

class ScanObserverBase;

// Base of the scan facade: a virtual destructor and the observers of the
// subject. The facade itself adds nobody to the list; engine notices reach
// the owner through the callback given to IScan::initScan.
class ScanSubjectBase
{
public:
    virtual ~ScanSubjectBase() = default;

protected:
    std::vector<std::weak_ptr<ScanObserverBase>> m_subjectObservers;
};

} // namespace nl
