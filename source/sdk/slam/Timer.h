#pragma once

#include <chrono>
#include <cstdint>

namespace AS {

// Measures elapsed wall time on the steady clock from construction or the
// last reset().
class Timer
{
public:
    Timer();

    void reset();
    // Milliseconds since construction or the last reset (fractional).
    double elapsedMs() const;

    // Milliseconds on the steady clock since the first call in the process
    // (0 at the first call); for time stamps in log lines.
    static std::int64_t GetTime();

private:
    std::chrono::steady_clock::time_point m_start;
};

} // namespace AS
