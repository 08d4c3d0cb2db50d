/*
 * Keeps one mutex-guarded state from which the logging calls fetch their logger; the logger is
 * made on first use and then kept, even while logging is switched off.
 */
#include "KxLog.h"

#include <mutex>

namespace kx {
namespace detail {
namespace {

struct LogState
{
    std::mutex mutex;
    std::string path;
    bool enabled = true;
    std::shared_ptr<nl::Logger> logger;
};

// Never destroyed: library threads may still log while static objects go.
LogState& state()
{
    static LogState* const s = new LogState;
    return *s;
}

} // namespace

std::shared_ptr<nl::Logger> libraryLogger()
{
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.enabled) {
        return nullptr;
    }
    if (!s.logger) {
        // Runs under the lock so that two threads logging for the first time share one logger; an
        // unset path goes in as null.
        s.logger = nl::Logger::get("DepthCamera", s.path.empty() ? nullptr : s.path.c_str());
    }
    return s.logger;
}

void setLogFile(const std::string& path)
{
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.path = path;
}

void setLogEnabled(bool enabled)
{
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.enabled = enabled;
}

} // namespace detail
} // namespace kx
