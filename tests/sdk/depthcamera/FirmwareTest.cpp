// Firmware transfer.

#include "KxTestSupport.h"

#include "Md5.h"

#include <algorithm>
#include <chrono>
#include <thread>

using namespace kxtest;

namespace {

// Sends small firmware packages to a simulated device and checks the progress and the firmware
// version that result. A typical test adds a device, has writePackage store a JSON package and
// work out its MD5, and starts the transfer with kx::upgradeCameraPro. The returned handle is then
// read, mostly through follow, until it shows 100 for success or 255 for failure, and must be
// released afterwards. What the device ended up with is read through firmwareOf from the system's
// device list, not from the handle. Failures, stalls and unplugging are set up through kx::sim.
struct Package
{
    std::string path;
    std::string md5;
};

// The digest is taken from the text in memory, so it fits the package only if writeAll stores the
// bytes unchanged. A failed write is recorded, but the package is still returned, because gtest's
// ASSERT macros cannot be used in a function that returns a value.
Package writePackage(const nltest::TempDir& dir, const std::string& name, const std::string& text)
{
    Package p;
    p.path = dir.fileStd(name);
    EXPECT_TRUE(nltest::writeAll(QString::fromStdString(p.path), QByteArray::fromStdString(text)));
    // 32 hex digits and the terminating zero.
    char digest[33] = {};
    md5OfString(text.data(), static_cast<int>(text.size()), digest, sizeof(digest));
    p.md5 = digest;
    return p;
}

// Progress readings until 100 or 255 (or a time-out, reported as -1).
std::vector<int> follow(void* handle)
{
    std::vector<int> seen;
    // A steady clock keeps the time limit unaffected by changes of the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        const int p = kx::getUpgradeCameraProgress(handle);
        // Stored before it is tested, so the final 100 or 255 is itself the last element. With the
        // -1 added on a time-out the list is never empty, and callers may use back() without a
        // check.
        seen.push_back(p);
        if (p == 100 || p == 255) {
            return seen;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    seen.push_back(-1);
    return seen;
}

// Gives an empty string unless exactly one device is listed. A device that is offline therefore
// equals no version, and a caller waiting for a certain version simply goes on waiting.
std::string firmwareOf(const std::shared_ptr<kx::ISystem>& system)
{
    std::vector<kx::CameraInfo> devices;
    system->getDeviceList(devices);
    return devices.size() == 1 ? kx::infoText(devices.front().firmwareVersion) : std::string();
}

} // namespace

TEST_F(KxTest, FirmwareTransferReportsProgressThenTheNewVersion)
{
    addDevice();
    // The recorder is woken only by notifications, so the handler has to be in place before the
    // transfer restarts the device; the waitFor below depends on it.
    ASSERT_EQ(m_system->setOnlineHandler(&Recorder::onChange, &m_recorder), kx::ErrorCode::Ok);
    auto camera = connect();
    const kx::CameraInfo info = kx::makeCameraInfo("", kSerial, "", "", "");
    // The model list holds the code of kSerial, 0L1, so the package fits this device. The
    // algorithm version is read back at the end.
    const Package package =
        writePackage(m_dir, "fw.json", R"({"firmware": "v3.3.0.20240301", "algorithm": "v1.9.0", "models": ["0L1"]})");

    void* handle = kx::upgradeCameraPro(camera, info, "/opt/naloscan", package.path.c_str(), package.md5.c_str());
    ASSERT_NE(handle, nullptr);
    const std::vector<int> seen = follow(handle);
    ASSERT_EQ(seen.back(), 100);
    // Progress may stand still but not fall: 0, 40, 40, 100 passes, 0, 40, 30, 100 does not.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    kx::releaseUpgradeCamera(handle);
    EXPECT_EQ(kx::getUpgradeCameraProgress(handle), 255);  // a released handle is unknown

    // The device restarts with the new firmware.
    EXPECT_FALSE(camera->isConnected());
    ASSERT_TRUE(m_recorder.waitFor([&] { return firmwareOf(m_system) == "v3.3.0.20240301"; }));
    // The same camera object is connected again without setting its access key a second time, so
    // the key has to outlast the lost connection.
    ASSERT_EQ(camera->connect(info), kx::ErrorCode::Ok);
    kx::CameraInfo now{};
    ASSERT_EQ(camera->getDeviceInfo(now), kx::ErrorCode::Ok);
    EXPECT_EQ(kx::infoText(now.algorithmVersion), "v1.9.0");
}

TEST_F(KxTest, FirmwareTransferRefusesPackagesThatDoNotCheck)
{
    addDevice();
    const kx::CameraInfo info = kx::makeCameraInfo("", kSerial, "", "", "");
    // Each refusal below differs from a valid call in one respect. The null camera is not the
    // reason for any of them: other tests start transfers with a null camera, the device being
    // found by the serial in info.
    const Package good = writePackage(m_dir, "fw.json", R"({"firmware": "v3.3.0.20240301"})");
    // Its digest is correct, so only the model list, which lacks 0L1, can cause the refusal.
    const Package otherModel =
        writePackage(m_dir, "other.json", R"({"firmware": "v3.3.0.20240301", "models": ["0A8"]})");
    // Well-formed JSON with a matching digest, but without the "firmware" entry.
    const Package noVersion = writePackage(m_dir, "none.json", R"({"version": "v3.3.0"})");
    const std::string missing = m_dir.fileStd("missing.json");

    // The digest has the proper length and characters but belongs to other content.
    EXPECT_EQ(kx::upgradeCameraPro(nullptr, info, "", good.path.c_str(), "0123456789abcdef0123456789abcdef"), nullptr);
    EXPECT_EQ(kx::upgradeCameraPro(nullptr, info, "", otherModel.path.c_str(), otherModel.md5.c_str()), nullptr);
    EXPECT_EQ(kx::upgradeCameraPro(nullptr, info, "", noVersion.path.c_str(), noVersion.md5.c_str()), nullptr);
    EXPECT_EQ(kx::upgradeCameraPro(nullptr, info, "", missing.c_str(), good.md5.c_str()), nullptr);
    EXPECT_EQ(kx::upgradeCameraPro(nullptr, kx::makeCameraInfo("", "NOSUCHSERIAL", "", "", ""), "", good.path.c_str(),
                                   good.md5.c_str()),
              nullptr);
    EXPECT_EQ(kx::upgradeCameraPro(nullptr, info, "", good.path.c_str(), nullptr), nullptr);
    EXPECT_EQ(kx::getUpgradeCameraProgress(nullptr), 255);
}

TEST_F(KxTest, FailedFirmwareTransferReports255AndKeepsTheFirmware)
{
    addDevice();
    const kx::CameraInfo info = kx::makeCameraInfo("", kSerial, "", "", "");
    const Package package = writePackage(m_dir, "fw.json", R"({"firmware": "v3.3.0.20240301"})");
    // The package is good, so the 255 below comes from the injected failure. The transfer still
    // starts and yields a handle; the failure shows only in its progress.
    ASSERT_EQ(kx::sim::injectFailure(kSerial, kx::sim::Failure::FirmwareTransfer, 1), kx::ErrorCode::Ok);
    void* handle = kx::upgradeCameraPro(nullptr, info, "", package.path.c_str(), package.md5.c_str());
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(follow(handle).back(), 255);
    kx::releaseUpgradeCamera(handle);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // Also shows that the device is online, since an unlisted one would give an empty string.
    EXPECT_EQ(firmwareOf(m_system), DeviceText().firmware);
}

TEST_F(KxTest, FirmwareGoesToADeviceWaitingInRecoveryMode)
{
    addDevice();
    ASSERT_EQ(m_system->setOfflineHandler(&Recorder::onMessage, &m_recorder), kx::ErrorCode::Ok);
    ASSERT_TRUE(kx::enterRecoveryMode(kSerial, ""));
    // The transfer may start only once the device has reported itself in recovery mode. The
    // emptiness test comes first because back() on an empty vector is undefined.
    ASSERT_TRUE(m_recorder.waitFor([&] {
        const std::vector<std::string> messages = m_recorder.messages();
        return !messages.empty() && messages.back().find("upgradeAlarm") != std::string::npos;
    }));
    const Package package = writePackage(m_dir, "fw.json", R"({"firmware": "v3.3.1.20240401"})");
    void* handle = kx::upgradeCameraPro(nullptr, kx::makeCameraInfo("", kSerial, "", "", ""), "",
                                        package.path.c_str(), package.md5.c_str());
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(follow(handle).back(), 100);
    kx::releaseUpgradeCamera(handle);
    ASSERT_TRUE(m_recorder.waitFor([&] { return firmwareOf(m_system) == "v3.3.1.20240401"; }));
}

TEST_F(KxTest, UnpluggingStopsATransferAndTheDeviceComesBackOnItsOldFirmware)
{
    addDevice();
    const kx::CameraInfo info = kx::makeCameraInfo("", kSerial, "", "", "");
    const Package package = writePackage(m_dir, "fw.json", R"({"firmware": "v3.3.0.20240301"})");
    void* handle = kx::upgradeCameraPro(nullptr, info, "", package.path.c_str(), package.md5.c_str());
    ASSERT_NE(handle, nullptr);
    // Makes sure the transfer is still running when the device is unplugged. Calling follow here
    // would wait for its end and leave nothing to interrupt.
    ASSERT_LT(kx::getUpgradeCameraProgress(handle), 100);

    ASSERT_EQ(kx::sim::unplugDevice(kSerial), kx::ErrorCode::Ok);
    EXPECT_EQ(kx::getUpgradeCameraProgress(handle), 255);
    ASSERT_EQ(kx::sim::plugDevice(kSerial), kx::ErrorCode::Ok);
    // Past the time the transfer would have ended: it stays stopped.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(kx::getUpgradeCameraProgress(handle), 255);
    kx::releaseUpgradeCamera(handle);
    EXPECT_EQ(firmwareOf(m_system), DeviceText().firmware);
    auto camera = connect();
    EXPECT_TRUE(camera->isConnected());
}

TEST_F(KxTest, AStallingTransferNeverEndsUntilTheDeviceGoes)
{
    addDevice();
    const Package package = writePackage(m_dir, "fw.json", R"({"firmware": "v3.3.0.20240301"})");
    ASSERT_EQ(kx::sim::injectFailure(kSerial, kx::sim::Failure::FirmwareStall, 1), kx::ErrorCode::Ok);
    void* handle = kx::upgradeCameraPro(nullptr, kx::makeCameraInfo("", kSerial, "", "", ""), "",
                                        package.path.c_str(), package.md5.c_str());
    ASSERT_NE(handle, nullptr);
    // Twice the transfer's time (400 ms): half-way, and no further.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    // One reading after a fixed wait instead of follow, which would poll a stalled transfer until
    // its ten seconds are over and then report -1.
    EXPECT_EQ(kx::getUpgradeCameraProgress(handle), 50);
    ASSERT_EQ(kx::sim::unplugDevice(kSerial), kx::ErrorCode::Ok);
    EXPECT_EQ(kx::getUpgradeCameraProgress(handle), 255);
    kx::releaseUpgradeCamera(handle);
    EXPECT_EQ(firmwareOf(m_system), std::string());  // offline: not listed
}

TEST_F(KxTest, TheFpgaStageEndsWhenTheDeviceIsBackUnlessItIsStuck)
{
    for (const bool stuck : {false, true}) {
        // SetUp runs once per test, not once per pass, so the device of the first pass has to be
        // cleared before one with the same serial is added.
        kx::sim::reset(m_emptyDir.pathStd());
        DeviceText device;
        // The text brings its own leading comma because it continues the list of members in the
        // description.
        device.extra = stuck ? R"(, "fpgaStuck": true)" : "";
        addDevice(device);
        auto camera = connect();
        kx::ExtensionRecord record{};
        ASSERT_EQ(camera->getPropertyExtension(2837, &record), kx::ErrorCode::Ok);
        EXPECT_EQ(record.int32At(0), 0) << "before any transfer, stuck " << stuck;

        const Package package = writePackage(m_dir, "fw.json", R"({"firmware": "v3.3.0.20240301"})");
        void* handle = kx::upgradeCameraPro(camera, kx::makeCameraInfo("", kSerial, "", "", ""), "",
                                            package.path.c_str(), package.md5.c_str());
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(follow(handle).back(), 100);
        kx::releaseUpgradeCamera(handle);
        // No handler is registered in this test, so nothing would wake the recorder; the device
        // list is polled instead.
        ASSERT_TRUE(nltest::waitUntil([&] { return firmwareOf(m_system) == "v3.3.0.20240301"; }));
        // The restart ended the earlier connection, so a new camera is needed to read the
        // extension.
        camera = connect();
        ASSERT_EQ(camera->getPropertyExtension(2837, &record), kx::ErrorCode::Ok);
        EXPECT_EQ(record.int32At(0), stuck ? 1 : 0) << "after the restart, stuck " << stuck;

        // A stuck stage outlasts any later restart.
        ASSERT_TRUE(kx::enterRecoveryMode(kSerial, ""));
        // Repeated until it succeeds, so the test need not know when the device has arrived in
        // recovery mode.
        ASSERT_TRUE(nltest::waitUntil(
            [&] { return kx::leaveRecoveryMode(kx::makeCameraInfo("", kSerial, "", "", ""), ""); }));
        ASSERT_TRUE(nltest::waitUntil([&] { return !firmwareOf(m_system).empty(); }));
        camera = connect();
        ASSERT_EQ(camera->getPropertyExtension(2837, &record), kx::ErrorCode::Ok);
        EXPECT_EQ(record.int32At(0), stuck ? 1 : 0) << "after a second restart, stuck " << stuck;
    }
}

TEST_F(KxTest, AnInjectedRefusalKeepsTheDeviceOutOfRecoveryModeOnce)
{
    addDevice();
    // The count of 1 covers a single request: the first call below is refused, the second goes
    // through.
    ASSERT_EQ(kx::sim::injectFailure(kSerial, kx::sim::Failure::RecoveryRefused, 1), kx::ErrorCode::Ok);
    EXPECT_FALSE(kx::enterRecoveryMode(kSerial, ""));
    EXPECT_EQ(firmwareOf(m_system), DeviceText().firmware);  // still online
    EXPECT_TRUE(kx::enterRecoveryMode(kSerial, ""));
}
