// Devices coming online and going offline, device messages and connection.

#include "CameraManagerTestSupport.h"

#include "KxError.h"
#include "KxSim.h"
#include "OTAManager.h"

#include <QDir>
#include <QFileInfo>

using namespace cmtest;

namespace {

// The one frame error code in these tests that makes the manager treat the scanner as gone.
// LostDeviceOnAFrameFetchCountsAsOffline sets it against 0x3020008, which leaves the connection as
// it was.
constexpr std::int32_t kDeviceLost = 0x3020002;


} // namespace

// The tests register simulated devices, create the manager, then change the simulator or call the
// manager directly. The outcome is read in two places: m_log, which records notifications by name
// and serial, and the manager's own queries. Slot 0 of those queries is the scanner, slot 1 the
// tracker.
class CameraManagerConnectionTest : public CameraManagerTest
{
protected:
    // Adds the device offline; plug() brings it after the manager exists,
    // so that the signal log sees every notification.
    void addLater(const std::string& serial)
    {
        DeviceText device;
        device.serial = serial;
        device.online = false;
        addDevice(device);
    }
    // A failed ASSERT in a helper leaves only the helper. The test itself runs on, so a refused
    // plug is reported here and usually again by the wait that follows it.
    void plug(const std::string& serial) { ASSERT_EQ(kx::sim::plugDevice(serial), kx::ErrorCode::Ok); }
    void unplug(const std::string& serial) { ASSERT_EQ(kx::sim::unplugDevice(serial), kx::ErrorCode::Ok); }
    // Lets queued work run for a while (for "nothing happens" checks).
    static void settle(int ms = 150) { nltest::waitUntil([] { return false; }, ms); }
};

TEST_F(CameraManagerConnectionTest, SupportedScannerIsConnectedWithItsPropertiesAndCameraFiles)
{
    addLater(kScannerSerial);
    createManager();
    plug(kScannerSerial);

    // Waiting for the last step of the sequence makes the counts below final: by the time
    // "connect" is logged, "online" and "connecting" must each be there exactly once.
    ASSERT_TRUE(m_log->waitFor(QStringLiteral("connect"), kScannerSerial));
    EXPECT_EQ(m_log->count(QStringLiteral("online"), kScannerSerial), 1);
    EXPECT_EQ(m_log->count(QStringLiteral("connecting"), kScannerSerial), 1);
    EXPECT_EQ(m_manager->getConnectedSerial(0), kScannerSerial);
    EXPECT_TRUE(m_manager->getConnectedSerial(1).empty());

    const auto properties = m_manager->getScannerProperties();
    ASSERT_EQ(properties.size(), 5u);
    // Key 0 is the local folder the camera files were copied into at connect, the same folder the
    // loop below looks in.
    EXPECT_EQ(properties.at(0), m_paramDir.pathStd());
    EXPECT_NE(properties.at(1).find('.'), std::string::npos) << properties.at(1);  // "%f"
    EXPECT_EQ(properties.at(3), "1");  // the simulated scanner has a gyro
    EXPECT_EQ(properties.at(4), "2");

    // QFileInfo::size() is 0 for a file that does not exist, so this one check covers both a
    // missing and an empty copy.
    for (const char* file : {"LC_RT.bin", "Q.bin", "camparam.bin", "mapparamL.bin"}) {
        EXPECT_TRUE(QFileInfo(m_paramDir.file(QString::fromLatin1(file))).size() > 0) << file;
    }

    nl::ScannerInfo info;
    ASSERT_TRUE(m_manager->getOnlineDeviceInfo(info, 0));
    EXPECT_EQ(nl::ScannerInfo::text(info.serial), kScannerSerial);
    EXPECT_EQ(m_manager->getOnlineScanners().size(), 1u);
}

