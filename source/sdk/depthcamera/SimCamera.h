/*
 * Declares the ICamera implementation that drives a simulated scanner taken from a shared
 * SimLibrary. A connection is a pair, the SimDevice and the token that names this camera to it,
 * and the device methods that act for a connection take that token. SimDevice answers DeviceLost
 * for a token that no longer owns it, so holding the device pointer alone does not mean being
 * connected. The access key, the device and the token are the state the calls share, with one
 * mutex beside them.
 */
#pragma once

#include "ICamera.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace kx {
namespace detail {

class SimDevice;
class SimLibrary;

// The camera object over the simulated scanners (internal).
class SimCamera final : public ICamera
{
public:
    explicit SimCamera(std::shared_ptr<SimLibrary> library);
    ~SimCamera() override;

    std::int32_t connect(CameraInfo info) override;
    bool isConnected() const override;
    std::int32_t getDeviceInfo(CameraInfo& info) override;
    std::int32_t disconnect() override;
    std::int32_t getStreamInfos(std::int32_t stream, std::vector<StreamInfo>& list) override;
    std::int32_t startStream(std::int32_t stream, const StreamInfo& info) override;
    std::int32_t startStream(std::int32_t stream, const StreamInfo& info, std::int32_t firstFrameTimeoutMs) override;
    std::int32_t stopStream(std::int32_t stream) override;
    std::int32_t pauseStream(std::int32_t stream) override;
    std::int32_t resumeStream(std::int32_t stream) override;
    std::int32_t getFrame(std::int32_t stream, std::shared_ptr<IFrame>& frame, std::int32_t timeoutMs) override;
    std::int32_t getPairFrame(std::shared_ptr<IFrame>& depth, std::shared_ptr<IFrame>& colour,
                              std::vector<std::shared_ptr<IFrame>>& extra, std::int32_t timeoutMs) override;
    std::int32_t getPairFrame(std::shared_ptr<IFrame>& depth, std::shared_ptr<IFrame>& colour,
                              std::int32_t timeoutMs) override;
    std::int32_t softTrigger(std::int32_t count) override;
    std::int32_t getPropertyRange(std::int32_t stream, std::int32_t property, float& minimum, float& maximum) override;
    std::int32_t getProperty(std::int32_t stream, std::int32_t property, float& value) override;
    std::int32_t setProperty(std::int32_t stream, std::int32_t property, float value) override;
    std::int32_t setPropertyExtension(std::int32_t number, const ExtensionRecord* record) override;
    std::int32_t getPropertyExtension(std::int32_t number, ExtensionRecord* record) override;
    std::int32_t restart() override;
    std::int32_t writeDeviceFile(const DeviceFileRequest& request, const void* data, std::int32_t size) override;
    std::int32_t deviceFileCommand(const DeviceFileRequest& request, void* buffer, std::int32_t* length) override;
    std::int32_t setAccessKey(const char* key) override;
    std::int32_t startIMUCalibration(std::int32_t plane) override;
    std::int32_t getIMUCalibrationState(std::int32_t plane, std::int32_t* state, std::int32_t* progress) override;
    std::int32_t stopIMUCalibration() override;
    std::int32_t setIMUCalibrationDate(const char* date) override;
    std::int32_t getIMUCalibrationDate(char* date, std::int32_t size) override;

private:
    // The connected device and the connection's token; null when none.
    std::shared_ptr<SimDevice> device(std::uint64_t& token) const;

    // Keeps the library alive as long as this object exists. The pointer is const, so reading it
    // needs no lock.
    const std::shared_ptr<SimLibrary> m_library;
    // Mutable so that const methods such as isConnected and device can lock it.
    mutable std::mutex m_mutex;
    // Starts empty, and SimDevice::attach refuses an empty key with AccessDenied.
    std::string m_accessKey;
    std::shared_ptr<SimDevice> m_device;
    // 0 stands for no connection: SimDevice refuses it even while its own m_owner is 0 too. Change
    // it together with m_device, because a device paired with another connection's token answers
    // DeviceLost.
    std::uint64_t m_token = 0;
};

} // namespace detail
} // namespace kx
