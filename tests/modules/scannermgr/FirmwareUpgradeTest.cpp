/*
 * Tests which upgrade method a serial and firmware version lead to, and runs transfers and
 * recovery mode on a simulated camera. The method table needs no device. The other tests share a
 * fixture that adds one camera, writes a matching package and takes its MD5 digest; they start an
 * upgrade and then poll the progress until it ends. An upgrade object keeps its transfer state
 * between calls, so the order of start and polls matters.
 */
#include "FirmwareUpgrade.h"
#include "IScannerMgr.h"
#include "ScannerMgrResult.h"

#include "DepthCamera.h"
#include "KxSim.h"
#include "Md5.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using nl::ScannerMgrResult::LibraryFailed;
using nl::ScannerMgrResult::NoObject;
using nl::ScannerMgrResult::NotAccepted;
using nl::ScannerMgrResult::Ok;
using nl::ScannerMgrResult::UpgradeBadFirmware;
using nl::ScannerMgrResult::UpgradeEmptySerial;

// A serial of the given three-character model code.
std::string serialOf(const std::string& code)
{
    // Thirteen characters, the model code and a final digit make 17: "0L1" gives
    // FWT20240100010L11, the serial the fixture below uses.
    return "FWT2024010001" + code + "1";
}

TEST(FirmwareUpgradeMethod, ByModelAndFirmware)
{
    struct Case
    {
        std::string serial;
        std::string firmware;
        std::int32_t result;
        std::int32_t method;
    };
    // Method 3 goes with every result other than Ok. For 0A4 the version decides between 0 and 1,
    // and its numbers count before the date: v2.7.41.20230101 is older than v2.7.42.20220901
    // despite the later date.
    const Case cases[] = {
        {serialOf("0A3"), "v1.0.0", Ok, 0},                        // model index 0
        {serialOf("0A4"), "v2.7.42.20220901", Ok, 1},              // index 1, the version itself
        {serialOf("0A4"), "v2.8.0.20230101", Ok, 1},               // index 1, newer
        {serialOf("0A4"), "v2.7.41.20230101", Ok, 0},              // index 1, older
        {serialOf("0A4"), "v2.7", UpgradeBadFirmware, 3},          // index 1, not comparable
        {serialOf("0A6"), "v1.0.0", Ok, 1},                        // index 2
        {serialOf("0A7"), "v1.0.0", Ok, 1},                        // index 14
        {serialOf("0AB"), "v1.0.0", Ok, 2},                        // index 3
        {serialOf("0A8"), "v1.0.0", Ok, 2},                        // index 15
        {serialOf("0A9"), "v1.0.0", Ok, 2},                        // index 16
        {serialOf("0AA"), "v1.0.0", Ok, 2},                        // index 19
        {serialOf("1H4"), "v1.0.0", Ok, 2},                        // index 21
        {serialOf("3A8"), "v1.0.0", Ok, 2},                        // index 22
        {serialOf("0L1"), "v1.0.0", Ok, 2},                        // index 23
        {serialOf("1A4"), "v1.0.0", NotAccepted, 3},               // index 5
        {serialOf("0K0"), "v1.0.0", NotAccepted, 3},               // the tracker
        {serialOf("ZZZ"), "v1.0.0", NotAccepted, 3},               // unknown model
        {"", "v1.0.0", UpgradeEmptySerial, 3},
        {serialOf("0A3"), "", UpgradeBadFirmware, 3},
    };
    nl::FirmwareUpgrade upgrade;
    for (const auto& c : cases) {
        // Starts from a value that no case expects, which proves that the call sets the method on
        // failure too.
        std::int32_t method = -7;
        EXPECT_EQ(upgrade.getUpgradeMethod(c.serial, c.firmware, method), c.result) << c.serial << " " << c.firmware;
        EXPECT_EQ(method, c.method) << c.serial << " " << c.firmware;
    }
}

class FirmwareUpgradeSim : public ::testing::Test
{
protected:
    static constexpr const char* kSerial = "FWT20240100010L11";

    void SetUp() override
    {
        // The simulator's state is shared by the whole process, so it is reset here and again in
        // TearDown.
        kx::sim::reset(m_emptyDir.pathStd());
        std::ostringstream d;
        // Short timings keep the tests quick: a transfer of 300 ms fits well into the 5 s of
        // pollToEnd and still spans several polls 10 ms apart.
        d << "{\"serial\": \"" << kSerial << "\", \"accessKey\": \"324cb782d5c6d345\", \"firmware\": \"v3.2.10.20240105\","
          << " \"streams\": {\"depth\": [{\"format\": 3, \"width\": 64, \"height\": 40, \"fps\": 10}]},"
          << " \"timing\": {\"restartMs\": 50, \"imuCalibrationMs\": 100, \"upgradeMs\": 300}}";
        ASSERT_EQ(kx::sim::addDevice(d.str(), m_dir.pathStd(), true), kx::ErrorCode::Ok);
        m_package = m_dir.fileStd("package.json");
        // The unnamed stream closes the file at the end of this statement, so the digest below is
        // taken from the complete package. The model listed is the one in kSerial.
        std::ofstream(m_package) << R"({"firmware": "v3.3.0.20240301", "models": ["0L1"]})";
        // Room for 32 hexadecimal digits and the terminating null.
        char digest[33] = {};
        ASSERT_EQ(md5OfFile(m_package.c_str(), digest, sizeof(digest)), 32);
        m_md5 = digest;
        nl::ScannerInfo::setText(m_info.serial, kSerial);
        nl::ScannerInfo::setText(m_info.firmware, "v3.2.10.20240105");
        m_scanner = nl::createScannerMgr();
    }
    void TearDown() override
    {
        // The manager goes before the simulator is reset, so it does not outlive the devices it
        // works with.
        m_scanner.reset();
        kx::sim::reset(m_emptyDir.pathStd());
    }

