/*
 * These tests write and read scanner properties through a ScannerMgr and compare the outcome with
 * what the simulated device holds. A property is addressed by a stream and a type, its payload
 * travels in a PropertyValue at byte offsets, and many types end up in a numbered device
 * extension. The fixture's helper reads that extension through the camera handle, so a write is
 * checked without relying on the manager's own read path. Later tests cover refused types, the
 * Wi-Fi settings, device texts and the IMU calibration.
 */
#include "ScannerMgrTestSupport.h"

#include "PropertyValue.h"
#include "ScannerMgrResult.h"

#include "ExtensionRecord.h"

#include <functional>

namespace {

namespace R = nl::ScannerMgrResult;
using smgrtest::DeviceText;
using smgrtest::serialOf;

class ScannerMgrPropertiesTest : public smgrtest::ScannerMgrTest
{
protected:
    // Reads the raw record past the manager's property code, so a mistake made the same way in
    // writing and reading cannot cancel itself out. The record is cleared first, and the number is
    // printed if the read fails.
    static kx::ExtensionRecord extension(nl::ScannerMgr& mgr, std::int32_t number)
    {
        kx::ExtensionRecord record;
        record.clear();
        EXPECT_EQ(mgr.getCameraHandle()->getPropertyExtension(number, &record), kx::ErrorCode::Ok) << number;
        return record;
    }
};

// Each property type reaches its extension with the payload laid out as the
// device expects.
TEST_F(ScannerMgrPropertiesTest, WritesExtensionPayloads)
{
    addDevice();
    auto mgr = connected();
    // One row is one write: fill builds the value, stream and type address it, and check inspects
    // the record of the named extension afterwards.
    struct Case
    {
        const char* name;
        std::int32_t stream;
        std::int32_t type;
        std::function<void(nl::PropertyValue&)> fill;
        std::int32_t extension;
        std::function<void(const kx::ExtensionRecord&)> check;
    };
    // The rows share one device and run in order. Accuracy mode 1 follows mode 2, so its 0 has to
    // replace a 1, and point format 5 has to replace the 261 left by format 2.
    const Case cases[] = {
        {"accuracy mode 2 is on", 2, 4, [](nl::PropertyValue& v) { v.setInt32(0, 2); }, 10,
         [](const kx::ExtensionRecord& r) { EXPECT_EQ(r.byteAt(0), 1); }},
        {"accuracy mode 1 is off", 2, 4, [](nl::PropertyValue& v) { v.setInt32(0, 1); }, 10,
         [](const kx::ExtensionRecord& r) { EXPECT_EQ(r.byteAt(0), 0); }},
        {"depth range truncated", 2, 6,
         [](nl::PropertyValue& v) {
             // The fractions are cut, not rounded: 200.7 arrives as 200, where rounding would give
             // 201.
             v.setFloat(0, 200.7f);
             v.setFloat(4, 600.2f);
         },
         1799,
         [](const kx::ExtensionRecord& r) {
             EXPECT_EQ(r.int32At(0), 200);
             EXPECT_EQ(r.int32At(4), 600);
         }},
        {"point format 2", 2, 32, [](nl::PropertyValue& v) { v.setInt32(0, 2); }, 2829,
         [](const kx::ExtensionRecord& r) { EXPECT_EQ(r.int32At(0), 261); }},
        {"point format 5", 2, 32, [](nl::PropertyValue& v) { v.setInt32(0, 5); }, 2829,
         [](const kx::ExtensionRecord& r) { EXPECT_EQ(r.int32At(0), 0); }},
        {"colour exposure truncated", 1, 0, [](nl::PropertyValue& v) { v.setFloat(0, 123.9f); }, 21,
         [](const kx::ExtensionRecord& r) { EXPECT_EQ(r.int32At(0), 123); }},
        {"far/near: int and byte only", 2, 22,
         [](nl::PropertyValue& v) {
             // Byte 5 is set to 9 on purpose. The check expects 0 there, which shows that the copy
             // ends after the int at 0 and the byte at 4.
             v.setInt32(0, 7);
             v.setByte(4, 1);
             v.setByte(5, 9);
         },
         34,
         [](const kx::ExtensionRecord& r) {
             EXPECT_EQ(r.int32At(0), 7);
             EXPECT_EQ(r.byteAt(4), 1);
             EXPECT_EQ(r.byteAt(5), 0);
         }},
        {"one byte only", 2, 8, [](nl::PropertyValue& v) { v.setInt32(0, 0x0101); }, 2564,
         [](const kx::ExtensionRecord& r) { EXPECT_EQ(r.int32At(0), 1); }},
        {"trigger configuration: six fields", 2, 15,
         [](nl::PropertyValue& v) {
             // Seven ints, 1 to 7, go in at offsets 0 to 24. The sixth, at 20, arrives as 6, while
             // the seventh, at 24, is dropped and reads 0.
             for (int i = 0; i < 7; ++i)
                 v.setInt32(4 * i, i + 1);
         },
         2817,
         [](const kx::ExtensionRecord& r) {
             EXPECT_EQ(r.int32At(20), 6);
             EXPECT_EQ(r.int32At(24), 0);
         }},
        {"text with int fields", 2, 40,
         [](nl::PropertyValue& v) {
             // The text starts at byte 4 and the next int at 504, which leaves 504 - 4 = 500 bytes
             // for 600 characters. The int is set after the text, so 9 is what stands at 504 when
             // the value is sent.
             v.setInt32(0, 3);
             v.setText(4, std::string(600, 'x'));
             v.setInt32(504, 9);
         },
         2836,
         [](const kx::ExtensionRecord& r) {
             EXPECT_EQ(r.int32At(0), 3);
             // 500 characters fill the text field up to the int at 504.
             EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.bytes) + 4, 500), std::string(500, 'x'));
             EXPECT_EQ(r.int32At(504), 9);
         }},
    };
    // Each row gets a new PropertyValue, so bytes from the row before cannot leak into its
    // payload.
    for (const auto& c : cases) {
        nl::PropertyValue value;
        c.fill(value);
        ASSERT_EQ(mgr->setProperty(c.stream, c.type, value), R::Ok) << c.name;
        c.check(extension(*mgr, c.extension));
    }
}

