#pragma once

namespace AS {

// Sets the geometry library's (process-wide) thread count for a scope and
// restores the previous setting at its end; a count of 0 or less changes
// nothing.
class ThreadCountScope
{
public:
    explicit ThreadCountScope(int threadCount);
    ~ThreadCountScope();

    ThreadCountScope(const ThreadCountScope&) = delete;
    ThreadCountScope& operator=(const ThreadCountScope&) = delete;

private:
    int m_previous = 0;
    bool m_changed = false;
};

} // namespace AS
