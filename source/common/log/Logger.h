#pragma once

#include <spdlog/logger.h>

#include <memory>
#include <utility>

namespace nl {

// A named logger of the process-wide registry.
//
// Components take their logger once, keep the shared pointer and log through
// it with fmt format strings:
//
//     m_logger = nl::Logger::get("ScannerMgr");
//     m_logger->info("Connect to scanner, name={}", name);
//
// The registry has two phases. Before setup() a new logger writes at info to
// the colour console only (and to its own file when one is given). setup()
// applies the configured sinks, patterns and level once: loggers made before
// it get the configured sinks (their own level stays info), loggers made after
// it are built with the configuration. Loggers live until the process ends, so
// one name always yields the same object.
//
// Sink mask bits: 1 rotating log file, 2 colour console on standard output,
// 4 debugger output (no such channel on Linux, so it adds nothing).
// Levels: 0 trace, 1 debug, 2 info, 3 warn, 4 error, 5 critical; any other
// configured level turns the loggers made after setup() off.
class Logger
{
public:
    // The logger registered under name (null counts as the empty name),
    // created on the first request. A new logger writes to file instead of the
    // configured log file when file is given; an existing logger is returned
    // unchanged whatever file is passed. Any thread may call it.
    static std::shared_ptr<Logger> get(const char* name, const char* file = nullptr);

    // Start-up configuration, called on the main thread before other threads
    // log. The setters only store their values: the mask, the file path and
    // the two file numbers are read again at every later creation, the level
    // only by setup().
    static void setSinks(int mask);
    static void setFileSink(const char* path, int maxBytes, int maxFiles);
    static void setLevel(int level);
    static void setup();

    // Writing, with the overloads of spdlog's logger, so that the shared
    // pointer that get() returns logs directly: logger->info("name={}", name)
    // formats, logger->info(text) writes text as it is.
    template <typename... Args>
    void log(spdlog::level::level_enum level, spdlog::format_string_t<Args...> format, Args&&... args) const
    {
        m_logger->log(level, format, std::forward<Args>(args)...);
    }
    template <typename T>
    void log(spdlog::level::level_enum level, const T& message) const
    {
        m_logger->log(level, message);
    }
    template <typename... Args>
    void trace(spdlog::format_string_t<Args...> format, Args&&... args) const
    {
        m_logger->trace(format, std::forward<Args>(args)...);
    }
    template <typename T>
    void trace(const T& message) const
    {
        m_logger->trace(message);
    }
    template <typename... Args>
    void debug(spdlog::format_string_t<Args...> format, Args&&... args) const
    {
        m_logger->debug(format, std::forward<Args>(args)...);
    }
    template <typename T>
    void debug(const T& message) const
    {
        m_logger->debug(message);
    }
    template <typename... Args>
    void info(spdlog::format_string_t<Args...> format, Args&&... args) const
    {
        m_logger->info(format, std::forward<Args>(args)...);
    }
    template <typename T>
    void info(const T& message) const
    {
        m_logger->info(message);
    }
    template <typename... Args>
    void warn(spdlog::format_string_t<Args...> format, Args&&... args) const
    {
        m_logger->warn(format, std::forward<Args>(args)...);
    }
    template <typename T>
    void warn(const T& message) const
    {
        m_logger->warn(message);
    }
    template <typename... Args>
    void error(spdlog::format_string_t<Args...> format, Args&&... args) const
    {
        m_logger->error(format, std::forward<Args>(args)...);
    }
    template <typename T>
    void error(const T& message) const
    {
        m_logger->error(message);
    }
    template <typename... Args>
    void critical(spdlog::format_string_t<Args...> format, Args&&... args) const
    {
        m_logger->critical(format, std::forward<Args>(args)...);
    }
    template <typename T>
    void critical(const T& message) const
    {
        m_logger->critical(message);
    }

    // The spdlog logger itself, for everything else (level, flush, ...).
    spdlog::logger* operator->() const { return m_logger.get(); }
    std::shared_ptr<spdlog::logger> logger() const { return m_logger; }

private:
    explicit Logger(std::shared_ptr<spdlog::logger> logger);

    std::shared_ptr<spdlog::logger> m_logger;
};

} // namespace nl