    // Polls until the progress is 100 or more (at most 5 s); the values seen.
    static std::vector<std::int32_t> pollToEnd(nl::IFirmwareUpgrade& upgrade)
    {
        std::vector<std::int32_t> seen;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            seen.push_back(upgrade.getUpgradeProgress());
            // Has to stop at the first final value: once 100 has been read the transfer is over,
            // and another call would append 0. After a timeout the last entry is just the latest
            // progress, so callers check it.
            if (seen.back() >= 100)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return seen;
    }

    nltest::TempDir m_dir;
    nltest::TempDir m_emptyDir;
    std::string m_package;
    std::string m_md5;
    nl::ScannerInfo m_info;
    std::shared_ptr<nl::IScannerMgr> m_scanner;
};

TEST_F(FirmwareUpgradeSim, ProgressReachesHundredAndEnds)
{
    auto upgrade = nl::createFirmwareUpgrade();
    EXPECT_EQ(upgrade->getUpgradeProgress(), 0);
    ASSERT_EQ(upgrade->upgradeCamera(m_scanner, m_info, m_dir.pathStd(), m_package, m_md5), Ok);
    const auto seen = pollToEnd(*upgrade);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 100);
    // Progress may pause between polls but must not go backwards.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // The transfer is over: no handle left.
    EXPECT_EQ(upgrade->getUpgradeProgress(), 0);
}

TEST_F(FirmwareUpgradeSim, FailedTransferEndsThePollWithAnError)
{
    auto upgrade = nl::createFirmwareUpgrade();
    // Fails one transfer only. Starting it still returns Ok, since the error shows up in the
    // progress, and the second transfer below then runs through.
    ASSERT_EQ(kx::sim::injectFailure(kSerial, kx::sim::Failure::FirmwareTransfer, 1), kx::ErrorCode::Ok);
    ASSERT_EQ(upgrade->upgradeCamera(m_scanner, m_info, m_dir.pathStd(), m_package, m_md5), Ok);
    const auto seen = pollToEnd(*upgrade);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), nl::IFirmwareUpgrade::kProgressFailed);
    // The failure stays visible until the next transfer, which can succeed.
    EXPECT_EQ(upgrade->getUpgradeProgress(), nl::IFirmwareUpgrade::kProgressFailed);
    ASSERT_EQ(upgrade->upgradeCamera(m_scanner, m_info, m_dir.pathStd(), m_package, m_md5), Ok);
    EXPECT_EQ(pollToEnd(*upgrade).back(), 100);
}

TEST_F(FirmwareUpgradeSim, RefusedTransfersStartNothing)
{
    struct Case
    {
        const char* name;
        bool scanner;
        std::string package;
        std::string md5;
        std::int32_t result;
    };
    // The last two digests are well formed, so those cases get past a check of the format: one
    // fails on the package's content, the other on the file itself.
    const Case cases[] = {
        {"no scanner", false, m_package, m_md5, NoObject},
        {"no package", true, "", m_md5, LibraryFailed},
        {"malformed digest", true, m_package, "not-a-digest", LibraryFailed},
        {"digest of another file", true, m_package, std::string(32, 'a'), LibraryFailed},
        {"missing package", true, m_dir.fileStd("none.json"), m_md5, LibraryFailed},
    };
    for (const auto& c : cases) {
        // A fresh object for each case, so that the progress of 0 checked below cannot come from
        // an earlier one.
        auto upgrade = nl::createFirmwareUpgrade();
        EXPECT_EQ(upgrade->upgradeCamera(c.scanner ? m_scanner : nullptr, m_info, m_dir.pathStd(), c.package, c.md5),
                  c.result)
            << c.name;
        EXPECT_EQ(upgrade->getUpgradeProgress(), 0) << c.name;
    }
}

TEST_F(FirmwareUpgradeSim, RecoveryModeRoundTrip)
{
    auto upgrade = nl::createFirmwareUpgrade();
    // No device with this serial was added, so there is nothing to switch.
    EXPECT_FALSE(upgrade->enterRecoveryMode("FWT20240100099L11", m_dir.pathStd()));
    // Leaving is refused while the device is in normal operation.
    EXPECT_FALSE(upgrade->leaveRecoveryMode(m_info, m_dir.pathStd()));
    ASSERT_TRUE(upgrade->enterRecoveryMode(kSerial, m_dir.pathStd()));
    // A second request is refused once the first has been accepted.
    EXPECT_FALSE(upgrade->enterRecoveryMode(kSerial, m_dir.pathStd()));
    // The device restarts into recovery mode first; then it can leave it.
    EXPECT_TRUE(nltest::waitUntil([&] { return upgrade->leaveRecoveryMode(m_info, m_dir.pathStd()); }, 3000));
}

} // namespace
