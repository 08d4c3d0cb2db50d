#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace DIZ {

// Process-wide record of how long the named stages of the long jobs took
// (fusion, meshing), for benchmarks and logs. Stages add their seconds under
// a name; repeated names add up. Cheap enough to leave on: one lock per
// stage, not per element. Thread-safe.
class StageClock final
{
public:
    StageClock() = delete;

    static void add(const std::string& stage, double seconds);
    // The stages in the order they first appeared since the last take(),
    // which empties the record.
    static std::vector<std::pair<std::string, double>> take();
};

// Adds the seconds from its construction to its destruction (or to stop())
// to the stage.
class StageTimer final
{
public:
    explicit StageTimer(std::string stage) : m_stage(std::move(stage)), m_start(std::chrono::steady_clock::now()) {}
    ~StageTimer() { stop(); }
    StageTimer(const StageTimer&) = delete;
    StageTimer& operator=(const StageTimer&) = delete;

    // Records now (once); returns the seconds recorded.
    double stop()
    {
        if (m_stopped) {
            return 0.0;
        }
        m_stopped = true;
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        StageClock::add(m_stage, s);
        return s;
    }

private:
    std::string m_stage;
    std::chrono::steady_clock::time_point m_start;
    bool m_stopped = false;
};

} // namespace DIZ
