#pragma once

// The library's own log (internal): the named logger "DepthCamera", written
// to the file given by kx::setLogSavePath and switched by kx::enableLoging.

#include "Logger.h"

#include <memory>
#include <string>
#include <utility>

namespace kx {
namespace detail {

// The logger, made on first use after logging was enabled; null while
// logging is off. The file path counts only when it was set before.
std::shared_ptr<nl::Logger> libraryLogger();
void setLogFile(const std::string& path);
void setLogEnabled(bool enabled);

template <typename... Args>
void logInfo(spdlog::format_string_t<Args...> format, Args&&... args)
{
    if (const auto logger = libraryLogger()) {
        logger->info(format, std::forward<Args>(args)...);
    }
}

template <typename... Args>
void logWarn(spdlog::format_string_t<Args...> format, Args&&... args)
{
    if (const auto logger = libraryLogger()) {
        logger->warn(format, std::forward<Args>(args)...);
    }
}

} // namespace detail
} // namespace kx
