#include "UtilProcessStart.h"

#include "UtilConsole.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace util {

namespace {

constexpr const char* kWaitPolicy = "OMP_WAIT_POLICY";
constexpr const char* kPassive = "PASSIVE";
// Set across the restart only.
constexpr const char* kRestarted = "NALOSCAN_PASSIVE_RESTART";

} // namespace

void restartWithPassiveOpenMpWait(int argc, char** argv)
{
    const bool restarted = std::getenv(kRestarted) != nullptr;
    if (restarted) {
        // Programs this one starts decide for themselves.
        unsetenv(kRestarted);
    }
    const char* policy = std::getenv(kWaitPolicy);
    if (policy && *policy) {
        return;
    }
    setenv(kWaitPolicy, kPassive, 1);
    if (restarted || argc < 1 || !argv || !argv[0]) {
        // Something removed the policy again between the two starts: never
        // restart twice. Runtimes loaded from here on read PASSIVE.
        return;
    }
    setenv(kRestarted, "1", 1);
    execv("/proc/self/exe", argv);
    const int error = errno;
    unsetenv(kRestarted);
    UTIL_CONSOLE_ERROR("restart with %s=%s failed (%s); OpenMP threads may spin while they wait", kWaitPolicy,
                       kPassive, std::strerror(error));
}

std::string programFolder()
{
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return std::string();
    }
    return exe.parent_path().u8string();
}

} // namespace util