TEST_F(ScannerMgrPropertiesTest, CameraPropertiesAndRefusedTypes)
{
    addDevice();
    auto mgr = connected();
    // Type 1 is the gain, type 0 the exposure time of the depth stream.
    ASSERT_EQ(mgr->setProperty(0, 1, nl::PropertyValue::fromFloat(3.0f)), R::Ok);
    // Gain and exposure are both written before either is read back, so a mix-up of the two types
    // would show as swapped values.
    ASSERT_EQ(mgr->setProperty(0, 0, nl::PropertyValue::fromFloat(8000.0f)), R::Ok);
    nl::PropertyValue value;
    value.setInt32(100, 55);  // stale bytes must go
    ASSERT_EQ(mgr->getProperty(0, 1, value), R::Ok);
    EXPECT_FLOAT_EQ(value.floatValue(), 3.0f);
    // The 55 put at offset 100 is gone: a successful read replaces the whole value, not just the
    // bytes it fills.
    EXPECT_EQ(value.int32At(100), 0);
    ASSERT_EQ(mgr->getProperty(0, 0, value), R::Ok);
    EXPECT_FLOAT_EQ(value.floatValue(), 8000.0f);
    // Out of the property's bounds.
    EXPECT_EQ(mgr->setProperty(0, 1, nl::PropertyValue::fromFloat(99.0f)), R::PropertyWriteFailed);

    // A camera property the library cannot read is a failed read, not a stale value.
    value = nl::PropertyValue::fromFloat(42.0f);
    EXPECT_EQ(mgr->getProperty(2, 1, value), R::PropertyReadFailed);
    EXPECT_FLOAT_EQ(value.floatValue(), 42.0f);

    // Bounds of property 7 (type 21).
    ASSERT_EQ(mgr->getProperty(0, 21, value), R::Ok);
    // One read returns both bounds as two floats, the lower at offset 0 and the upper at offset 4.
    EXPECT_FLOAT_EQ(value.floatAt(0), 0.0f);
    EXPECT_FLOAT_EQ(value.floatAt(4), 100.0f);

    // Reading and writing are refused separately. Types 15, 32 and 40 are written in the payload
    // test but cannot be read, while type 21 was read just above and cannot be written. Types 42
    // and -1 are refused both ways.
    for (const std::int32_t type : {10, 15, 16, 18, 19, 23, 32, 33, 36, 37, 40, 42, -1}) {
        EXPECT_EQ(mgr->getProperty(2, type, value), R::PropertyReadFailed) << type;
    }
    for (const std::int32_t type : {5, 11, 13, 14, 21, 27, 28, 39, 41, 42, -1}) {
        EXPECT_EQ(mgr->setProperty(2, type, value), R::PropertyWriteFailed) << type;
    }
}

