/*
 * Keeps log texts in memory by adding a sink of its own to the logger with the empty name.
 * LogCapture holds no lines itself: its methods forward to the one CaptureSink that sink() creates
 * and attaches on its first call.
 */
#include "LogCapture.h"

#include "Logger.h"

#include <spdlog/sinks/base_sink.h>

#include <memory>
#include <mutex>
#include <vector>

namespace nltest {
namespace {

class CaptureSink : public spdlog::sinks::base_sink<std::mutex>
{
public:
    int count(const std::string& needle)
    {
        // base_sink holds this same mutex while it calls sink_it_, so lines can be counted while
        // other threads log.
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        for (const std::string& line : m_lines) {
            n += line.find(needle) != std::string::npos ? 1 : 0;
        }
        return n;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        m_lines.clear();
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        // The payload is only a view into the message, so its bytes are copied.
        m_lines.emplace_back(msg.payload.data(), msg.payload.size());
    }
    void flush_() override {}

private:
    std::vector<std::string> m_lines;
};

CaptureSink& sink()
{
    static std::shared_ptr<CaptureSink> s = [] {
        auto created = std::make_shared<CaptureSink>();
        nl::Logger::get("")->logger()->sinks().push_back(created);
        return created;
    }();
    return *s;
}

} // namespace

LogCapture& LogCapture::instance()
{
    static LogCapture capture;
    // Attaches the sink now; texts logged before this call are not captured.
    sink();
    return capture;
}

bool LogCapture::contains(const std::string& needle) const
{
    return sink().count(needle) > 0;
}

int LogCapture::count(const std::string& needle) const
{
    return sink().count(needle);
}

void LogCapture::clear()
{
    sink().clear();
}

} // namespace nltest