TEST_F(CameraManagerConnectionTest, UnsupportedDevicesAreListedButNotConnected)
{
    for (const char* serial : {kUnsupportedSerial, kRefusedSerial}) {
        addLater(serial);
    }
    createManager();
    for (const char* serial : {kUnsupportedSerial, kRefusedSerial}) {
        plug(serial);
        // Each device has to be reported as unsupported before the next is plugged. Both decisions
        // are therefore made when settle() starts, and a wrong connect would have that time to
        // show up in the log.
        EXPECT_TRUE(m_log->waitFor(QStringLiteral("unsupported"), serial)) << serial;
    }
    settle();
    EXPECT_EQ(m_log->count(QStringLiteral("online")), 0);
    EXPECT_EQ(m_log->count(QStringLiteral("connecting")), 0);
    EXPECT_FALSE(m_manager->isConnected(0));
    // The online list also holds devices that are never connected, so its size says nothing about
    // a connection.
    EXPECT_EQ(m_manager->getOnlineScanners().size(), 2u);
}

TEST_F(CameraManagerConnectionTest, GoingOfflineForgetsTheScanner)
{
    addLater(kScannerSerial);
    createManager();
    plug(kScannerSerial);
    ASSERT_TRUE(waitConnected(kScannerSerial));

    unplug(kScannerSerial);
    ASSERT_TRUE(m_log->waitFor(QStringLiteral("offline"), kScannerSerial));
    // There is no wait for "disconnect" here: it has to be in the log no later than "offline",
    // which was waited for above.
    EXPECT_EQ(m_log->count(QStringLiteral("disconnect"), kScannerSerial), 1);
    EXPECT_FALSE(m_manager->isConnected(0));
    EXPECT_TRUE(m_manager->getScannerProperties().empty());
    EXPECT_TRUE(m_manager->getOnlineScanners().empty());
    EXPECT_EQ(m_manager->getFrameErrorState(), 0);

    // Back again: connected afresh.
    plug(kScannerSerial);
    // The last argument is the number of entries to wait for. The first connection already left
    // one "connect" in the log, so only a second one proves that the scanner was connected again.
    EXPECT_TRUE(m_log->waitFor(QStringLiteral("connect"), kScannerSerial, 2));
    EXPECT_TRUE(waitConnected(kScannerSerial));
}

TEST_F(CameraManagerConnectionTest, DeviceReportedTwiceIsListedOnce)
{
    createManager(false);
    const nl::ScannerInfo first = makeInfo(kUnsupportedSerial, "A", 0, "v1");
    const nl::ScannerInfo again = makeInfo(kUnsupportedSerial, "A", 0, "v2");
    // The first list holds arrivals, the second departures. Traced: v1 is listed, then v2 replaces
    // it and the second scanner is added behind it, then an empty report changes nothing, which
    // leaves two entries.
    CameraManagerTestPeer::deviceChange(*m_manager, {first}, {});
    CameraManagerTestPeer::deviceChange(*m_manager, {again, makeInfo(kSecondScannerSerial + std::string())}, {});
    CameraManagerTestPeer::deviceChange(*m_manager, {}, {});

    auto online = m_manager->getOnlineScanners();
    ASSERT_EQ(online.size(), 2u);
    EXPECT_EQ(nl::ScannerInfo::text(online.front().firmware), "v2");  // the latest report, in its place

    // The departure carries the v1 record while the list holds v2. The entry still goes, so
    // devices are not matched by firmware.
    CameraManagerTestPeer::deviceChange(*m_manager, {}, {first});
    online = m_manager->getOnlineScanners();
    ASSERT_EQ(online.size(), 1u);
    EXPECT_EQ(nl::ScannerInfo::text(online.front().serial), kSecondScannerSerial);
}

