#pragma once

#include "DeviceTimings.h"
#include "ScannerInfo.h"
#include "ScannerMgr.h"

#include "DepthCamera.h"
#include "KxSim.h"

#include "SimDeviceText.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace smgrtest {

constexpr const char* kDefaultKey = "326c90f57efde026";
constexpr const char* kPrefix = "TST2024010001";     // the 13 characters before the model code
constexpr const char* kSerial = "TST20240100010A81";  // model code 0A8 (device type 15), colour camera
constexpr const char* kTovaniSerial = "TST20240100010L11";  // device type 23

// A serial number with model code and colour digit.
std::string serialOf(const std::string& modelCode, char colourDigit);

// A small, fast simulated scanner; members as the device folder's files.
struct DeviceText : nltest::SimDeviceText
{
    DeviceText()
    {
        serial = kSerial;
        key = kDefaultKey;
        noise = 0.05;
    }
};

// The module's waits shrunk so that tests run fast.
nl::DeviceTimings fastTimings();

// Every test starts with no device, the default access key and short
// waits, and ends with the library emptied.
class ScannerMgrTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds a device (online as it says).
    void addDevice(const DeviceText& device = DeviceText());
    // The record the device layer lists for a device.
    static nl::ScannerInfo infoOf(const std::string& serial, const std::string& address = std::string(),
                                  const std::string& firmware = "v3.2.10.20240105");
    // A manager connected to serial (no camera files copied).
    std::shared_ptr<nl::ScannerMgr> connected(const std::string& serial = kSerial);
    // Extension number of the manager's device as int32 fields.
    static std::int32_t extensionInt(nl::ScannerMgr& manager, std::int32_t number, std::size_t offset = 0);

    nltest::TempDir m_dir;
    nltest::TempDir m_emptyDir;

private:
    nl::DeviceTimings m_savedTimings;
};

} // namespace smgrtest
