// The frame-rate check: its samples of the received frame counter and the
// log lines they give.

#include "CalibFpsCheck.h"

#include "Logger.h"

#include <gtest/gtest.h>

#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The lines of the logger "Calibration Fps Check" while it is attached.
class FpsLog
{
public:
    FpsLog() : m_sink(std::make_shared<Sink>())
    {
        nl::Logger::get("Calibration Fps Check")->logger()->sinks().push_back(m_sink);
    }
    ~FpsLog()
    {
        auto& sinks = nl::Logger::get("Calibration Fps Check")->logger()->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), m_sink), sinks.end());
    }
    std::vector<std::string> lines() const { return m_sink->lines(); }

private:
    struct Sink : spdlog::sinks::base_sink<std::mutex>
    {
        std::vector<std::string> lines()
        {
            std::lock_guard<std::mutex> lock(mutex_);
            return m_lines;
        }

    protected:
        void sink_it_(const spdlog::details::log_msg& msg) override
        {
            m_lines.emplace_back(msg.payload.data(), msg.payload.size());
        }
        void flush_() override {}

    private:
        std::vector<std::string> m_lines;
    };
    std::shared_ptr<Sink> m_sink;
};

} // namespace

TEST(CalibFpsCheckTest, EachSampleLogsTheRateOfItsTenSecondsRoundedUp)
{
    struct Sample
    {
        int counter;       // the counter at the sample
        const char* rate;  // what the line gives
    };
    struct SeriesCase
    {
        const char* what;
        int atStart;
        std::vector<Sample> samples;
    };
    const SeriesCase cases[] = {
        {"95 frames give 9.5, rounded up", 0, {{95, "10"}, {195, "10"}, {196, "1"}}},
        {"no frames", 40, {{40, "--"}, {40, "--"}}},
        // The receive loop started again: no rate for that period, the next
        // one is measured from the new count.
        {"counter reset", 500, {{12, "--"}, {112, "10"}}},
    };
    for (const SeriesCase& c : cases) {
        SCOPED_TRACE(c.what);
        int counter = c.atStart;
        FpsLog log;
        CalibFpsCheck check([&counter] { return counter; });
        check.start();
        EXPECT_TRUE(check.isRunning());
        std::vector<std::string> expected;
        for (const Sample& sample : c.samples) {
            counter = sample.counter;
            check.slotTimeOut();
            expected.push_back(std::string("Calibration check fps:") + sample.rate + " fps");
        }
        check.stop();
        EXPECT_FALSE(check.isRunning());
        EXPECT_EQ(log.lines(), expected);
    }
}
