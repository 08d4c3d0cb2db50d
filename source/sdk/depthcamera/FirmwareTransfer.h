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
// follows the clock; the library ends it at its due time (finish or fail),
// or at once when the device is unplugged. A stalling transfer never ends
// on its own.
class FirmwareTransfer
{
public:
    using Clock = std::chrono::steady_clock;

    enum class Outcome
    {
        Finish,  // done after the duration
        Fail,    // fails half-way
        Stall,   // stops progressing half-way and never ends on its own
    };

    FirmwareTransfer(std::weak_ptr<SimDevice> device, std::string firmware, std::string algorithm, int durationMs,
                     Outcome outcome);

    // 0 to 99 while it runs (at most 50 when it stalls), 100 once done, 255
    // after a failure.
    std::int32_t progress() const;
    // Milliseconds from the start to the end (the failure comes half-way);
    // -1 for a stalling transfer.
    int endMs() const;
    bool fails() const { return m_outcome == Outcome::Fail; }
    // Still running: neither done nor failed.
    bool isRunning() const;
    std::shared_ptr<SimDevice> device() const { return m_device.lock(); }
    const std::string& firmware() const { return m_firmware; }
    const std::string& algorithm() const { return m_algorithm; }
    void markDone();
    // True when this call ended a running transfer.
    bool markFailed();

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
    const Outcome m_outcome;
    const Clock::time_point m_start;
    mutable std::mutex m_mutex;
    State m_state = State::Running;
};

} // namespace detail
} // namespace kx
