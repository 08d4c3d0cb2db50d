#include "FirmwareTransfer.h"

#include <algorithm>

namespace kx {
namespace detail {

FirmwareTransfer::FirmwareTransfer(std::weak_ptr<SimDevice> device, std::string firmware, std::string algorithm,
                                   int durationMs, bool fails)
    : m_device(std::move(device)), m_firmware(std::move(firmware)), m_algorithm(std::move(algorithm)),
      m_durationMs(durationMs < 1 ? 1 : durationMs), m_fails(fails), m_start(Clock::now())
{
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
    return static_cast<std::int32_t>(std::min<long long>(99, elapsed * 100 / m_durationMs));
}

void FirmwareTransfer::markDone()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state == State::Running) {
        m_state = State::Done;
    }
}

void FirmwareTransfer::markFailed()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state == State::Running) {
        m_state = State::Failed;
    }
}

} // namespace detail
} // namespace kx
