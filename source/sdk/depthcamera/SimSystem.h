/*
 * Declares the ISystem implementation that passes device, handler and rescan calls on to the
 * simulation's library, keeping no state of its own besides the shared pointer to it.
 */
#pragma once

#include "ISystem.h"

#include <memory>

namespace kx {
namespace detail {

class SimLibrary;

// The system object over the simulated scanners (internal).
class SimSystem final : public ISystem
{
public:
    explicit SimSystem(std::shared_ptr<SimLibrary> library);

    std::int32_t getDeviceList(std::vector<CameraInfo>& devices) override;
    std::int32_t setOnlineHandler(OnlineHandler handler, void* user) override;
    std::int32_t setOfflineHandler(OfflineHandler handler, void* user) override;
    std::int32_t getLibraryVersion(char* text, std::int32_t size) override;
    std::int32_t rescanDevices() override;

private:
    // Must not be null, as the methods use it unchecked.
    const std::shared_ptr<SimLibrary> m_library;
};

} // namespace detail
} // namespace kx
