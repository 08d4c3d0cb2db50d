/*
 * Holds a name and a running timer; the destructor logs the milliseconds passed.
 */
#include "ScopeTime.h"

#include "LogRecord.h"

#include <utility>

namespace AS {

ScopeTime::ScopeTime(std::string name) : m_name(std::move(name)) {}

ScopeTime::~ScopeTime()
{
    NL_DEBUG << m_name << " took " << m_timer.elapsedMs() << " ms";
}

} // namespace AS
