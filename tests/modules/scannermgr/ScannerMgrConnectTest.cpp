/*
 * Checks how nl::ScannerMgr connects to a simulated device, what it copies into the camera folder,
 * and which type and depth scale it settles on. A test describes a device, adds it to the
 * simulator, may inject a failure, and then connects a manager by serial. Other tests cover
 * letting the device go, sending commands and transferring files on the device. The access key and
 * the parameter file scrambler live outside any manager and are shared by the whole process, so
 * the DeviceAccess tests put them back when they are done.
 */
#include "ScannerMgrTestSupport.h"

#include "DeviceAccess.h"
#include "ScannerMgrResult.h"

#include "NaloScanConfigScramble.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <vector>

namespace smgrtest {
namespace {

using nl::ScannerMgrResult::AccessKeyRefused;
using nl::ScannerMgrResult::EmptySerial;
using nl::ScannerMgrResult::Failed;
using nl::ScannerMgrResult::LibraryFailed;

const QByteArray kGainMap = R"({"surface": {"1": 20, "2": 40}})";

const char* const kCameraFiles[] = {"camparam.bin", "LC_RT.bin", "Distort.bin", "Pl.bin",
                                    "Q.bin", "mapparamL.bin", "mapparamR.bin", "Prgb.bin"};

class ScannerMgrConnect : public ScannerMgrTest
{
protected:
    DeviceText withGainMap()
    {
        // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // function that returns one.
        EXPECT_TRUE(nltest::writeAll(m_dir.file("gainMap.json"), kGainMap));
        DeviceText device;
        // The text begins with a comma because it continues the device's description after other
        // fields.
        device.extra = R"(, "brightnessGainMap": "gainMap.json", "depthScale": 0.25)";
        return device;
    }
    QString folder() const { return m_emptyDir.file("cameraparam"); }
};

TEST_F(ScannerMgrConnect, ConnectCopiesTheCameraFilesAndReadsTheDepthScale)
{
    addDevice(withGainMap());
    nl::ScannerMgr manager;
    float depthScale = -1.0f;
    std::int32_t deviceValue = -1;
    // Connecting hands this value back unchanged through its last argument, so the 7 expected
    // below comes from here and not from the device.
    manager.setDeviceValue(7);
    ASSERT_EQ(manager.connect(infoOf(kSerial), folder().toStdString(), &depthScale, &deviceValue), 0);

    EXPECT_FLOAT_EQ(depthScale, 0.25f);
    EXPECT_EQ(deviceValue, 7);
    EXPECT_EQ(manager.deviceType(), 15);
    EXPECT_EQ(nl::ScannerInfo::text(manager.deviceInfo().serial), kSerial);
    for (const char* name : kCameraFiles) {
        EXPECT_TRUE(QFile::exists(folder() + "/" + name)) << name;
    }
    EXPECT_FALSE(QDir(folder() + "/camparamLR").exists());

    // camparam.bin is the device's calibration text combined with the key.
    std::vector<char> yaml(102400, 0);
    // The length works both ways: it carries the buffer's capacity in and the number of bytes read
    // out.
    std::int32_t length = static_cast<std::int32_t>(yaml.size());
    ASSERT_EQ(manager.readDeviceFile("/data/camparam/camparam.yaml", yaml.data(), &length), 0);
    QByteArray combined = nltest::readAll(folder() + "/camparam.bin");
    ASSERT_EQ(combined.size(), length);
    const std::string key = kDefaultKey;
    // Byte i is XORed with key character i modulo the key length. A second XOR with the same key
    // restores the text, so the combined file must turn back into the calibration text.
    for (int i = 0; i < length; ++i) {
        combined[i] = static_cast<char>(combined[i] ^ key[static_cast<std::size_t>(i) % key.size()]);
    }
    EXPECT_EQ(combined, QByteArray(yaml.data(), length));

    // The gain map is kept scrambled, as the parameter files are.
    QByteArray map = nltest::readAll(folder() + "/brightnessGainMap.json");
    ASSERT_EQ(map.size(), kGainMap.size());
    // Applying the scrambler again with the same two keys undoes it, and the length stays the
    // same, so sizes can be compared beforehand.
    nl::paramscramble::apply(map.data(), static_cast<std::size_t>(map.size()), nl::paramscramble::kDefaultKey1,
                             nl::paramscramble::kDefaultKey2);
    EXPECT_EQ(map, kGainMap);
}

TEST_F(ScannerMgrConnect, FailedReadsWriteNoFileAndRemoveAnEarlierGainMap)
{
    addDevice();  // no gain map
    ASSERT_TRUE(QDir().mkpath(folder()));
    // A map left by another device must go when the new device has none, or it would pass for the
    // new device's own.
    ASSERT_TRUE(nltest::writeAll(folder() + "/brightnessGainMap.json", "old device"));
    // Exactly one read fails, and it hits camparam.bin, while LC_RT.bin after it still arrives.
    // The connection itself must succeed all the same.
    ASSERT_EQ(kx::sim::injectFailure(kSerial, kx::sim::Failure::DeviceFileRead, 1), kx::ErrorCode::Ok);

    nl::ScannerMgr manager;
    ASSERT_EQ(manager.connect(infoOf(kSerial), folder().toStdString(), nullptr, nullptr), 0);
    EXPECT_FALSE(QFile::exists(folder() + "/camparam.bin"));
    EXPECT_TRUE(QFile::exists(folder() + "/LC_RT.bin"));
    EXPECT_FALSE(QFile::exists(folder() + "/brightnessGainMap.json"));
}

TEST_F(ScannerMgrConnect, AnEmptyFolderTextCopiesNothing)
{
    addDevice(withGainMap());
    nl::ScannerMgr manager;
    ASSERT_EQ(manager.connect(infoOf(kSerial), std::string(), nullptr, nullptr), 0);
    // Nothing at all may appear, not even the gain map that this device does offer.
    EXPECT_TRUE(QDir(m_emptyDir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(ScannerMgrConnect, KeysAndSerialsThatConnectNothing)
{
    DeviceText other;
    // This differs from the key in use, so the first case is refused although the device exists.
    other.key = "0123456789abcdef";
    addDevice(other);

    struct Case
    {
        const char* what;
        std::string serial;
        std::int32_t expected;
    };
    // An empty serial gives the same plain failure here as an unknown one; EmptySerial is the
    // answer of updateDeviceType().
    const Case cases[] = {
        {"key the device refuses", kSerial, AccessKeyRefused},
        {"unknown serial", serialOf("0A8", '2'), Failed},
        {"empty serial", "", Failed},
    };
    for (const Case& c : cases) {
        nl::ScannerMgr manager;
        EXPECT_EQ(manager.connect(infoOf(c.serial), std::string(), nullptr, nullptr), c.expected) << c.what;
        // 24 is the type of a manager that knows no device. The first case uses a serial that
        // would give 15, so a refused connection must not set the type.
        EXPECT_EQ(manager.deviceType(), 24) << c.what;
        EXPECT_FALSE(manager.getCameraHandle()->isConnected()) << c.what;
    }

    // With the device's key set, the same device connects.
    ASSERT_TRUE(nl::setDeviceAccessKey("0123456789abcdef"));
    nl::ScannerMgr manager;
    EXPECT_EQ(manager.connect(infoOf(kSerial), std::string(), nullptr, nullptr), 0);
}

TEST_F(ScannerMgrConnect, DeviceTypeUpdate)
{
    nl::ScannerMgr manager;
    manager.setDeviceValue(5);
    std::int32_t value = -1;
    // The type comes from the serial text alone, without a connection. An empty serial is refused
    // before the type or the caller's value is touched.
    EXPECT_EQ(manager.updateDeviceType("", &value), EmptySerial);
    EXPECT_EQ(manager.deviceType(), 24);
    EXPECT_EQ(value, -1);

    EXPECT_EQ(manager.updateDeviceType(kTovaniSerial, &value), 0);
    EXPECT_EQ(manager.deviceType(), 23);
    EXPECT_EQ(value, 5);
    // A refused update keeps the type found earlier instead of falling back to 24.
    EXPECT_EQ(manager.updateDeviceType("", &value), EmptySerial);
    EXPECT_EQ(manager.deviceType(), 23);

    // An unknown model code is no error: the call succeeds and sets type 24. The value pointer may
    // be null.
    EXPECT_EQ(manager.updateDeviceType(serialOf("ZZZ", '1'), nullptr), 0);
    EXPECT_EQ(manager.deviceType(), 24);
}

TEST_F(ScannerMgrConnect, DepthScaleFallbacksByDeviceType)
{
    struct Case
    {
        const char* modelCode;
        bool scaleReadable;
        float expected;
        std::int32_t depthFormat;
        std::int32_t preferredWidth;
    };
    // If the scale cannot be read, types 0 and 1 fall back to 0.1 and type 23 to 0.01, while type
    // 2 leaves the caller's -1 in place. A scale that can be read is used as it is, here 0.25.
    // Type 23 also differs in depth format and preferred width.
    const Case cases[] = {
        {"0A3", false, 0.1f, 3, 800},     // type 0
        {"0A4", false, 0.1f, 3, 800},     // type 1
        {"0L1", false, 0.01f, 260, 1600}, // type 23
        {"0A6", false, -1.0f, 3, 800},    // type 2: left as the caller had it
        {"0A6", true, 0.25f, 3, 800},
    };
    for (const Case& c : cases) {
        // Clears the simulator so that each case starts without the device of the case before.
        kx::sim::reset(m_emptyDir.pathStd());
        DeviceText device;
        device.serial = serialOf(c.modelCode, '0');
        device.extra = c.scaleReadable ? R"(, "depthScale": 0.25)" : R"(, "unsupportedExtensions": [0])";
        addDevice(device);
        nl::ScannerMgr manager;
        float depthScale = -1.0f;
        // Failing to read the scale must not fail the connection.
        EXPECT_EQ(manager.connect(infoOf(device.serial), std::string(), &depthScale, nullptr), 0) << c.modelCode;
        EXPECT_FLOAT_EQ(depthScale, c.expected) << c.modelCode;
        EXPECT_EQ(manager.depthFormatCode(), c.depthFormat) << c.modelCode;
        EXPECT_EQ(manager.preferredWidth(), c.preferredWidth) << c.modelCode;
    }
}

TEST_F(ScannerMgrConnect, DisconnectAndDestructionLetTheDeviceGo)
{
    addDevice();
    auto first = connected();
    // A plain library camera serves as a probe: Busy means that a manager still holds the device.
    auto other = kx::getCameraPtr();
    ASSERT_EQ(other->setAccessKey(kDefaultKey), 0);
    EXPECT_EQ(other->connect(kx::makeCameraInfo("", kSerial, "", "", "")), kx::ErrorCode::Busy);

    EXPECT_EQ(first->disconnect(), 0);
    EXPECT_EQ(nl::ScannerInfo::text(first->deviceInfo().serial), kSerial);  // the record stays
    EXPECT_EQ(first->deviceType(), 15);

    // Connecting a second manager while the first still exists proves that disconnect() alone gave
    // the device back.
    auto second = connected();
    EXPECT_EQ(other->connect(kx::makeCameraInfo("", kSerial, "", "", "")), kx::ErrorCode::Busy);
    // No disconnect() is called here, so the destructor has to release the device.
    second.reset();
    EXPECT_EQ(other->connect(kx::makeCameraInfo("", kSerial, "", "", "")), kx::ErrorCode::Ok);
}

TEST_F(ScannerMgrConnect, DeviceCommandsAreBounded)
{
    addDevice();
    auto manager = connected();
    EXPECT_EQ(manager->sendCommand("reboot now"), 0);
    // 1031 characters is the longest command accepted, which makes 1032 bytes with the terminating
    // zero.
    const std::string longest(1031, 'a');
    EXPECT_EQ(manager->sendCommand(longest.c_str()), 0);
    const std::string tooLong(1032, 'b');
    EXPECT_EQ(manager->sendCommand(tooLong.c_str()), LibraryFailed);
    EXPECT_EQ(manager->sendCommand(nullptr), LibraryFailed);
    // The device must have received just the two accepted commands, in the order sent; the refused
    // ones never reach it.
    EXPECT_EQ(kx::sim::receivedCommands(kSerial), (std::vector<std::string>{"reboot now", longest}));
}

TEST_F(ScannerMgrConnect, DeviceFileWriteAndReadReportFailures)
{
    addDevice();
    auto manager = connected();
    const std::string text = "lastTime: \"2024-01-05\"\n";
    ASSERT_EQ(manager->writeDeviceFile("/data/calib/result.txt", text.data(), static_cast<std::int32_t>(text.size())),
              0);
    std::vector<char> buffer(64, 0);
    std::int32_t length = static_cast<std::int32_t>(buffer.size());
    ASSERT_EQ(manager->readDeviceFile("/data/calib/result.txt", buffer.data(), &length), 0);
    EXPECT_EQ(std::string(buffer.data(), static_cast<std::size_t>(length)), text);

    // The failure is set for a single write, and the next call uses it up.
    ASSERT_EQ(kx::sim::injectFailure(kSerial, kx::sim::Failure::DeviceFileWrite, 1), 0);
    EXPECT_EQ(manager->writeDeviceFile("/data/calib/result.txt", text.data(), static_cast<std::int32_t>(text.size())),
              nl::ScannerMgrResult::DeviceFileWriteFailed);
    // The earlier read cut the length down to that of the text, so the full capacity has to be set
    // again.
    length = static_cast<std::int32_t>(buffer.size());
    EXPECT_EQ(manager->readDeviceFile("/data/calib/missing.txt", buffer.data(), &length),
              nl::ScannerMgrResult::DeviceFileReadFailed);
}

TEST(DeviceAccess, KeyOfTheRightFormOnly)
{
    // The key is shared by the whole process, so it is saved here and restored at the end for
    // later tests.
    const std::string before = nl::deviceAccessKey();
    struct Case
    {
        std::string key;
        bool accepted;
    };
    // A key must be exactly 16 characters from 0-9 and a-f. Upper case, 15 or 17 characters, a g
    // and an empty text are refused.
    const Case cases[] = {
        {"0123456789abcdef", true}, {"0123456789ABCDEF", false}, {"0123456789abcde", false},
        {"0123456789abcdef0", false}, {"0123456789abcdeg", false}, {"", false},
    };
    for (const Case& c : cases) {
        // Each case starts from the saved key, so a refused key can be seen to leave it in place.
        ASSERT_TRUE(nl::setDeviceAccessKey(before));
        EXPECT_EQ(nl::setDeviceAccessKey(c.key), c.accepted) << c.key;
        EXPECT_EQ(nl::deviceAccessKey(), c.accepted ? c.key : before) << c.key;
    }
    ASSERT_TRUE(nl::setDeviceAccessKey(before));
}

// The result is easy to predict and keeps the length, as a scrambler working in place must.
void reverseBytes(char* data, std::size_t size)
{
    std::reverse(data, data + size);
}

TEST(DeviceAccess, ParamFileScramblerCanBeReplaced)
{
    std::string text = "abc";
    nl::setParamFileScrambler(&reverseBytes);
    nl::scrambleParamFile(&text[0], text.size());
    EXPECT_EQ(text, "cba");
    // A null pointer brings back the built-in scrambler, which the rest of this test and later
    // ones rely on.
    nl::setParamFileScrambler(nullptr);
    std::string plain = "{\"surface\": {}}";
    std::string scrambled = plain;
    nl::scrambleParamFile(&scrambled[0], scrambled.size());
    EXPECT_NE(scrambled, plain);
    // The same call both scrambles and restores, so running it twice must give back the plain
    // text.
    nl::scrambleParamFile(&scrambled[0], scrambled.size());
    EXPECT_EQ(scrambled, plain);
}

} // namespace
} // namespace smgrtest
