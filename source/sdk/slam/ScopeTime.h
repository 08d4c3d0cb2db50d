#pragma once

#include "Timer.h"

#include <string>

namespace AS {

// Logs how long a scope took: on destruction it writes
// "<name> took <ms> ms" at debug level through the log records.
//
//     { AS::ScopeTime t("process"); manager.process(); }
class ScopeTime
{
public:
    explicit ScopeTime(std::string name);
    ~ScopeTime();

    ScopeTime(const ScopeTime&) = delete;
    ScopeTime& operator=(const ScopeTime&) = delete;

private:
    std::string m_name;
    Timer m_timer;
};

} // namespace AS