TEST_F(ScannerMgrPropertiesTest, UnsupportedExtensionMakesPropertiesUnreadable)
{
    DeviceText plain;
    DeviceText lacking;
    // The second device needs a serial of its own, because both are in the simulator and connected
    // at the same time.
    lacking.serial = serialOf("0A8", '2');
    lacking.extra = R"(, "unsupportedExtensions": [23, 2341])";
    addDevice(plain);
    addDevice(lacking);
    auto good = connected(plain.serial);
    auto bad = connected(lacking.serial);
    nl::PropertyValue value;
    // An extension the device lacks has its own code, distinct from the PropertyReadFailed of a
    // refused type.
    EXPECT_EQ(bad->getProperty(2, 11, value), R::PropertyUnsupported);
    EXPECT_FALSE(bad->isPropertyReadable());
    EXPECT_FALSE(bad->isColourPropertyReadable());
    // The good manager is checked after the other one has failed, so a readable flag shared
    // between managers would show up here.
    EXPECT_TRUE(good->isPropertyReadable());
    EXPECT_TRUE(good->isColourPropertyReadable());
}

// Host-mode support by device type and firmware.
TEST_F(ScannerMgrPropertiesTest, WifiHostSupport)
{
    struct Case
    {
        std::string code;
        std::string firmware;
        std::int32_t setHost;  // setWifiMode(1)
    };
    // For model 0A8 the limit lies between firmware 2.4.9, which is refused, and 2.5.0, which is
    // accepted. The last two rows have a newer firmware and are still refused, so the device type
    // counts as well.
    const Case cases[] = {
        {"0A8", "v2.4.9.20200101", R::WifiHostUnsupported},
        {"0A8", "v2.5.0.20200101", R::Ok},
        {"0A8", "v3.0.0.20200101", R::Ok},
        {"1H1", "v3.0.0.20200101", R::WifiHostUnsupported},  // device type 9
        {"0A3", "v3.0.0.20200101", R::WifiHostUnsupported},  // device type 0
    };
    // Devices from earlier rows stay in the simulator, and three rows share code 0A8. Counting the
    // last character up from '1' to '5' keeps the serials distinct.
    char digit = '1';
    for (const auto& c : cases) {
        DeviceText device;
        device.serial = serialOf(c.code, digit++);
        device.firmware = c.firmware;
        addDevice(device);
        // connected() would fill in the default firmware text, so the manager is connected here
        // with the firmware of the row.
        auto mgr = std::make_shared<nl::ScannerMgr>();
        ASSERT_EQ(mgr->connect(infoOf(device.serial, "", c.firmware), "", nullptr, nullptr), R::Ok);
        SCOPED_TRACE(device.serial + " " + c.firmware);
        EXPECT_EQ(mgr->setWifiMode(1), c.setHost);
        std::int32_t mode = -1;
        ASSERT_EQ(mgr->getWifiMode(mode), R::Ok);
        // A refused switch to host mode must leave the device in mode 0. The start value of -1
        // reveals a read that did not fill in the mode.
        EXPECT_EQ(mode, c.setHost == R::Ok ? 1 : 0);
        // Station mode tells the device whether host mode exists.
        ASSERT_EQ(mgr->setWifiMode(0), R::Ok);
        EXPECT_EQ(extensionInt(*mgr, 16), c.setHost == R::Ok ? 3 : 0);
        bool enabled = false;
        EXPECT_EQ(mgr->getWifiHostState(enabled), c.setHost == R::Ok ? R::Ok : R::WifiHostUnsupported);
    }
}

