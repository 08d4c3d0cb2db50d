/*
 * Captures log lines by adding one shared sink to each named logger and removing it again in the
 * destructor. Writers append under the sink's mutex, and readers work on a copy taken under the
 * same mutex.
 */
#include "RunLog.h"

#include "Logger.h"

#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <mutex>

struct RunLog::Sink : spdlog::sinks::base_sink<std::mutex>
{
    std::function<std::int64_t()> mark;
    std::vector<Line> lines;

    std::vector<Line> copy()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines;
    }

protected:
    // The base class calls this with mutex_ held, so mark must neither log to a captured logger
    // nor call lines(): either would lock the mutex again.
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        Line line;
        line.logger.assign(msg.logger_name.data(), msg.logger_name.size());
        line.text.assign(msg.payload.data(), msg.payload.size());
        line.at = std::chrono::steady_clock::now();
        line.mark = mark ? mark() : 0;
        lines.push_back(std::move(line));
    }
    void flush_() override {}
};

RunLog::RunLog(std::vector<std::string> loggers, std::function<std::int64_t()> mark)
    : m_sink(std::make_shared<Sink>()), m_loggers(std::move(loggers))
{
    // Set before the sink is attached, as lines may arrive from then on.
    m_sink->mark = std::move(mark);
    for (const std::string& name : m_loggers)
        nl::Logger::get(name.c_str())->logger()->sinks().push_back(m_sink);
}

RunLog::~RunLog()
{
    for (const std::string& name : m_loggers) {
        auto& sinks = nl::Logger::get(name.c_str())->logger()->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), m_sink), sinks.end());
    }
}

std::vector<RunLog::Line> RunLog::lines() const
{
    return m_sink->copy();
}

std::vector<RunLog::Line> RunLog::containing(const std::string& needle) const
{
    std::vector<Line> found;
    for (Line& line : m_sink->copy()) {
        if (line.text.find(needle) != std::string::npos)
            found.push_back(std::move(line));
    }
    return found;
}