TEST_F(CameraManagerConnectionTest, FailedConnectIsRetriedThenGivenUp)
{
    addLater(kScannerSerial);
    // With -1 the refusals go on until clearFailures() below; a positive count, as in
    // ConnectSucceedsOnARetry, ends by itself after that many.
    ASSERT_EQ(kx::sim::injectFailure(kScannerSerial, kx::sim::Failure::ConnectRefused, -1), kx::ErrorCode::Ok);
    createManager();
    plug(kScannerSerial);

    const int limit = CameraManagerTimings::current().connectRetryLimit;
    // The limit counts retries and not the first attempt. With a limit of 3 the log would show 4
    // "connecting" and 3 "reconnect" entries. It is read from the current timings, so the test
    // follows a changed setting.
    ASSERT_TRUE(m_log->waitFor(QStringLiteral("connecting"), kScannerSerial, limit + 1));
    settle(300);  // several retry periods
    EXPECT_EQ(m_log->count(QStringLiteral("connecting"), kScannerSerial), limit + 1);
    EXPECT_EQ(m_log->count(QStringLiteral("reconnect"), kScannerSerial), limit);
    EXPECT_EQ(m_log->count(QStringLiteral("connect"), kScannerSerial), 0);
    EXPECT_FALSE(m_manager->isConnected(0));

    // Plugged in again, the device gets its attempts afresh.
    ASSERT_EQ(kx::sim::clearFailures(kScannerSerial), kx::ErrorCode::Ok);
    unplug(kScannerSerial);
    // The manager must have seen the device leave before it is plugged again, since the attempts
    // start afresh with a new arrival.
    ASSERT_TRUE(m_log->waitFor(QStringLiteral("offline"), kScannerSerial));
    plug(kScannerSerial);
    EXPECT_TRUE(waitConnected(kScannerSerial));
}

TEST_F(CameraManagerConnectionTest, ConnectSucceedsOnARetry)
{
    addLater(kScannerSerial);
    ASSERT_EQ(kx::sim::injectFailure(kScannerSerial, kx::sim::Failure::ConnectRefused, 1), kx::ErrorCode::Ok);
    createManager();
    plug(kScannerSerial);
    ASSERT_TRUE(m_log->waitFor(QStringLiteral("connect"), kScannerSerial));
    EXPECT_TRUE(m_manager->isConnected(0));
    // One refusal costs one retry: the first attempt fails, "reconnect" is logged once, and the
    // second attempt connects.
    EXPECT_EQ(m_log->count(QStringLiteral("reconnect"), kScannerSerial), 1);
    EXPECT_EQ(m_log->count(QStringLiteral("connect"), kScannerSerial), 1);
}

TEST_F(CameraManagerConnectionTest, RequestForASerialNotOnlineConnectsNothing)
{
    addLater(kUnsupportedSerial);
    createManager();
    plug(kUnsupportedSerial);
    ASSERT_TRUE(m_log->waitFor(QStringLiteral("unsupported"), kUnsupportedSerial));

    // One device is online at this point, so the list is not empty. Neither an unknown nor an
    // empty serial may fall back to that device.
    m_manager->connectScanner(QStringLiteral("TST20249999990A81"));
    m_manager->connectScanner(QString());
    settle();
    EXPECT_EQ(m_log->count(QStringLiteral("connecting")), 0);
    EXPECT_FALSE(m_manager->isConnected(0));
}

TEST_F(CameraManagerConnectionTest, OneScannerAndOneTrackerAtATime)
{
    for (const char* serial : {kScannerSerial, kTrackerSerial, kSecondScannerSerial}) {
        addLater(serial);
    }
    createManager();
    plug(kScannerSerial);
    ASSERT_TRUE(waitConnected(kScannerSerial, 0));
    plug(kTrackerSerial);
    ASSERT_TRUE(waitConnected(kTrackerSerial, 1));
    // Only one scanner at a time.
    plug(kSecondScannerSerial);
    // "online" proves that the manager has noticed the second scanner. Only then does the settling
    // time say anything about a connect that must not come.
    ASSERT_TRUE(m_log->waitFor(QStringLiteral("online"), kSecondScannerSerial));
    settle();
    EXPECT_EQ(m_log->count(QStringLiteral("connecting"), kSecondScannerSerial), 0);
    EXPECT_EQ(m_manager->getConnectedSerial(0), kScannerSerial);

    // The tracker leaving takes only the tracker.
    unplug(kTrackerSerial);
    ASSERT_TRUE(m_log->waitFor(QStringLiteral("disconnect"), kTrackerSerial));
    EXPECT_FALSE(m_manager->isConnected(1));
    EXPECT_EQ(m_manager->getConnectedSerial(0), kScannerSerial);
    EXPECT_EQ(m_manager->getScannerProperties().size(), 5u);
}

