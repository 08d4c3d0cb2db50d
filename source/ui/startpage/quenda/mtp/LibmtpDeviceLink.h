#pragma once

#include "MtpDeviceLink.h"
#include "MtpDeviceThread.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

struct LIBMTP_mtpdevice_struct;
struct libusb_context;

namespace mtp {

// The companion device over USB through libmtp. libmtp is not safe for use
// from several threads, so every call to it runs on the link's one device
// thread; callers on other threads wait there for their result. The device
// thread also polls, every pollMs, whether the open device is still on its
// USB bus and address (libusb), and reports its removal.
//
// Ids: "DEVICE", a storage "s<storage id>", an object "o<storage id>:<handle>".
class LibmtpDeviceLink : public DeviceLink
{
public:
    explicit LibmtpDeviceLink(int pollMs = 1000);
    ~LibmtpDeviceLink() override;

    bool open() override;
    void close() override;
    bool isOpen() const override;
    bool watchRemoval(std::function<void()> onRemoved) override;
    void unwatchRemoval() override;
    DeviceInfo deviceInfo() override;
    std::vector<std::string> listChildren(const std::string& objectId) override;
    ObjectInfo objectInfo(const std::string& objectId) override;
    std::int64_t readObject(const std::string& objectId, const Sink& sink) override;

private:
    // These run on the device thread.
    bool openFirstDevice();
    void closeDevice();
    void poll();
    bool stillAttached();
    std::string usbSerial();

    LIBMTP_mtpdevice_struct* m_device = nullptr;
    std::uint32_t m_bus = 0;
    std::uint8_t m_address = 0;
    libusb_context* m_usb = nullptr;
    bool m_removed = false;
    std::function<void()> m_onRemoved;
    mutable std::mutex m_lock; // guards m_device's presence for isOpen()
    std::unique_ptr<DeviceThread> m_thread;
};

} // namespace mtp
