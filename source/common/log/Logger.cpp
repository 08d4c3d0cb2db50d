#include "Logger.h"

#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace nl {

namespace {

constexpr const char* kFilePattern = "[%Y-%m-%d %T.%e %l TID:%t %n]: %v";
constexpr const char* kConsolePattern = "[%T.%e %l TID:%t %n]: %v";

constexpr int kSinkFile = 1;
constexpr int kSinkConsole = 2;
// Bit 4 selects the debugger output, which Linux does not have: it adds no sink.

// Size and count of a file given to a logger made before setup().
constexpr int kEarlyMaxBytes = 5 * 1024 * 1024;
constexpr int kEarlyMaxFiles = 5;

using SinkPtr = std::shared_ptr<spdlog::sinks::sink>;
using DistSink = spdlog::sinks::dist_sink_mt;

// What the sinks of a new logger are built from.
struct SinkConfig
{
    int mask = 0;
    std::string filePath;
    int maxBytes = 0;
    int maxFiles = 0;
    spdlog::level::level_enum level = spdlog::level::info;
};

struct Registry
{
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<Logger>> loggers;
    // Files given to loggers made before setup(), kept for their re-sinking.
    std::map<std::string, std::string> files;

    int sinkMask = 0;
    std::string filePath;
    int maxBytes = 0;
    int maxFiles = 0;
    int level = 2;
    spdlog::level::level_enum effectiveLevel = spdlog::level::off;
    bool isSetUp = false;

    // Every logger writing to one path shares one rotating sink, so that a
    // rotation moves the file for all of them and no line is lost. A null
    // entry remembers a path that could not be opened in this phase.
    std::map<std::string, SinkPtr> fileSinks;
    SinkPtr consoleSink;
};

// Never destroyed: loggers stay usable from static destructors and from
// threads that are still running while the process exits.
Registry& registry()
{
    static Registry* const instance = new Registry;
    return *instance;
}

SinkPtr fileSink(Registry& r, const SinkConfig& config, std::string& failure)
{
    auto found = r.fileSinks.find(config.filePath);
    if (found != r.fileSinks.end()) {
        return found->second;
    }
    SinkPtr sink;
    try {
        // Zero sizes and counts are refused by the sink itself (size) or
        // mean "keep no older file" (count); negative ones are read as zero.
        auto rotating = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
            config.filePath, static_cast<std::size_t>(std::max(config.maxBytes, 0)),
            static_cast<std::size_t>(std::max(config.maxFiles, 0)));
        rotating->set_pattern(kFilePattern);
        rotating->set_level(config.level);
        sink = std::move(rotating);
    } catch (const std::exception& e) {
        failure = fmt::format("Cannot open the log file \"{}\" ({}), logging goes on without it",
                              config.filePath, e.what());
    }
    r.fileSinks.emplace(config.filePath, sink);
    return sink;
}

SinkPtr consoleSink(Registry& r, spdlog::level::level_enum level)
{
    if (!r.consoleSink) {
        r.consoleSink = std::make_shared<spdlog::sinks::stdout_color_sink_mt>();
        r.consoleSink->set_pattern(kConsolePattern);
        r.consoleSink->set_level(level);
    }
    return r.consoleSink;
}

// The actual sinks of one logger, in the order file, console. A file that
// cannot be opened is left out and described in failure.
std::vector<SinkPtr> buildSinks(Registry& r, const SinkConfig& config, std::string& failure)
{
    std::vector<SinkPtr> sinks;
    if (config.mask & kSinkFile) {
        if (SinkPtr sink = fileSink(r, config, failure)) {
            sinks.push_back(std::move(sink));
        }
    }
    if (config.mask & kSinkConsole) {
        sinks.push_back(consoleSink(r, config.level));
    }
    return sinks;
}

SinkConfig configuredSinks(const Registry& r, const std::string& filePath)
{
    SinkConfig config;
    config.mask = r.sinkMask;
    config.filePath = filePath;
    config.maxBytes = r.maxBytes;
    config.maxFiles = r.maxFiles;
    config.level = r.effectiveLevel;
    return config;
}

SinkConfig earlySinks(const char* file)
{
    SinkConfig config;
    config.mask = kSinkConsole;
    if (file) {
        config.mask |= kSinkFile;
        config.filePath = file;
        config.maxBytes = kEarlyMaxBytes;
        config.maxFiles = kEarlyMaxFiles;
    }
    config.level = spdlog::level::info;
    return config;
}

void reportFailure(spdlog::logger& logger, const std::string& failure)
{
    if (!failure.empty()) {
        logger.error("{}", failure);
    }
}

} // namespace

Logger::Logger(std::shared_ptr<spdlog::logger> logger) : m_logger(std::move(logger)) {}

std::shared_ptr<Logger> Logger::get(const char* name, const char* file)
{
    Registry& r = registry();
    const std::string key = name ? name : "";
    if (file && *file == '\0') {
        file = nullptr;
    }

    std::lock_guard<std::mutex> lock(r.mutex);
    auto found = r.loggers.find(key);
    if (found != r.loggers.end()) {
        return found->second;
    }

    SinkConfig config;
    if (r.isSetUp) {
        config = configuredSinks(r, file ? std::string(file) : r.filePath);
    } else {
        config = earlySinks(file);
        if (file) {
            r.files[key] = file;
        }
    }
    std::string failure;
    auto dist = std::make_shared<DistSink>(buildSinks(r, config, failure));
    auto spd = std::make_shared<spdlog::logger>(key, std::move(dist));
    spd->set_level(config.level);
    spd->flush_on(config.level);
    reportFailure(*spd, failure);

    std::shared_ptr<Logger> logger(new Logger(std::move(spd)));
    r.loggers.emplace(key, logger);
    return logger;
}

void Logger::setSinks(int mask)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.sinkMask = mask;
}

void Logger::setFileSink(const char* path, int maxBytes, int maxFiles)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.filePath = path ? path : "";
    r.maxBytes = maxBytes;
    r.maxFiles = maxFiles;
}

void Logger::setLevel(int level)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.level = level;
}

void Logger::setup()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.isSetUp) {
        return;
    }
    r.effectiveLevel = (r.level >= 0 && r.level <= 5) ? static_cast<spdlog::level::level_enum>(r.level)
                                                      : spdlog::level::off;
    r.isSetUp = true;

    // The sinks of the first phase go away with the last logger using them.
    r.fileSinks.clear();
    r.consoleSink.reset();

    for (auto& entry : r.loggers) {
        auto file = r.files.find(entry.first);
        const SinkConfig config =
            configuredSinks(r, file != r.files.end() ? file->second : r.filePath);
        std::string failure;
        std::vector<SinkPtr> sinks = buildSinks(r, config, failure);
        // Every logger holds exactly the one distributing sink made in get();
        // its own level and flush level stay at info.
        spdlog::logger& spd = *entry.second->m_logger;
        std::static_pointer_cast<DistSink>(spd.sinks().front())->set_sinks(std::move(sinks));
        reportFailure(spd, failure);
    }
}

} // namespace nl
