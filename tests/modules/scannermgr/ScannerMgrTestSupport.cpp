/*
 * Shared set-up for the scanner manager tests. Before each test it shortens the module's waits,
 * sets the default access key and empties the simulator; afterwards it undoes this. Tests add a
 * device, then get a manager connected to it by serial, and can read the device's extensions to
 * see what the manager wrote.
 */
#include "ScannerMgrTestSupport.h"

#include "DeviceAccess.h"

#include "UtilModel.h"

namespace smgrtest {

// Thirteen prefix characters, three for the model code and one colour digit make 17.
// serialOf("0A8", '1') gives kSerial.
std::string serialOf(const std::string& modelCode, char colourDigit)
{
    return std::string(kPrefix) + modelCode + colourDigit;
}

nl::DeviceTimings fastTimings()
{
    nl::DeviceTimings t;
    t.notificationRelayMs = 5;
    t.queryDeadlineMs = 200;
    t.queryRetryMs = 5;
    t.pauseAfterStartMs = 0;
    t.colourStartDelayMs = 0;
    t.depthPropertyStepMs = 0;
    t.colourManualExposureDelayMs = 0;
    t.triggerStepMs = 1;
    t.triggerSettleMs = 20;
    t.triggerRestoreMs = 1;
    return t;
}

void ScannerMgrTest::SetUp()
{
    // Saved before the short waits are set, so TearDown can put back the values that were in
    // force.
    m_savedTimings = nl::DeviceTimings::current();
    nl::DeviceTimings::set(fastTimings());
    nl::setDeviceAccessKey(kDefaultKey);
    kx::sim::reset(m_emptyDir.pathStd());
    ASSERT_TRUE(kx::getSystemPtr());
}

void ScannerMgrTest::TearDown()
{
    kx::sim::reset(m_emptyDir.pathStd());
    nl::setDeviceAccessKey(kDefaultKey);
    nl::DeviceTimings::set(m_savedTimings);
}

void ScannerMgrTest::addDevice(const DeviceText& device)
{
    // A failed ASSERT leaves this function but not the test that called it.
    ASSERT_EQ(kx::sim::addDevice(device.text(), m_dir.pathStd(), device.online), kx::ErrorCode::Ok);
}

nl::ScannerInfo ScannerMgrTest::infoOf(const std::string& serial, const std::string& address,
                                       const std::string& firmware)
{
    nl::ScannerInfo info;
    nl::ScannerInfo::setText(info.name, util::modelNameFromSerial(serial));
    nl::ScannerInfo::setText(info.serial, serial);
    nl::ScannerInfo::setText(info.uniqueId, address);
    nl::ScannerInfo::setText(info.firmware, firmware);
    nl::ScannerInfo::setText(info.algo, "v1.0.0");
    // An empty address means a USB device; an address makes it a network one.
    info.connectMode = address.empty() ? nl::ConnectMode::Usb : nl::ConnectMode::Network;
    return info;
}

std::shared_ptr<nl::ScannerMgr> ScannerMgrTest::connected(const std::string& serial)
{
    auto manager = std::make_shared<nl::ScannerMgr>();
    // The manager is returned even if connecting failed, with the failure already recorded.
    EXPECT_EQ(manager->connect(infoOf(serial), std::string(), nullptr, nullptr), 0);
    return manager;
}

std::int32_t ScannerMgrTest::extensionInt(nl::ScannerMgr& manager, std::int32_t number, std::size_t offset)
{
    kx::ExtensionRecord record;
    record.clear();
    EXPECT_EQ(manager.getCameraHandle()->getPropertyExtension(number, &record), kx::ErrorCode::Ok);
    // The offset counts bytes, so the second int is at 4.
    return record.int32At(offset);
}

} // namespace smgrtest