TEST_F(ScannerMgrPropertiesTest, WifiParametersRoundTrip)
{
    addDevice();
    auto mgr = connected();
    // Index 1 is the host network and index 0 the station network. Both are written before either
    // is read, so one overwriting the other would be caught.
    ASSERT_EQ(mgr->setWifiParam(1, "scanner-ap", "host secret", true), R::Ok);
    ASSERT_EQ(mgr->setWifiParam(0, "home", "station secret", false), R::Ok);
    std::string name;
    std::string password;
    bool flag = false;
    ASSERT_EQ(mgr->getWifiParam(1, name, password, flag), R::Ok);
    EXPECT_EQ(name, "scanner-ap");
    EXPECT_EQ(password, "host secret");
    EXPECT_TRUE(flag);
    ASSERT_EQ(mgr->getWifiParam(0, name, password, flag), R::Ok);
    EXPECT_EQ(name, "home");
    EXPECT_EQ(password, "station secret");
    EXPECT_EQ(extensionInt(*mgr, 9), 4);
    EXPECT_EQ(extensionInt(*mgr, 16), 3);

    // The host switch and the mode keep the stored network.
    ASSERT_EQ(mgr->setWifiHostEnabled(false), R::Ok);
    bool enabled = true;
    ASSERT_EQ(mgr->getWifiHostState(enabled), R::Ok);
    EXPECT_FALSE(enabled);
    ASSERT_EQ(mgr->setWifiMode(1), R::Ok);
    ASSERT_EQ(mgr->getWifiParam(1, name, password, flag), R::Ok);
    EXPECT_EQ(password, "host secret");

    // Bad indexes; a password longer than its field is refused, not cut.
    EXPECT_EQ(mgr->getWifiParam(2, name, password, flag), R::WifiReadFailed);
    EXPECT_EQ(mgr->setWifiParam(2, "x", "y", false), R::WifiWriteFailed);
    // The limits differ by one: a password of 98 characters is accepted and 99 are refused, while
    // a name may have 99.
    EXPECT_EQ(mgr->setWifiParam(1, "net", std::string(99, 'p'), true), R::WifiWriteFailed);
    ASSERT_EQ(mgr->setWifiParam(1, std::string(99, 'n'), std::string(98, 'p'), true), R::Ok);
    ASSERT_EQ(mgr->getWifiParam(1, name, password, flag), R::Ok);
    EXPECT_EQ(name.size(), 99u);
    EXPECT_EQ(password.size(), 98u);
    EXPECT_TRUE(flag);
}

TEST_F(ScannerMgrPropertiesTest, DeviceTexts)
{
    addDevice();
    auto mgr = connected();
    ASSERT_EQ(mgr->setDeviceText("US"), R::Ok);
    std::string text;
    ASSERT_EQ(mgr->getDeviceText(text), R::Ok);
    EXPECT_EQ(text, "US");
    // The content of the info text is left open; it just has to replace the text with something
    // that is not empty.
    ASSERT_EQ(mgr->getDeviceInfoText(text), R::Ok);
    EXPECT_FALSE(text.empty());
}

TEST_F(ScannerMgrPropertiesTest, ImuDateAndCalibration)
{
    addDevice();
    auto mgr = connected();
    EXPECT_EQ(mgr->getIMUCalibrationDate(), 0);  // never written
    ASSERT_EQ(mgr->setIMUCalibrationDate(1700000000), R::Ok);
    EXPECT_EQ(mgr->getIMUCalibrationDate(), 1700000000);
    // Not ten digits: nothing is written.
    for (const std::int32_t date : {999999999, -123456789, 0}) {
        EXPECT_NE(mgr->setIMUCalibrationDate(date), R::Ok) << date;
        EXPECT_EQ(mgr->getIMUCalibrationDate(), 1700000000) << date;
    }

    ASSERT_EQ(mgr->startIMUCalibration(0), R::Ok);
    std::int32_t state = -1;
    // The state does not have to be reached at once, so it is polled. The condition needs both a
    // successful read and state 1, and starting from -1 keeps an unfilled state from passing.
    EXPECT_TRUE(nltest::waitUntil(
        [&] { return mgr->getIMUCalibrationState(0, state) == R::Ok && state == 1; }, 3000));
    EXPECT_EQ(mgr->stopIMUCalibration(), R::Ok);

}

} // namespace
