/*
 * Works out a transfer's progress from the steady clock, while its end is a state set once, to
 * done or failed. Passing the due time changes nothing here until markDone() or markFailed() is
 * called. The mutex guards that state alone; the other members are const and read without it.
 */
#include "FirmwareTransfer.h"

#include <algorithm>

namespace kx {
namespace detail {

// The duration is raised to at least 1 because progress() divides by it.
FirmwareTransfer::FirmwareTransfer(std::weak_ptr<SimDevice> device, std::string firmware, std::string algorithm,
                                   int durationMs, Outcome outcome)
    : m_device(std::move(device)), m_firmware(std::move(firmware)), m_algorithm(std::move(algorithm)),
      m_durationMs(durationMs < 1 ? 1 : durationMs), m_outcome(outcome), m_start(Clock::now())
{
}

int FirmwareTransfer::endMs() const
{
    switch (m_outcome) {
    case Outcome::Fail:
        return m_durationMs / 2;
    case Outcome::Stall:
        return -1;
    case Outcome::Finish:
        break;
    }
    return m_durationMs;
}

bool FirmwareTransfer::isRunning() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state == State::Running;
}

std::int32_t FirmwareTransfer::progress() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    switch (m_state) {
    case State::Done:
        return 100;
    case State::Failed:
        return 255;
    case State::Running:
        break;
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_start).count();
    // The cap leaves 100 to markDone(): with 6000 ms, 3000 elapsed gives 50, and 7000 gives 116,
    // cut to 99.
    const long long cap = m_outcome == Outcome::Stall ? 50 : 99;
    return static_cast<std::int32_t>(std::min<long long>(cap, elapsed * 100 / m_durationMs));
}

void FirmwareTransfer::markDone()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state == State::Running) {
        m_state = State::Done;
    }
}

// The first call to end the transfer wins; a done one stays done.
bool FirmwareTransfer::markFailed()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state != State::Running) {
        return false;
    }
    m_state = State::Failed;
    return true;
}

} // namespace detail
} // namespace kx
