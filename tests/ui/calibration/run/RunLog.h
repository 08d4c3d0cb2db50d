#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The lines that named loggers write while the object lives, each with the
// time it was written and a value the test samples at that moment (a
// counter, say). Lines arrive on any thread.
class RunLog
{
public:
    struct Line
    {
        std::string logger;
        std::string text;
        std::chrono::steady_clock::time_point at;
        std::int64_t mark = 0;
    };

    explicit RunLog(std::vector<std::string> loggers, std::function<std::int64_t()> mark = {});
    ~RunLog();
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;

    std::vector<Line> lines() const;
    std::vector<Line> containing(const std::string& needle) const;

private:
    struct Sink;
    std::shared_ptr<Sink> m_sink;
    std::vector<std::string> m_loggers;
};
