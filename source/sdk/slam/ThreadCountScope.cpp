/*
 * Swaps a process-wide thread count for an object's lifetime.
 */
#include "ThreadCountScope.h"

#include "ThreadCount.h"

namespace AS {

ThreadCountScope::ThreadCountScope(int threadCount)
{
    if (threadCount > 0) {
        m_previous = DIZ::GetThreadCount();
        DIZ::SetThreadCount(threadCount);
        m_changed = true;
    }
}

ThreadCountScope::~ThreadCountScope()
{
    // Unless the constructor changed the count, m_previous holds no saved setting.
    if (m_changed) {
        DIZ::SetThreadCount(m_previous);
    }
}

} // namespace AS
