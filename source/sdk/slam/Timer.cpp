/*
 * Reads elapsed milliseconds off the steady clock, which changes of the system time do not move.
 */
#include "Timer.h"

namespace AS {

Timer::Timer() : m_start(std::chrono::steady_clock::now()) {}

void Timer::reset()
{
    m_start = std::chrono::steady_clock::now();
}

double Timer::elapsedMs() const
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start).count();
}

std::int64_t Timer::GetTime()
{
    // Set once, during the first call, and shared by later calls from every thread.
    static const std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - origin)
        .count();
}

} // namespace AS
