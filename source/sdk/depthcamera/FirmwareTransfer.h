#pragma once

#include "SimDevice.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace kx {
namespace detail {

// One firmware transfer to a simulated scanner (internal). Its progress
// follows the clock; the library ends it at its due time (finish or fail).
class FirmwareTransfer
{
public:
    using Clock = std::chrono::steady_clock;

    FirmwareTransfer(std::weak_ptr<SimDevice> device, std::string firmware, std::string algorithm, int durationMs,
                     bool fails);

    // 0 to 99 while it runs, 100 once done, 255 after a failure.
    std::int32_t progress() const;
    // Milliseconds from the start to the end (the failure comes half-way).
    int endMs() const { return m_fails ? m_durationMs / 2 : m_durationMs; }
    bool fails() const { return m_fails; }
    std::shared_ptr<SimDevice> device() const { return m_device.lock(); }
    const std::string& firmware() const { return m_firmware; }
    const std::string& algorithm() const { return m_algorithm; }
    void markDone();
    void markFailed();

private:
    enum class State
    {
        Running,
        Done,
        Failed,
    };

    const std::weak_ptr<SimDevice> m_device;
    const std::string m_firmware;
    const std::string m_algorithm;
    const int m_durationMs;
    const bool m_fails;
    const Clock::time_point m_start;
    mutable std::mutex m_mutex;
    State m_state = State::Running;
};

} // namespace detail
} // namespace kx
