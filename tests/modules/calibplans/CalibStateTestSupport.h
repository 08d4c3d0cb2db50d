/*
 * Lets a test choose what the calibration engine sees and read what it logs. The fake host answers
 * the host interface from public fields, so a test sets these before or between calls to the
 * engine. The log capture adds its own sink to the shared "CalibrationState" logger when
 * constructed and removes it when destroyed, so a test creates it ahead of the calls whose lines
 * it wants.
 */
#pragma once

// The engine tests' stand-in for the calibration manager and the capture of
// the engine's log lines.

#include "CalibrationStateHost.h"
#include "CalibMarkConfig.h"
#include "CalibSettings.h"
#include "Logger.h"

#include <spdlog/sinks/ostream_sink.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>

namespace calibstate_support {

class FakeStateHost : public nl::CalibrationStateHost
{
public:
    int type = 16;
    std::string serial = "0000000000000L1000000000";
    bool rgb = true;
    bool tracker = false;
    std::function<void(int, int)>* progress = nullptr;
    int boardOverride = 0;
    int rotation = 0;
    nl::CalibConfigValues config;
    std::map<std::tuple<int, int, int>, nl::CalibMarkConfig> marks;
    // Called inside findMarkConfig, that is while a frame check runs.
    std::function<void()> duringLookup;

    FakeStateHost()
    {
        config.frameWidth = 1600;
        config.frameHeight = 1200;
    }

    int deviceType() const override { return type; }
    std::string serialNumber() const override { return serial; }
    bool hasRGB() const override { return rgb; }
    bool hasTracker() const override { return tracker; }
    std::function<void(int, int)>* progressFunction() const override { return progress; }
    int boardCodeOverride() const override { return boardOverride; }
    int imageRotation() const override { return rotation; }
    const nl::CalibConfigValues& configValues() const override { return config; }
    const nl::CalibMarkConfig* findMarkConfig(int deviceType, int kind, int step) const override
    {
        // The hook runs before the search, so marks it adds or removes already count for this
        // lookup.
        if (duringLookup) {
            duringLookup();
        }
        const auto it = marks.find(std::make_tuple(deviceType, kind, step));
        // The pointer leads into the map and stays valid until that entry is erased.
        return it == marks.end() ? nullptr : &it->second;
    }
};

// The lines the engine's logger writes while it lives.
class EngineLog
{
public:
    EngineLog()
        : m_logger(nl::Logger::get("CalibrationState")->logger())
        , m_sink(std::make_shared<spdlog::sinks::ostream_sink_mt>(m_text))
    {
        // Each line starts with its level, so a test can search for level and message together.
        m_sink->set_pattern("%l %v");
        m_logger->sinks().push_back(m_sink);
    }
    ~EngineLog()
    {
        auto& sinks = m_logger->sinks();
        // Only this sink is taken out; left in, it would write to a destroyed stream.
        sinks.erase(std::remove(sinks.begin(), sinks.end(), m_sink), sinks.end());
    }
    std::string text() const { return m_text.str(); }
    bool contains(const std::string& needle) const { return text().find(needle) != std::string::npos; }
    int count(const std::string& needle) const
    {
        const std::string t = text();
        int n = 0;
        // Moving on by one character also counts overlapping matches: "aa" occurs twice in "aaa".
        for (std::size_t at = t.find(needle); at != std::string::npos; at = t.find(needle, at + 1)) {
            ++n;
        }
        return n;
    }

private:
    std::shared_ptr<spdlog::logger> m_logger;
    // Declared before m_sink because members are built in this order and the sink keeps a
    // reference to the stream.
    std::ostringstream m_text;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> m_sink;
};

} // namespace calibstate_support
