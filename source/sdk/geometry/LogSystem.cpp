/*
 * Sends each log line first to the named spdlog logger and then, if a file is open, to that file
 * with a local timestamp and level name. One process-wide instance holds the stream and its path,
 * and a mutex guards both in Open, Close, IsOpen, GetPath and the file half of Write.
 */
#include "LogSystem.h"

#include "Logger.h"

#include <chrono>
#include <ctime>
#include <iomanip>

namespace DIZ {

namespace {

const char* levelName(int level)
{
    static const char* const names[] = {"trace", "debug", "info", "warning", "error", "critical"};
    return (level >= 0 && level <= 5) ? names[level] : "info";
}

} // namespace

LogSystem* LogSystem::Get()
{
    // A function-local static is constructed once, on first use, even when several threads arrive
    // together.
    static LogSystem instance;
    return &instance;
}

bool LogSystem::Open(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stream.is_open()) {
        m_stream.close();
    }
    m_stream.clear();
    m_path.clear();
    if (path.empty()) {
        return false;
    }
    m_stream.open(path, std::ios::out | std::ios::app);
    if (!m_stream.is_open()) {
        m_stream.clear();
        return false;
    }
    m_path = path;
    return true;
}

bool LogSystem::Close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_stream.is_open()) {
        return true;
    }
    m_stream.flush();
    m_stream.close();
    // The stream state is sticky, so this also reports an earlier failed write or flush; it must
    // be read before clear().
    const bool ok = !m_stream.fail();
    m_stream.clear();
    return ok;
}

bool LogSystem::IsOpen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stream.is_open();
}

std::string LogSystem::GetPath() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_path;
}

void LogSystem::Write(int level, const std::string& text)
{
    static const std::shared_ptr<nl::Logger> logger = nl::Logger::get("qdPointCloudProcessing");
    // Out-of-range levels become info for both outputs: level 9 is logged as 2.
    const int lv = (level >= 0 && level <= 5) ? level : 2;
    logger->log(static_cast<spdlog::level::level_enum>(lv), text);

    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_stream.is_open()) {
        return;
    }
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    m_stream << std::put_time(&tm, "%Y-%m-%d %H:%M:%S") << " [" << levelName(lv) << "] " << text << '\n';
    // Flushing per line hands it to the system at once, so a later crash loses little.
    m_stream.flush();
}

} // namespace DIZ
