/*
 * Answers system calls by forwarding them to the shared SimLibrary, which holds the devices and
 * handlers; only the version text is produced here.
 */
#include "SimSystem.h"

#include "KxError.h"
#include "SimLibrary.h"

#include <algorithm>
#include <cstring>

namespace kx {
namespace detail {

namespace {
const char* const kLibraryVersion = "DepthCamera 3.4.0 (simulated scanners)";
}

SimSystem::SimSystem(std::shared_ptr<SimLibrary> library) : m_library(std::move(library)) {}

std::int32_t SimSystem::getDeviceList(std::vector<CameraInfo>& devices)
{
    devices = m_library->onlineDevices();
    return ErrorCode::Ok;
}

std::int32_t SimSystem::setOnlineHandler(OnlineHandler handler, void* user)
{
    return m_library->setOnlineHandler(handler, user);
}

std::int32_t SimSystem::setOfflineHandler(OfflineHandler handler, void* user)
{
    return m_library->setOfflineHandler(handler, user);
}

std::int32_t SimSystem::getLibraryVersion(char* text, std::int32_t size)
{
    if (!text || size < 1) {
        return ErrorCode::InvalidArgument;
    }
    // Cuts the text to fit and still returns Ok: size 12 gives the 11 characters "DepthCamera" and
    // the terminator. The check for size < 1 keeps the subtraction from wrapping around.
    const std::size_t n = std::min(std::strlen(kLibraryVersion), static_cast<std::size_t>(size) - 1);
    std::memcpy(text, kLibraryVersion, n);
    text[n] = '\0';
    return ErrorCode::Ok;
}

std::int32_t SimSystem::rescanDevices()
{
    return m_library->rescan();
}

} // namespace detail
} // namespace kx