TEST_F(CameraManagerConnectionTest, LostDeviceOnAFrameFetchCountsAsOffline)
{
    addLater(kScannerSerial);
    createManager();
    plug(kScannerSerial);
    ASSERT_TRUE(waitConnected(kScannerSerial));

    m_manager->handleFrameError(0x3020008);  // another failure: nothing changes
    EXPECT_TRUE(m_manager->isConnected(0));

    m_manager->handleFrameError(kDeviceLost);
    // The slot and the online list are checked straight after the call, so both must be updated
    // before handleFrameError() returns. The notification may arrive later and is waited for.
    EXPECT_FALSE(m_manager->isConnected(0));
    EXPECT_TRUE(m_manager->getOnlineScanners().empty());
    EXPECT_TRUE(m_log->waitFor(QStringLiteral("disconnect"), kScannerSerial));
    // No longer listed: a second report changes nothing.
    m_manager->handleFrameError(kDeviceLost);
    settle(50);
    EXPECT_EQ(m_log->count(QStringLiteral("offline"), kScannerSerial), 1);
}

TEST_F(CameraManagerConnectionTest, RecoveryModeMessages)
{
    createManager(false);
    // Longer than the 31 characters that are kept of a serial; the last case expects the first 31
    // and no failure.
    const std::string longSerial(40, 'S');
    struct Case
    {
        const char* what;
        std::string text;
        bool recovery;
        std::string serial;
    };
    const Case cases[] = {
        {"usb alarm",
         R"({"connectMode":"usb","serial":"TST20240100010A81","firmware":"v1","algo":"a","uniqueId":"","msgId":"upgradeAlarm"})",
         true, kScannerSerial},
        {"network alarm",
         R"({"connectMode":"network","serial":"TST20240100010A81","msgId":"upgradeAlarm"})", false, ""},
        {"other message", R"({"connectMode":"usb","serial":"TST20240100010A81","msgId":"offline"})", false, ""},
        {"not json", "{\"connectMode\":", false, ""},
        {"long serial", R"({"connectMode":"usb","serial":")" + longSerial + R"(","msgId":"upgradeAlarm"})", true,
         std::string(31, 'S')},
    };
    for (const Case& c : cases) {
        // The log grows over all cases, so each case compares with the count before its own
        // message.
        const int before = m_log->count(QStringLiteral("recovery"));
        CameraManagerTestPeer::deviceMessage(*m_manager, c.text);
        const auto entries = m_log->entries();
        EXPECT_EQ(m_log->count(QStringLiteral("recovery")) - before, c.recovery ? 1 : 0) << c.what;
        // back() on an empty list is undefined, hence the second condition. The recovery entry is
        // expected to be the newest one in the log.
        if (c.recovery && !entries.empty()) {
            EXPECT_EQ(entries.back().serial.toStdString(), c.serial) << c.what;
        }
    }
}

TEST_F(CameraManagerConnectionTest, NothingIsConnectedWhileAnUpgradeRuns)
{
    addLater(kScannerSerial);
    createManager();
    OTAManager::instance()->setUpgrading(true);
    plug(kScannerSerial);
    // The result is kept and asserted only after the flag is reset. A failing ASSERT leaves the
    // test at once, and the shared OTAManager instance would then stay in the upgrading state for
    // the tests that follow.
    const bool online = m_log->waitFor(QStringLiteral("online"), kScannerSerial);
    settle();
    OTAManager::instance()->setUpgrading(false);
    ASSERT_TRUE(online);
    EXPECT_EQ(m_log->count(QStringLiteral("connecting")), 0);
    EXPECT_FALSE(m_manager->isConnected(0));
}
