#pragma once

#include "DepthCamera.h"
#include "KxSim.h"

#include "SimDeviceText.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kxtest {

constexpr const char* kKey = "0123456789abcdef";
constexpr const char* kSerial = "TST20240100010L11";  // model code 0L1, colour camera

// A small, fast scanner description; members as the device folder's files.
struct DeviceText : nltest::SimDeviceText
{
    DeviceText()
    {
        serial = kSerial;
        key = kKey;
        noise = 0.05;
    }
};

// Device notifications as the library delivers them.
class Recorder
{
public:
    static void onChange(const std::vector<kx::CameraInfo>& arrived, const std::vector<kx::CameraInfo>& left,
                         void* user);
    static void onMessage(const char* text, std::int32_t length, void* user);

    // Serials of every arrival / departure so far, and message texts.
    std::vector<std::string> arrived() const;
    std::vector<std::string> left() const;
    std::vector<std::string> messages() const;
    int calls() const;
    // Waits until pred holds (checked under the recorder's lock).
    bool waitFor(const std::function<bool()>& pred, int timeoutMs = 5000);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_arrived;
    std::vector<std::string> m_left;
    std::vector<std::string> m_messages;
    int m_calls = 0;
};

// Every test starts with no device and ends with the library emptied.
class KxTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds a device described by text (online as it says).
    void addDevice(const DeviceText& device = DeviceText());
    // A camera connected to serial with kKey.
    std::shared_ptr<kx::ICamera> connect(const std::string& serial = kSerial);
    static kx::StreamInfo streamOf(const std::shared_ptr<kx::ICamera>& camera, std::int32_t stream,
                                   std::int32_t format);

    nltest::TempDir m_dir;
    nltest::TempDir m_emptyDir;
    std::shared_ptr<kx::ISystem> m_system;
    Recorder m_recorder;
};

bool contains(const std::vector<std::string>& list, const std::string& text);

} // namespace kxtest
